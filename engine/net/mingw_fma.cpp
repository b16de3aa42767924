// mingw-w64's fma (libmingwex) does not round once: on processors without
// the fused multiply-add instruction the engine's exponential would then
// give other bits on Windows than everywhere else. This definition takes
// its place in the statically linked programs: the exact product and sum in
// integers, rounded once to nearest, ties to even.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using Wide = unsigned __int128;

struct Decomposed {
  std::uint64_t mantissa;  // value = mantissa * 2^exponent
  int exponent;
  bool negative;
};

Decomposed decompose(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (field != 0) mantissa |= std::uint64_t{1} << 52;
  return {mantissa, (field != 0 ? field : 1) - 1075, (bits >> 63) != 0};
}

int top_bit(Wide value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return 127 - __builtin_clzll(high);
  return 63 - __builtin_clzll(static_cast<std::uint64_t>(value));
}

// Shifted so that the top bit is bit 124: room for a sticky bit below and
// the carry of a sum above.
constexpr int kTop = 124;
void normalise(Wide& value, int& exponent) {
  const int shift = kTop - top_bit(value);
  value <<= shift;
  exponent -= shift;
}

// The exact value's bits beyond a double's are rounded once; a lost low
// part has left a sticky bit in bit 0, far below the rounding place.
double rounded(Wide value, int exponent, bool negative) {
  const int top = top_bit(value);
  const int place = std::max(top + exponent - 52, -1074);  // of the last kept bit
  const int dropped = place - exponent;
  std::uint64_t kept;
  if (dropped <= 0) {
    kept = static_cast<std::uint64_t>(value << -dropped);
  } else if (dropped >= 128) {
    kept = 0;  // below half of the smallest subnormal: value < 2^127 <= half
  } else {
    kept = static_cast<std::uint64_t>(value >> dropped);
    const Wide rest = value & ((Wide{1} << dropped) - 1);
    const Wide half = Wide{1} << (dropped - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  }
  // Exact: kept has at most 54 bits, and 2^place is a double's unit there;
  // past the largest double, infinity.
  const double magnitude = std::ldexp(static_cast<double>(kept), place);
  return negative ? -magnitude : magnitude;
}

}  // namespace

extern "C" double fma(double x, double y, double z) {
  if (!std::isfinite(x) || !std::isfinite(y)) return x * y + z;
  // A finite product cannot cancel an infinity, even one it would overflow to.
  if (!std::isfinite(z)) return z + z;
  if (x == 0.0 || y == 0.0) return x * y + z;  // the product is exact

  const Decomposed a = decompose(x);
  const Decomposed b = decompose(y);
  Wide product = Wide{a.mantissa} * b.mantissa;
  int product_exponent = a.exponent + b.exponent;
  const bool product_negative = a.negative != b.negative;
  normalise(product, product_exponent);
  if (z == 0.0) return rounded(product, product_exponent, product_negative);

  const Decomposed c = decompose(z);
  Wide addend = c.mantissa;
  int addend_exponent = c.exponent;
  normalise(addend, addend_exponent);

  // The larger in exponent first; the other is shifted to its scale.
  Wide big = product;
  int exponent = product_exponent;
  bool big_negative = product_negative;
  Wide small = addend;
  int small_exponent = addend_exponent;
  bool small_negative = c.negative;
  if (addend_exponent > product_exponent) {
    std::swap(big, small);
    std::swap(exponent, small_exponent);
    std::swap(big_negative, small_negative);
  }
  const int apart = exponent - small_exponent;
  const Wide kept = apart >= 128 ? 0 : small >> apart;
  if (apart >= 128 || kept << apart != small) {
    // What falls off becomes an odd last bit one place below every kept
    // bit: the sum then lies strictly between the same two rounding
    // boundaries as the exact one, and never on one.
    big <<= 1;
    small = (kept << 1) | 1;
    --exponent;
  } else {
    small = kept;
  }
  if (big_negative == small_negative) return rounded(big + small, exponent, big_negative);
  if (big == small) return 0.0;  // an exact zero sum is +0 when rounding to nearest
  if (big > small) return rounded(big - small, exponent, big_negative);
  return rounded(small - big, exponent, small_negative);
}
