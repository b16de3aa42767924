#include "passes/prediction_passes.hpp"

#include <algorithm>
#include <cmath>

#include "io/record_input.hpp"
#include "io/record_output.hpp"
#include "io/termination.hpp"
#include "net/arithmetic.hpp"
#include "net/constants.hpp"
#include "net/forward_batch.hpp"
#include "net/forward_pass.hpp"
#include "net/records.hpp"
#include "net/weights.hpp"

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

// Query vectors as read, evaluated together once the batch is full or a
// read is due that may end the run.
struct QueryBatch {
  float value[kBatchLanes][kMaxNeurons];
  std::int32_t count = 0;
};

// Below this many vectors, evaluating a whole batch costs more than the
// passes one by one; a one-vector run is one of them.
constexpr std::int32_t kFewVectors = 4;

// The passes of the batch's vectors, in order, with the records and the
// first fault that one pass after another would give. The passes are
// independent of each other; only the records depend on the order.
void run_batch(EngineRecords& records, const NonZeroTerms& terms, const QueryBatch& batch) {
  if (batch.count < kFewVectors) {
    for (std::int32_t lane = 0; lane < batch.count; ++lane)
      plain_pass_on(records, batch.value[lane]);
    return;
  }
  const std::int32_t input_count = records.shape.input_count;
  const std::int32_t output_count = records.shape.output_count;
  // Lanes past the batch's count hold zeros: finite, and never written.
  // Static, as the batch's other values: too large for a small stack.
  static BatchValues scaled;
  for (std::int32_t i = 0; i < input_count; ++i) {
    std::fill(scaled.value[i] + batch.count, scaled.value[i] + kBatchLanes, 0.0f);
  }
  bool fault[kBatchLanes] = {};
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
  static BatchValues outputs;
  const std::int32_t network_fault = forward_batch(records, terms, scaled, batch.count, outputs);
  for (std::int32_t lane = network_fault; lane < batch.count; ++lane) fault[lane] = true;

  TextUnit& results = *records.results_unit;
  for (std::int32_t lane = 0; lane < batch.count; ++lane) {
    float prediction[kMaxNeurons];
    bool& bad = fault[lane];
    for (std::int32_t i = 0; i < output_count && !bad; ++i) {
      const OutputRange& output = records.outputs[i];
      const float unscaled = stored(unscaled_output(outputs.value[i][lane]), bad);
      prediction[i] = stored(output_value(unscaled, output), bad);
    }
    if (bad) {
      // This vector would end the run: from here on, the passes one by one,
      // which report the fault where it arises.
      for (; lane < batch.count; ++lane) plain_pass_on(records, batch.value[lane]);
      return;
    }
    end_if_termination_requested();
    for (std::int32_t i = 0; i < output_count; ++i) write_fixed_record(results, prediction[i]);
  }
}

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
  static QueryBatch batch;
  batch.count = 0;
  static NonZeroTerms terms;
  bool terms_found = false;
  const auto evaluate = [&records, &terms_found] {
    if (!terms_found && batch.count >= kFewVectors) {
      find_nonzero_terms(records, terms);
      terms_found = true;
    }
    run_batch(records, terms, batch);
    batch.count = 0;
  };
  for (;;) {
    float* vector = batch.value[batch.count];
    std::copy_n(last_read, input_count, vector);
    for (std::int32_t i = 0; i < input_count; ++i) {
      if (read_lone_real_in_block(query, vector[i])) continue;
      // This read may end the run, so the vectors read before it are
      // evaluated and their records stored first.
      if (batch.count > 0) {
        evaluate();
        std::copy_n(vector, input_count, batch.value[0]);
        vector = batch.value[0];
      }
      read_values(query, {vector[i]});
    }
    std::copy_n(vector, input_count, last_read);
    if (++batch.count == kBatchLanes) evaluate();
  }
}

}  // namespace pavnet
