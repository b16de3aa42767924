#include "net/forward_pass.hpp"

#include <cfloat>
#include <cmath>

#include <immintrin.h>

#include "io/error_report.hpp"
#include "net/arithmetic.hpp"
#include "net/records.hpp"
#include "net/weights.hpp"

namespace pavnet {
namespace {

// The natural logarithm of the largest finite 8-byte real: the exponential
// of anything larger overflows.
constexpr double kLogLargestDouble = 709.782712893383973096;

#if defined(__GNUC__) && !defined(__clang__)
// The vector helpers are internal and inlined; how a 32-byte vector would be
// passed between functions compiled for different units does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Four vectors' values of one neuron in 8-byte precision, and the 4-byte
// form they are rounded to.
using Wide = double __attribute__((vector_size(32)));
using Narrow = float __attribute__((vector_size(16)));
// All ones in the vectors where a comparison of Wide holds.
using Mask = long long __attribute__((vector_size(32)));
constexpr int kGroups = kBatchLanes / 4;

// Where the value is not a finite 4-byte real.
Mask beyond_4_bytes(Wide value) {
  return ~((value <= static_cast<double>(FLT_MAX)) & (value >= -static_cast<double>(FLT_MAX)));
}

void check_exponent(double argument) {
  if (argument > kLogLargestDouble) [[unlikely]] {
    report_run_time_error(6203, ErrorContext::ErrMath, "", "exp: OVERFLOW error");
  }
}

}  // namespace

void forward_pass(const float* inputs, std::int32_t input_count, float* outputs,
                  std::int32_t output_count) {
  EngineRecords& records = engine_records();
  const NetworkShape& shape = records.shape;
  const WeightSet& weights = records.weights;
  auto& activation = records.layers.activation;
  const double gain = static_cast<double>(records.activation.gain);
  const double span = static_cast<double>(records.activation.span);
  const double low = static_cast<double>(records.activation.low);

  for (std::int32_t k = 0; k < input_count; ++k) activation[0][k] = inputs[k];
  for (std::int32_t layer = 1; layer <= shape.layer_count; ++layer) {
    const float* sources = activation[layer - 1];
    const std::int32_t source_count = shape.neuron_count[layer - 1];
    const std::int32_t count = shape.neuron_count[layer];
    // Each neuron's running sum starts at its bias and takes its terms in
    // source order, rounded to 4 bytes after every one. The neurons of a
    // layer are independent, so their sums advance side by side.
    float sums[kMaxNeurons];
    for (std::int32_t j = 0; j < count; ++j) sums[j] = weights.bias[layer - 1][j];
    for (std::int32_t k = 0; k < source_count; ++k) {
      const double source = static_cast<double>(sources[k]);
      const float* weight = weights.weight[layer - 1][k];
      for (std::int32_t j = 0; j < count; ++j) {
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
    for (std::int32_t j = 0; j < count; ++j) {
      arguments[j] = -(gain * static_cast<double>(sums[j]));
      results[j] = std::exp(arguments[j]);
    }
    for (std::int32_t j = 0; j < count; ++j) results[j] = span / (results[j] + 1.0) + low;
    for (std::int32_t j = 0; j < count; ++j) {
      if (!std::isfinite(sums[j])) [[unlikely]] report_store_fault(sums[j]);
      check_exponent(arguments[j]);
      activation[layer][j] = store_real(results[j]);
    }
  }
  for (std::int32_t i = 0; i < output_count; ++i) outputs[i] = activation[shape.layer_count][i];
}


namespace {

// The batch evaluation for the processors that have only the basic vector
// unit of the 64-bit instruction set, two 8-byte reals wide...
namespace basic_unit {
#define PAVNET_KERNEL_TARGET
Wide rounded_to_4_bytes(Wide value) {
  const __m128d low_half = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_set_pd(value[1], value[0])));
  const __m128d high_half = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_set_pd(value[3], value[2])));
  return Wide{low_half[0], low_half[1], high_half[0], high_half[1]};
}
#include "net/forward_batch.inc"
#undef PAVNET_KERNEL_TARGET
}  // namespace basic_unit

// ... and for those with the wider one, four at once: the same operations
// and the same rounding, more of them per instruction.
namespace wide_unit {
#define PAVNET_KERNEL_TARGET __attribute__((target("avx2")))
PAVNET_KERNEL_TARGET Wide rounded_to_4_bytes(Wide value) {
  return reinterpret_cast<Wide>(_mm256_cvtps_pd(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(value))));
}
#include "net/forward_batch.inc"
#undef PAVNET_KERNEL_TARGET
}  // namespace wide_unit

}  // namespace

bool has_vector_unit(VectorUnit unit) {
  return unit == VectorUnit::kBasic || __builtin_cpu_supports("avx2");
}

std::int32_t forward_batch_on(VectorUnit unit, const BatchValues& inputs, std::int32_t count,
                              BatchValues& outputs) {
  return unit == VectorUnit::kWide ? wide_unit::evaluate_batch(inputs, count, outputs)
                                   : basic_unit::evaluate_batch(inputs, count, outputs);
}

std::int32_t forward_batch(const BatchValues& inputs, std::int32_t count, BatchValues& outputs) {
  static const VectorUnit unit =
      has_vector_unit(VectorUnit::kWide) ? VectorUnit::kWide : VectorUnit::kBasic;
  return forward_batch_on(unit, inputs, count, outputs);
}

}  // namespace pavnet
