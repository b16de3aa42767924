#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace pavnet {

// The engine's exponential: the same bits on every processor and platform,
// whatever C library the engine is linked with. It is the sequence the C
// library of the engine's reference platform (64-bit Linux, its C library
// of 2022) runs on processors with fused multiply-add, operation for
// operation, with each of its fused multiply-adds written as std::fma,
// which is exact everywhere. The engine's results were established with
// that library; computing it here keeps them when the library, the
// processor or its settings differ.
double exponential(double argument);

// The natural logarithm of the largest finite 8-byte real: the exponential
// of anything larger overflows.
inline constexpr double kLogLargestDouble = 709.782712893383973096;

// The same, built for processors without fused multiply-add; exponential
// is this where the processor has none.
double portable_exponential(double argument);

// The constants and the table of the sequence, shared by the vector form
// in the batch evaluation.
namespace exponential_parts {

inline constexpr double kInverseLn2N = 0x1.71547652b82fep+7;  // 128 / ln 2
inline constexpr double kShift = 0x1.8p52;
inline constexpr double kNegativeLn2HighN = -0x1.62e42fefa0000p-8;  // -ln 2 / 128, two parts
inline constexpr double kNegativeLn2LowN = -0x1.cf79abc9e3b3ap-47;
inline constexpr double kC2 = 0x1.ffffffffffdbdp-2;
inline constexpr double kC3 = 0x1.555555555543cp-3;
inline constexpr double kC4 = 0x1.55555cf172b91p-5;
inline constexpr double kC5 = 0x1.1111167a4d017p-7;
// The exponent fields of 2^-54 and of 512: between them, and only there,
// the sequence needs no special case.
inline constexpr std::uint64_t kLowestTop = 0x3c9;
inline constexpr std::uint64_t kHighestTop = 0x407;

// For k = 0 to 127: the tail of 2^(k/128) and its bits less k * 2^45.
alignas(32) inline constexpr std::uint64_t kTable[256] = {
#include "net/exp_table.inc"
};

// Beyond the ordinary range the result is scaled in two steps, so that
// neither overflows or underflows before the last.
[[gnu::always_inline]] inline double scaled_near_limits(double tmp, std::uint64_t scale_bits,
                                                        std::uint64_t k) {
  if ((k & 0x80000000u) == 0) {
    const double scale = std::bit_cast<double>(scale_bits - (1009ull << 52));
    return 0x1p1009 * std::fma(scale, tmp, scale);
  }
  const double scale = std::bit_cast<double>(scale_bits + (1022ull << 52));
  // Here the library multiplies and adds separately.
  const double product = scale * tmp;
  double y = scale + product;
  if (y < 1.0) {
    // Rounded to the subnormal precision once, not twice.
    const double low = (scale - y) + product;
    const double high = 1.0 + y;
    y = ((((1.0 - high) + y) + low) + high) - 1.0;
    if (y == 0.0) y = 0.0;
  }
  return 0x1p-1022 * y;
}

// The whole sequence, compiled where it is used, so that std::fma becomes
// the processor's instruction in code built for one that has it.
[[gnu::always_inline]] inline double exponential_of(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  std::uint64_t top = (bits >> 52) & 0x7ff;
  const bool ordinary = top - kLowestTop <= kHighestTop - kLowestTop;
  if (!ordinary) [[unlikely]] {
    if (top < kLowestTop) return 1.0 + x;
    if (top > kHighestTop + 1) {
      if (top == 0x7ff) return bits == 0xfff0000000000000u ? 0.0 : 1.0 + x;
      return bits >> 63 ? 0.0 : HUGE_VAL;
    }
  }
  const double shifted = std::fma(x, kInverseLn2N, kShift);
  const std::uint64_t k = std::bit_cast<std::uint64_t>(shifted);
  const double kd = shifted - kShift;
  double r = std::fma(kd, kNegativeLn2HighN, x);
  r = std::fma(kd, kNegativeLn2LowN, r);
  const std::uint64_t index = 2 * (k % 128);
  const double tail = std::bit_cast<double>(kTable[index]);
  const std::uint64_t scale_bits = kTable[index + 1] + (k << 45);
  const double c23 = std::fma(r, kC3, kC2);
  const double tail_and_r = r + tail;
  const double r2 = r * r;
  const double c45 = std::fma(r, kC5, kC4);
  const double low_terms = std::fma(c23, r2, tail_and_r);
  const double tmp = std::fma(r2 * r2, c45, low_terms);
  if (!ordinary) [[unlikely]]
    return scaled_near_limits(tmp, scale_bits, k);
  const double scale = std::bit_cast<double>(scale_bits);
  return std::fma(scale, tmp, scale);
}

}  // namespace exponential_parts
}  // namespace pavnet
