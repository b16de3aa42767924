#include "net/forward_pass.hpp"

#include <cmath>

#include "io/error_report.hpp"
#include "net/arithmetic.hpp"
#include "net/records.hpp"

namespace pavnet {
namespace {

// The natural logarithm of the largest finite 8-byte real: the exponential
// of anything larger overflows.
constexpr double kLogLargestDouble = 709.782712893383973096;

float activate(const ActivationParams& params, float net_input) {
  const double argument = -(static_cast<double>(params.gain) * static_cast<double>(net_input));
  if (argument > kLogLargestDouble) [[unlikely]] {
    report_run_time_error(6203, ErrorContext::ErrMath, "", "exp: OVERFLOW error");
  }
  return store_real(static_cast<double>(params.span) / (std::exp(argument) + 1.0) +
                    static_cast<double>(params.low));
}

}  // namespace

void forward_pass(const float* inputs, std::int32_t input_count, float* outputs,
                  std::int32_t output_count) {
  EngineRecords& records = engine_records();
  const NetworkShape& shape = records.shape;
  const WeightSet& weights = records.weights;
  auto& activation = records.layers.activation;

  for (std::int32_t k = 0; k < input_count; ++k) activation[0][k] = inputs[k];
  for (std::int32_t layer = 1; layer <= shape.layer_count; ++layer) {
    const float* sources = activation[layer - 1];
    const std::int32_t source_count = shape.neuron_count[layer - 1];
    for (std::int32_t j = 0; j < shape.neuron_count[layer]; ++j) {
      const float* weight = weights.weight[layer - 1][j];
      // Rounded to 4 bytes after every term, in source order.
      float sum = weights.bias[layer - 1][j];
      for (std::int32_t k = 0; k < source_count; ++k) {
        sum = store_real(static_cast<double>(weight[k]) * static_cast<double>(sources[k]) +
                         static_cast<double>(sum));
      }
      activation[layer][j] = activate(records.activation, sum);
    }
  }
  for (std::int32_t i = 0; i < output_count; ++i) outputs[i] = activation[shape.layer_count][i];
}

}  // namespace pavnet
