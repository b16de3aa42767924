#include "passes/batch_workers.hpp"

#include <algorithm>
#include <system_error>

#include "io/file_system.hpp"

namespace pavnet {
namespace {

// Beyond this many the main thread, which reads and stores every vector,
// cannot keep more busy.
constexpr int kMostThreads = 4;

}  // namespace

BatchWorkers::BatchWorkers(int thread_count) : thread_count_(thread_count) {
  // Two chunks more than threads: one being filled, and one more out than
  // the threads take at once, so that none waits for the main thread.
  for (int i = 0; i < thread_count_ + 2; ++i) slots_.push_back(std::make_unique<Slot>());
}

BatchWorkers::~BatchWorkers() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  handed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BatchWorkers::start_threads() {
  if (started_) return;
  started_ = true;
  for (int i = 0; i < thread_count_; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // those started serve; without any, the main thread does
    }
  }
}

std::int64_t BatchWorkers::hand_over(BatchEvaluation evaluate) {
  std::int64_t number = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    number = handed_over_++;
    Slot& handed = slot(number);
    handed.evaluate = evaluate;
    handed.taken = 0;
    handed.evaluated = 0;
  }
  // One thread woken: threads at work take the chunk's other batches as
  // they finish, and waking every one for each chunk costs the main thread
  // more than the work they would share.
  handed_.notify_one();
  return number;
}

BatchChunk& BatchWorkers::take_back(std::int64_t number) {
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& wanted = slot(number);
  while (wanted.evaluated < wanted.chunk.batch_count) {
    if (!evaluate_one_untaken(lock)) evaluated_.wait(lock);
  }
  return wanted.chunk;
}

void BatchWorkers::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return stopping_ || all_taken_ < handed_over_; });
    if (stopping_) return;
    evaluate_one_untaken(lock);
  }
}

bool BatchWorkers::evaluate_one_untaken(std::unique_lock<std::mutex>& lock) {
  if (all_taken_ == handed_over_) return false;
  Slot& taken = slot(all_taken_);
  const std::int32_t batch = taken.taken++;
  if (taken.taken == taken.chunk.batch_count) ++all_taken_;
  lock.unlock();
  taken.evaluate(taken.chunk.batch[batch], taken.chunk.results[batch]);
  lock.lock();
  if (++taken.evaluated == taken.chunk.batch_count) evaluated_.notify_all();
  return true;
}

BatchWorkers& batch_workers() {
  // Never destroyed: its threads may still be waiting on it as the process
  // ends.
  static BatchWorkers* const workers =
      new BatchWorkers(std::clamp(file_system().processor_count() - 1, 0, kMostThreads));
  return *workers;
}

}  // namespace pavnet
