#include "passes/prediction_passes.hpp"

#include "io/record_input.hpp"
#include "io/record_output.hpp"
#include "net/arithmetic.hpp"
#include "net/constants.hpp"
#include "net/forward_pass.hpp"
#include "net/records.hpp"

namespace pavnet {
namespace {

double widen(float value) { return static_cast<double>(value); }

void read_query_vector(EngineRecords& records) {
  for (std::int32_t i = 0; i < records.shape.input_count; ++i) {
    read_values(*records.query_unit, {records.inputs[i].value});
  }
}

void transform_and_scale(EngineRecords& records, float* scaled) {
  InputRange* inputs = records.inputs;
  inputs[0].value = store_real((widen(inputs[0].value) + kXOffset) / kPositionDivisor);
  inputs[1].value = store_real((widen(inputs[1].value) + kYOffset) / kPositionDivisor);
  for (std::int32_t i = 0; i < records.shape.input_count; ++i) {
    InputRange& input = inputs[i];
    input.value = store_quotient(widen(input.value) - widen(input.min),
                                 widen(input.max) - widen(input.min));
    input.value = store_real(widen(input.value) * kScaleFactor + kScaleOffset);
    scaled[i] = input.value;
  }
}

void unscale(EngineRecords& records) {
  for (std::int32_t i = 0; i < records.shape.output_count; ++i) {
    float& prediction = records.prediction[i];
    const OutputRange& output = records.outputs[i];
    prediction = store_real((widen(prediction) - kScaleOffset) / kScaleFactor);
    prediction = store_real((widen(output.max) - widen(output.min)) * widen(prediction) +
                            widen(output.min));
  }
}

}  // namespace

void run_passes() {
  EngineRecords& records = engine_records();
  float scaled[kMaxNeurons];
  for (;;) {
    if (records.pass_flag) read_query_vector(records);
    transform_and_scale(records, scaled);
    forward_pass(scaled, records.shape.input_count, records.prediction,
                 records.shape.output_count);
    unscale(records);
    for (std::int32_t i = 0; i < records.shape.output_count; ++i) {
      write_fixed_record(*records.results_unit, records.prediction[i]);
    }
    records.pass_flag = true;
  }
}

}  // namespace pavnet
