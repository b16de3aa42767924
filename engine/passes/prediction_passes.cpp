#include "passes/prediction_passes.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "io/error_report.hpp"
#include "io/record_input.hpp"
#include "io/record_output.hpp"
#include "io/termination.hpp"
#include "io/text_unit.hpp"
#include "net/arithmetic.hpp"
#include "net/constants.hpp"
#include "net/forward_batch.hpp"
#include "net/forward_pass.hpp"
#include "net/records.hpp"
#include "net/weights.hpp"
#include "passes/batch_workers.hpp"

namespace pavnet {
namespace {

double widen(float value) { return static_cast<double>(value); }

// The steps of a pass, each as evaluated before its 4-byte store. The plain
// pass stores them through store_real, which reports a fault where it
// arises, a batch through stored, which marks the vector instead: the
// arithmetic is the same either way.
double gear_position(float value, double offset) {
  return (widen(value) + offset) / kPositionDivisor;
}
double above_minimum(float value, const InputRange& input) {
  return widen(value) - widen(input.min);
}
double range_width(const InputRange& input) { return widen(input.max) - widen(input.min); }
double scaled_input(float ratio) { return widen(ratio) * kScaleFactor + kScaleOffset; }
double unscaled_output(float value) { return (widen(value) - kScaleOffset) / kScaleFactor; }
double output_value(float unscaled, const OutputRange& output) {
  return (widen(output.max) - widen(output.min)) * widen(unscaled) + widen(output.min);
}

void transform_and_scale(EngineRecords& records, float* scaled) {
  InputRange* inputs = records.inputs;
  inputs[0].value = store_real(gear_position(inputs[0].value, kXOffset));
  inputs[1].value = store_real(gear_position(inputs[1].value, kYOffset));
  for (std::int32_t i = 0; i < records.shape.input_count; ++i) {
    InputRange& input = inputs[i];
    input.value = store_quotient(above_minimum(input.value, input), range_width(input));
    input.value = store_real(scaled_input(input.value));
    scaled[i] = input.value;
  }
}

void unscale(EngineRecords& records) {
  for (std::int32_t i = 0; i < records.shape.output_count; ++i) {
    float& prediction = records.prediction[i];
    const OutputRange& output = records.outputs[i];
    prediction = store_real(unscaled_output(prediction));
    prediction = store_real(output_value(prediction, output));
  }
}

// One pass on the input values now in the records, each step checked as it
// comes.
void plain_pass(EngineRecords& records) {
  end_if_termination_requested();
  float scaled[kMaxNeurons];
  transform_and_scale(records, scaled);
  forward_pass(records, scaled, records.shape.input_count, records.prediction,
               records.shape.output_count);
  unscale(records);
  for (std::int32_t i = 0; i < records.shape.output_count; ++i) {
    write_fixed_record(*records.results_unit, records.prediction[i]);
  }
}

// The same on a vector read ahead.
void plain_pass_on(EngineRecords& records, const float* vector) {
  for (std::int32_t i = 0; i < records.shape.input_count; ++i) records.inputs[i].value = vector[i];
  plain_pass(records);
}

// A 4-byte store that would end the run marks its vector instead.
float stored(double value, bool& fault) {
  const float result = static_cast<float>(value);
  fault |= !std::isfinite(result);
  return result;
}

// Below this many vectors, evaluating a whole batch costs more than the
// passes one by one; a one-vector run is one of them.
constexpr std::int32_t kFewVectors = 4;

// The nonzero terms of the run's network, found before its first batch.
NonZeroTerms terms;

// The work, in terms of vectors, that a run must have handed over before
// the threads start: about two milliseconds on one thread of a
// first-generation Zen, against about one for starting four threads and
// waking them; 1,200 vectors on the shipped network.
constexpr std::int64_t kTermsBeforeThreads = 2'000'000;

// The predictions of the batch's vectors, or the marks of those where one
// pass after another may end the run; reads the records and the terms and
// writes nothing else, so it runs on any thread.
void evaluate_query_batch(const QueryBatch& batch, BatchResults& results) {
  const EngineRecords& records = engine_records();
  const std::int32_t input_count = records.shape.input_count;
  const std::int32_t output_count = records.shape.output_count;
  // One per thread that evaluates, off the stack: together 12.8 KB. Lanes
  // past the batch's count hold zeros: finite, and never written.
  static thread_local BatchValues scaled;
  static thread_local BatchValues outputs;
  for (std::int32_t i = 0; i < input_count; ++i) {
    std::fill(scaled.value[i] + batch.count, scaled.value[i] + kBatchLanes, 0.0f);
  }
  bool* fault = results.fault;
  std::fill(fault, fault + kBatchLanes, false);
  for (std::int32_t lane = 0; lane < batch.count; ++lane) {
    const float* value = batch.value[lane];
    bool& bad = fault[lane];
    float position[2] = {stored(gear_position(value[0], kXOffset), bad),
                         stored(gear_position(value[1], kYOffset), bad)};
    for (std::int32_t i = 0; i < input_count; ++i) {
      const InputRange& input = records.inputs[i];
      const float raw = i < 2 ? position[i] : value[i];
      // The default pass has already divided by every range, so none is 0.
      const float ratio = stored(above_minimum(raw, input) / range_width(input), bad);
      scaled.value[i][lane] = stored(scaled_input(ratio), bad);
    }
    // A vector marked here may hold infinities, which the batch must not see.
    if (bad) {
      for (std::int32_t i = 0; i < input_count; ++i) scaled.value[i][lane] = 0.0f;
    }
  }
  const std::int32_t network_fault = forward_batch(records, terms, scaled, batch.count, outputs);
  for (std::int32_t lane = network_fault; lane < batch.count; ++lane) fault[lane] = true;
  for (std::int32_t lane = 0; lane < batch.count; ++lane) {
    bool& bad = fault[lane];
    for (std::int32_t i = 0; i < output_count && !bad; ++i) {
      const OutputRange& output = records.outputs[i];
      const float unscaled = stored(unscaled_output(outputs.value[i][lane]), bad);
      results.prediction[lane][i] = stored(output_value(unscaled, output), bad);
    }
  }
}

// The records of the batch's vectors, in order, with the first fault that
// one pass after another would give.
void store_batch(EngineRecords& records, const QueryBatch& batch, const BatchResults& results) {
  TextUnit& unit = *records.results_unit;
  for (std::int32_t lane = 0; lane < batch.count; ++lane) {
    if (results.fault[lane]) {
      // This vector may end the run: from here on, the passes one by one,
      // which report the fault where it arises.
      for (; lane < batch.count; ++lane) plain_pass_on(records, batch.value[lane]);
      return;
    }
    end_if_termination_requested();
    for (std::int32_t i = 0; i < records.shape.output_count; ++i) {
      write_fixed_record(unit, results.prediction[lane][i]);
    }
  }
}

// The passes of the vectors read, full batches handed to the workers a
// chunk at a time and stored as they come back, in the order read. Reads
// from a regular file do not wait for them: a report that ends the run
// stores every vector read before it first, as one pass after another
// would have, and reports a fault among them instead if there is one.
class QueryPipeline {
 public:
  explicit QueryPipeline(EngineRecords& records) : records_(records) {
    current_ = this;
    do_before_next_report(store_before_report);
  }
  QueryPipeline(const QueryPipeline&) = delete;
  QueryPipeline& operator=(const QueryPipeline&) = delete;
  // A run that ends with chunks out (a test's run, whose end unwinds; the
  // engine's own end leaves the process at once) waits for them, so that
  // no thread still reads the records when the next run sets them.
  ~QueryPipeline() {
    do_before_next_report(nullptr);
    current_ = nullptr;
    while (out_ > 0) {
      workers_->take_back(oldest_++);
      --out_;
    }
  }

