// The batch evaluation for 64-bit x86 processors with AVX2 and FMA: the
// same operations and the same rounding as the basic unit, four 8-byte
// reals per instruction.
#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#if defined(__GNUC__)
// A 32-byte vector is passed differently to a function built for the wider
// unit: every function taking or giving one is defined here and called only
// from this unit's functions, so the difference never matters.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include <cfloat>

#include <immintrin.h>

#include "net/batch_kernel.hpp"
#include "net/exponential.hpp"

namespace pavnet {
namespace wide_unit {
namespace {

#define PAVNET_KERNEL_TARGET __attribute__((target("avx2,fma")))
PAVNET_KERNEL_TARGET Wide rounded_to_4_bytes(Wide value) {
  return reinterpret_cast<Wide>(_mm256_cvtps_pd(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(value))));
}

// The engine's exponential, four at once, for 2^-54 <= |x| < 512; other
// arguments are left to the scalar form.
using namespace exponential_parts;

// Where the argument lies outside that range, the scalar form's result.
[[gnu::noinline]] PAVNET_KERNEL_TARGET Wide exponentials_beyond(Wide argument, Wide result,
                                                                __m256i outside) {
  alignas(32) long long flags[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(flags), outside);
  for (int i = 0; i < 4; ++i) {
    if (flags[i] != 0) result[i] = exponential_of(argument[i]);
  }
  return result;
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
  // Each lane's tail and scale lie side by side in the table: one load per
  // lane, not two gathers, which on some processors cost more than all the
  // rest of the exponential.
  alignas(32) std::uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), k);
  __m128i entry[4];
  for (int i = 0; i < 4; ++i)
    entry[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(kTable + 2 * (lanes[i] % 128)));
  const __m256d tail = _mm256_castsi256_pd(_mm256_set_m128i(
      _mm_unpacklo_epi64(entry[2], entry[3]), _mm_unpacklo_epi64(entry[0], entry[1])));
  const __m256i scale_bits =
      _mm256_add_epi64(_mm256_set_m128i(_mm_unpackhi_epi64(entry[2], entry[3]),
                                        _mm_unpackhi_epi64(entry[0], entry[1])),
                       _mm256_slli_epi64(k, 45));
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
    result = exponentials_beyond(argument, result, outside);
  }
  return result;
}
}  // namespace

#include "net/batch_kernel.inc"
#undef PAVNET_KERNEL_TARGET
}  // namespace wide_unit
}  // namespace pavnet

#endif
