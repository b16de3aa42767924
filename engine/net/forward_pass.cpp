#include "net/forward_pass.hpp"

#include <cmath>

#include "io/error_report.hpp"
#include "net/arithmetic.hpp"
#include "net/exponential.hpp"

namespace pavnet {
namespace {

void check_exponent(double argument) {
  if (argument > kLogLargestDouble) [[unlikely]] {
    report_run_time_error(errors::kExpOverflow, ErrorContext::ErrMath, "");
  }
}

}  // namespace

void forward_pass(const EngineRecords& network, const float* inputs, std::int32_t input_count,
                  float* outputs, std::int32_t output_count) {
  const NetworkShape& shape = network.shape;
  const WeightSet& weights = network.weights;
  const double gain = static_cast<double>(network.activation.gain);
  const double span = static_cast<double>(network.activation.span);
  const double low = static_cast<double>(network.activation.low);
  // activation[L][j]; layer 0 holds the scaled inputs.
  float activation[kMaxLayers + 1][kMaxNeurons];

  for (std::int32_t k = 0; k < input_count; ++k) activation[0][k] = inputs[k];
  for (std::int32_t layer = 1; layer <= shape.layer_count; ++layer) {
    const float* sources = activation[layer - 1];
    const std::int32_t source_count = shape.neuron_count[layer - 1];
    const std::int32_t neurons = shape.neuron_count[layer];
    // Each neuron's running sum starts at its bias and takes its terms in
    // source order, rounded to 4 bytes after every one. The neurons of a
    // layer are independent, so their sums advance side by side.
    float sums[kMaxNeurons];
    for (std::int32_t j = 0; j < neurons; ++j) sums[j] = weights.bias[layer - 1][j];
    for (std::int32_t k = 0; k < source_count; ++k) {
      const double source = static_cast<double>(sources[k]);
      const float* weight = weights.weight[layer - 1][k];
      for (std::int32_t j = 0; j < neurons; ++j) {
        sums[j] = static_cast<float>(static_cast<double>(weight[j]) * source +
                                     static_cast<double>(sums[j]));
      }
    }
    // The exponentials are independent too. Nothing traps, so everything is
    // computed first and checked afterwards, neuron by neuron in the order
    // the faults would arise: an overflowed sum stays infinite, so the first
    // fault reported is the same as if each step were checked as it came.
    double arguments[kMaxNeurons];
    double results[kMaxNeurons];
    for (std::int32_t j = 0; j < neurons; ++j) {
      arguments[j] = -(gain * static_cast<double>(sums[j]));
      results[j] = exponential(arguments[j]);
    }
    for (std::int32_t j = 0; j < neurons; ++j) results[j] = span / (results[j] + 1.0) + low;
    for (std::int32_t j = 0; j < neurons; ++j) {
      if (!std::isfinite(sums[j])) [[unlikely]]
        report_store_fault(sums[j]);
      check_exponent(arguments[j]);
      activation[layer][j] = store_real(results[j]);
    }
  }
  for (std::int32_t i = 0; i < output_count; ++i) outputs[i] = activation[shape.layer_count][i];
}

}  // namespace pavnet