  QueryBatch& batch() { return batch_; }

  // The batch being read is full.
  void batch_full() {
    find_terms();
    if (workers_ == nullptr) workers_ = &batch_workers();
    move_batch_to_chunk();
    if (filled_ == kChunkBatches) hand_over();
  }

  // Every vector read so far, stored, and the batch being read emptied. A
  // report raised meanwhile is the run's end and finds nothing more to
  // store.
  void store_all() {
    const bool storing = std::exchange(storing_, true);
    if (batch_.count >= kFewVectors) {
      find_terms();
      if (workers_ == nullptr) workers_ = &batch_workers();
      move_batch_to_chunk();
    }
    if (filled_ > 0 && out_ == 0) {
      // Nothing out, as in a run shorter than a chunk: the main thread
      // evaluates these itself, sooner than a thread would take them.
      BatchChunk& chunk = workers_->chunk_to_fill();
      for (std::int32_t b = 0; b < filled_; ++b) {
        evaluate_query_batch(chunk.batch[b], chunk.results[b]);
        store_batch(records_, chunk.batch[b], chunk.results[b]);
      }
      filled_ = 0;
    }
    if (filled_ > 0) hand_over();
    while (out_ > 0) take_back_oldest();
    // Fewer vectors than make a batch worth evaluating.
    for (std::int32_t lane = 0; lane < batch_.count; ++lane)
      plain_pass_on(records_, batch_.value[lane]);
    batch_.count = 0;
    storing_ = storing;
  }

