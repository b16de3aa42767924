// The engine's fma for mingw-w64 against the processor's fused multiply-add
// instruction, which rounds once by definition.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

[[gnu::target("fma")]] double instruction(double x, double y, double z) {
  return __builtin_fma(x, y, z);
}

// Through a pointer the call cannot become the instruction or be folded.
double (*volatile library_fma)(double, double, double) = ::fma;

double with_exponent(std::mt19937_64& bits, int low, int high) {
  const std::uint64_t mantissa = bits() & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t field = std::uniform_int_distribution<int>(low, high)(bits);
  return std::bit_cast<double>((bits() & (std::uint64_t{1} << 63)) | (field << 52) | mantissa);
}

// Random operands over the whole range, subnormals and specials included,
// and the cases that need care: sums that cancel all but the last bits of
// the product, addends far below or above it, products near the ends of
// the range, and halfway cases of few-bit operands.
TEST(MingwFma, RoundsOnceLikeTheInstruction) {
  if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "this processor has no fused multiply-add";
  std::mt19937_64 bits(20261225);
  const double specials[] = {0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(),
                             1.0,
                             -1.0};
  std::uint64_t differ = 0;
  std::uint64_t compared = 0;
  const auto check = [&](double x, double y, double z) {
    const double expected = instruction(x, y, z);
    const double got = library_fma(x, y, z);
    ++compared;
    const bool same = std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected) ||
                      (std::isnan(got) && std::isnan(expected));
    if (!same && ++differ <= 10) {
      ADD_FAILURE() << std::hexfloat << "fma(" << x << ", " << y << ", " << z << ") gave " << got
                    << ", not " << expected;
    }
  };
  for (double x : specials) {
    for (double y : specials) {
      for (double z : specials) check(x, y, z);
    }
  }
  for (int i = 0; i < 2'000'000; ++i) {
    const double x = with_exponent(bits, 0, 2047);
    const double y = with_exponent(bits, 0, 2047);
    check(x, y, with_exponent(bits, 0, 2047));
    const double a = with_exponent(bits, 1023 - 60, 1023 + 60);
    const double b = with_exponent(bits, 1023 - 60, 1023 + 60);
    const double p = a * b;
    check(a, b, -p);
    check(a, b, -std::nextafter(p, 0.0));
    check(a, b,
          std::ldexp(with_exponent(bits, 1023, 1023),
                     std::ilogb(p) + static_cast<int>(bits() % 240) - 120));
    // Products at the ends of the range: overflowing, and in the subnormals.
    check(with_exponent(bits, 1535, 2046), with_exponent(bits, 1000, 1600),
          -with_exponent(bits, 2040, 2046));
    check(with_exponent(bits, 1, 520), with_exponent(bits, 1, 560), with_exponent(bits, 0, 3));
    // Few-bit operands: exact halfway cases of the sum.
    const double few_x = std::ldexp(static_cast<double>(bits() % (1u << 27) | 1), -27);
    const double few_y = std::ldexp(static_cast<double>(bits() % (1u << 27) | 1), -26);
    check(few_x, few_y, std::ldexp(1.0, static_cast<int>(bits() % 8) - 4));
  }
  EXPECT_EQ(differ, 0u) << "of " << compared;
}

}  // namespace
