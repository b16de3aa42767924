#pragma once

// Threads that evaluate full batches of query vectors while the main thread
// reads the next ones and stores the records of earlier ones, in the order
// they were read. Only the evaluation moves: every read, record and report
// stays on the main thread, so a run leaves the same bytes with them as
// without.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/forward_batch.hpp"

namespace pavnet {

// Query vectors as read, evaluated together once the batch is full or the
// run ends.
struct QueryBatch {
  float value[kBatchLanes][kMaxNeurons];
  std::int32_t count = 0;
};

// What the evaluation of a batch leaves for its records: per vector, its
// predictions, or a mark where one pass after another may report a fault.
struct BatchResults {
  float prediction[kBatchLanes][kMaxNeurons];
  bool fault[kBatchLanes];
};

// Batches are handed over in chunks of this many, so that handing one over
// costs little beside its work.
inline constexpr int kChunkBatches = 4;

struct BatchChunk {
  QueryBatch batch[kChunkBatches];
  BatchResults results[kChunkBatches];
  std::int32_t batch_count = 0;
};

// Evaluates one batch. It runs on any thread, so it may read only what the
// main thread leaves alone while chunks are out.
using BatchEvaluation = void (*)(const QueryBatch& batch, BatchResults& results);

// Chunks are numbered in the order they are handed over, over the whole
// process, and taken back in the same order. The chunk to fill is free
// while at most chunks_out_at_most() are out: one more, just handed over,
// must be taken back before the next is filled. The batches of a chunk are
// taken one at a time, so that several threads share a chunk.
class BatchWorkers {
 public:
  // Until the threads are started, and with none, the main thread
  // evaluates every chunk itself as it takes it back.
  explicit BatchWorkers(int thread_count);
  // Stops the threads once each has finished the batch it is on; chunks
  // still out are left as they are.
  ~BatchWorkers();
  BatchWorkers(const BatchWorkers&) = delete;
  BatchWorkers& operator=(const BatchWorkers&) = delete;

  // Starts the threads, once: each costs its start and a wake-up now and
  // then, which only a run with work enough pays back.
  void start_threads();
  int chunks_out_at_most() const { return static_cast<int>(slots_.size()) - 1; }
  // The chunk to fill next.
  BatchChunk& chunk_to_fill() { return slot(handed_over_).chunk; }
  // Hands that chunk over, with at least one batch; returns its number.
  std::int64_t hand_over(BatchEvaluation evaluate);
  // Waits until every batch of the chunk is evaluated, evaluating batches
  // that no thread has taken yet meanwhile, and returns it.
  BatchChunk& take_back(std::int64_t number);

 private:
  struct Slot {
    BatchChunk chunk;
    BatchEvaluation evaluate = nullptr;
    std::int32_t taken = 0;  // batches taken by a thread
    std::int32_t evaluated = 0;
  };
  Slot& slot(std::int64_t number) {
    return *slots_[static_cast<std::size_t>(number % static_cast<std::int64_t>(slots_.size()))];
  }
  void work();
  // Evaluates the oldest batch that no thread has taken, if there is one;
  // the lock is held, and released meanwhile.
  bool evaluate_one_untaken(std::unique_lock<std::mutex>& lock);

  std::vector<std::unique_ptr<Slot>> slots_;
  std::mutex mutex_;
  std::condition_variable handed_;     // a chunk was handed over
  std::condition_variable evaluated_;  // a chunk was evaluated
  std::int64_t handed_over_ = 0;       // chunks handed over so far
  std::int64_t all_taken_ = 0;         // of them, those whose every batch is taken
  int thread_count_ = 0;
  bool started_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The process's workers: one thread fewer than the processors the process
// may run on, at most four, fewer where no more can be started. They are
// never stopped: the process ends under them.
BatchWorkers& batch_workers();

}  // namespace pavnet
