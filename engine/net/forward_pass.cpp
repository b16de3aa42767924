#include "net/forward_pass.hpp"

#include <bit>
#include <cfloat>
#include <cmath>

#include <immintrin.h>

#include "io/error_report.hpp"
#include "net/arithmetic.hpp"
#include "net/exponential.hpp"
#include "net/records.hpp"
#include "net/weights.hpp"

namespace pavnet {
namespace {

// The natural logarithm of the largest finite 8-byte real: the exponential
// of anything larger overflows.
constexpr double kLogLargestDouble = 709.782712893383973096;

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#if defined(__GNUC__)
// A 32-byte vector is passed differently to a function built for the wider
// unit: every function taking or giving one is defined once per unit and
// called only from that unit's functions, so the difference never matters.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Four vectors' values of one neuron in 8-byte precision, and the 4-byte
// form they are rounded to.
using Wide = double __attribute__((vector_size(32)));
using Narrow = float __attribute__((vector_size(16)));
// All ones in the vectors where a comparison of Wide holds.
using Mask = long long __attribute__((vector_size(32)));
constexpr int kGroups = kBatchLanes / 4;

struct KernelScratch {
  Wide activation[2][kMaxNeurons][kGroups];
  Wide arguments[kMaxNeurons][kGroups];
  Wide exponentials[kMaxNeurons][kGroups];
};

void check_exponent(double argument) {
  if (argument > kLogLargestDouble) [[unlikely]] {
    report_run_time_error(errors::kExpOverflow, ErrorContext::ErrMath, "");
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
      results[j] = exponential(arguments[j]);
    }
    for (std::int32_t j = 0; j < count; ++j) results[j] = span / (results[j] + 1.0) + low;
    for (std::int32_t j = 0; j < count; ++j) {
      if (!std::isfinite(sums[j])) [[unlikely]]
        report_store_fault(sums[j]);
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
Wide exponential(Wide argument) {
  Wide result;
  for (int i = 0; i < 4; ++i) result[i] = pavnet::exponential(argument[i]);
  return result;
}
#include "net/forward_batch.inc"
#undef PAVNET_KERNEL_TARGET
}  // namespace basic_unit

// ... and for those with the wider one, four at once: the same operations
// and the same rounding, more of them per instruction.
namespace wide_unit {
#define PAVNET_KERNEL_TARGET __attribute__((target("avx2,fma")))
PAVNET_KERNEL_TARGET Wide rounded_to_4_bytes(Wide value) {
  return reinterpret_cast<Wide>(_mm256_cvtps_pd(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(value))));
}

// The engine's exponential, four at once, for 2^-54 <= |x| < 512; other
// arguments are left to the scalar form.
using namespace exponential_parts;

// Where the argument lies outside that range, the scalar form's result.
[[gnu::noinline]] PAVNET_KERNEL_TARGET void exponentials_beyond(const Wide& argument, Wide& result,
                                                                __m256i outside) {
  alignas(32) long long flags[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(flags), outside);
  for (int i = 0; i < 4; ++i) {
    if (flags[i] != 0) result[i] = exponential_of(argument[i]);
  }
}

PAVNET_KERNEL_TARGET inline Wide exponential(Wide argument) {
  const __m256d x = reinterpret_cast<__m256d>(argument);
  const __m256i top =
      _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(x), 52), _mm256_set1_epi64x(0x7ff));
  // 2^-54 <= |x| < 512: the exponent field from 0x3c9 to 0x407.
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(kLowestTop), top),
                                          _mm256_cmpgt_epi64(top, _mm256_set1_epi64x(kHighestTop)));
  __m256d shifted = _mm256_fmadd_pd(x, _mm256_set1_pd(kInverseLn2N), _mm256_set1_pd(kShift));
  const __m256i k = _mm256_castpd_si256(shifted);
  shifted = _mm256_sub_pd(shifted, _mm256_set1_pd(kShift));
  __m256d r = _mm256_fmadd_pd(shifted, _mm256_set1_pd(kNegativeLn2HighN), x);
  r = _mm256_fmadd_pd(shifted, _mm256_set1_pd(kNegativeLn2LowN), r);
  const __m256i index = _mm256_slli_epi64(_mm256_and_si256(k, _mm256_set1_epi64x(127)), 1);
  const auto* table = reinterpret_cast<const long long*>(kTable);
  const __m256d tail = _mm256_castsi256_pd(_mm256_i64gather_epi64(table, index, 8));
  const __m256i scale_bits =
      _mm256_add_epi64(_mm256_i64gather_epi64(table + 1, index, 8), _mm256_slli_epi64(k, 45));
  const __m256d c23 = _mm256_fmadd_pd(r, _mm256_set1_pd(kC3), _mm256_set1_pd(kC2));
  const __m256d tail_and_r = _mm256_add_pd(r, tail);
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d c45 = _mm256_fmadd_pd(r, _mm256_set1_pd(kC5), _mm256_set1_pd(kC4));
  const __m256d low_terms = _mm256_fmadd_pd(c23, r2, tail_and_r);
  const __m256d r4 = _mm256_mul_pd(r2, r2);
  const __m256d sum = _mm256_fmadd_pd(r4, c45, low_terms);
  const __m256d scale = _mm256_castsi256_pd(scale_bits);
  Wide result = reinterpret_cast<Wide>(_mm256_fmadd_pd(scale, sum, scale));
  if (!_mm256_testz_si256(outside, outside)) [[unlikely]] {
    exponentials_beyond(argument, result, outside);
  }
  return result;
}
#include "net/forward_batch.inc"
#undef PAVNET_KERNEL_TARGET
}  // namespace wide_unit

}  // namespace

bool has_vector_unit(VectorUnit unit) {
  return unit == VectorUnit::kBasic ||
         (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
}

void exponentials_on(VectorUnit unit, const double* arguments, double* results,
                     std::int32_t count) {
  if (unit == VectorUnit::kWide) {
    wide_unit::exponentials(arguments, results, count);
  } else {
    basic_unit::exponentials(arguments, results, count);
  }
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