 private:
  static void store_before_report() {
    if (current_ != nullptr && !current_->storing_) current_->store_all();
  }
  // Copies the batch being read into the chunk being filled, and empties
  // it.
  void move_batch_to_chunk() {
    QueryBatch& copy = workers_->chunk_to_fill().batch[filled_++];
    copy.count = batch_.count;
    std::copy_n(&batch_.value[0][0], batch_.count * kMaxNeurons, &copy.value[0][0]);
    batch_.count = 0;
  }
  void find_terms() {
    if (terms_found_) return;
    find_nonzero_terms(records_, terms);
    terms_found_ = true;
    const NetworkShape& shape = records_.shape;
    for (std::int32_t layer = 1; layer <= shape.layer_count; ++layer) {
      for (std::int32_t j = 0; j < shape.neuron_count[layer]; ++j) {
        terms_per_vector_ += terms.count[layer - 1][j];
      }
    }
  }
  void hand_over() {
    BatchChunk& chunk = workers_->chunk_to_fill();
    chunk.batch_count = filled_;
    filled_ = 0;
    for (std::int32_t b = 0; b < chunk.batch_count; ++b) {
      terms_handed_over_ += (terms_per_vector_ + 1) * chunk.batch[b].count;
    }
    if (terms_handed_over_ >= kTermsBeforeThreads) workers_->start_threads();
    // Chunks are numbered over the process, not the run.
    const std::int64_t number = workers_->hand_over(evaluate_query_batch);
    if (out_++ == 0) oldest_ = number;
    if (out_ > workers_->chunks_out_at_most()) take_back_oldest();
  }
  void take_back_oldest() {
    const BatchChunk& chunk = workers_->take_back(oldest_++);
    --out_;
    const bool storing = std::exchange(storing_, true);
    for (std::int32_t b = 0; b < chunk.batch_count; ++b) {
      store_batch(records_, chunk.batch[b], chunk.results[b]);
    }
    storing_ = storing;
  }

  EngineRecords& records_;
  BatchWorkers* workers_ = nullptr;
  // Static, as the batch's other values: too large for a small stack.
  static inline QueryBatch batch_;
  std::int32_t filled_ = 0;  // full batches in the chunk being filled
  std::int64_t oldest_ = 0;  // number of the oldest chunk out
  int out_ = 0;
  bool terms_found_ = false;
  std::int64_t terms_per_vector_ = 0;
  // vectors handed over times (terms + 1), so that a network
  // without terms counts too
  std::int64_t terms_handed_over_ = 0;
  bool storing_ = false;
  static inline QueryPipeline* current_ = nullptr;
};

}  // namespace

void run_passes(Evaluation evaluation) {
  EngineRecords& records = engine_records();
  TextUnit& query = *records.query_unit;
  const std::int32_t input_count = records.shape.input_count;
  // A query value that receives none (a null, or a value after a slash)
  // keeps the value its input was last given as read, in the first query
  // vector the default from runs.info: the passes transform and scale a
  // copy, never what was read.
  float last_read[kMaxNeurons];
  for (std::int32_t i = 0; i < input_count; ++i) last_read[i] = records.inputs[i].value;
  plain_pass_on(records, last_read);
  // With one input the gear-position transform of input 2 works on the
  // value the previous pass left, which only passes one by one keep.
  if (input_count < 2 || evaluation == Evaluation::kPassByPass) {
    for (;;) {
      for (std::int32_t i = 0; i < input_count; ++i) read_values(query, {last_read[i]});
      plain_pass_on(records, last_read);
    }
  }
  QueryPipeline pipeline(records);
  QueryBatch& batch = pipeline.batch();
  batch.count = 0;
  for (;;) {
    float* vector = batch.value[batch.count];
    std::copy_n(last_read, input_count, vector);
    for (std::int32_t i = 0; i < input_count; ++i) {
      if (read_lone_real_in_block(query, vector[i])) continue;
      // A read from a pipe or a device may wait for its writer, so every
      // vector read before it has its records first: a caller that waits
      // for them before it writes on is answered.
      if (query.kind != FileKind::kRegular) {
        const std::int32_t at = batch.count;
        pipeline.store_all();
        if (at > 0) std::copy_n(vector, input_count, batch.value[0]);
        vector = batch.value[0];
      }
      read_values(query, {vector[i]});
    }
    std::copy_n(vector, input_count, last_read);
    if (++batch.count == kBatchLanes) pipeline.batch_full();
  }
}

}  // namespace pavnet
