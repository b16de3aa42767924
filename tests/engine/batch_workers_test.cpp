#include "passes/batch_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <random>

namespace pavnet {
namespace {

constexpr int kValues = 4000 * kChunkBatches;
std::atomic<int> evaluations[kValues];

// Marks the batch's first value as evaluated, after a wait that differs
// from batch to batch, so that chunks finish out of order.
void evaluate(const QueryBatch& batch, BatchResults& results) {
  const int value = static_cast<int>(batch.value[0][0]);
  volatile int spin = 0;
  for (int i = 0; i < (value * 7919) % 3000; ++i) spin = spin + 1;
  ++evaluations[value];
  results.prediction[0][0] = 2.0f * batch.value[0][0] + static_cast<float>(batch.count);
}

// Every chunk comes back in the order handed over, each batch evaluated
// once, whatever the number of threads: none (the main thread does it all
// as it takes chunks back), one, or several, started halfway.
TEST(BatchWorkers, GiveBackEveryChunkInOrderEachBatchEvaluatedOnce) {
  for (const int threads : {0, 1, 3}) {
    for (std::atomic<int>& count : evaluations) count = 0;
    BatchWorkers workers(threads);
    std::mt19937 random(static_cast<unsigned>(threads));
    const auto pick = [&random](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    struct Out {
      std::int64_t number;
      int first_value;
    };
    std::deque<Out> out;
    const auto take_back_oldest = [&] {
      const Out oldest = out.front();
      out.pop_front();
      const BatchChunk& chunk = workers.take_back(oldest.number);
      for (int b = 0; b < chunk.batch_count; ++b) {
        const QueryBatch& batch = chunk.batch[b];
        ASSERT_EQ(batch.value[0][0], static_cast<float>(oldest.first_value + b));
        ASSERT_EQ(chunk.results[b].prediction[0][0],
                  2.0f * batch.value[0][0] + static_cast<float>(batch.count));
        ASSERT_EQ(evaluations[oldest.first_value + b].load(), 1);
      }
    };
    int next_value = 0;
    std::int64_t first_number = -1;
    int handed = 0;
    while (next_value + kChunkBatches <= kValues) {
      if (next_value >= kValues / 2) workers.start_threads();
      BatchChunk& chunk = workers.chunk_to_fill();
      chunk.batch_count = pick(1, kChunkBatches);
      const int first_value = next_value;
      for (int b = 0; b < chunk.batch_count; ++b) {
        chunk.batch[b].count = pick(1, kBatchLanes);
        chunk.batch[b].value[0][0] = static_cast<float>(next_value++);
      }
      const std::int64_t number = workers.hand_over(evaluate);
      if (first_number < 0) first_number = number;
      // Numbered one after another.
      ASSERT_EQ(number, first_number + handed++);
      out.push_back({number, first_value});
      // Sometimes as many out as may be, sometimes fewer, sometimes none.
      const auto too_many = [&] {
        return static_cast<int>(out.size()) > workers.chunks_out_at_most();
      };
      while (!out.empty() && (too_many() || pick(0, 3) == 0)) take_back_oldest();
    }
    while (!out.empty()) take_back_oldest();
    for (int value = 0; value < next_value; ++value) ASSERT_EQ(evaluations[value].load(), 1);
  }
}

}  // namespace
}  // namespace pavnet
