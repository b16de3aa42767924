#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "io/record_output.hpp"

namespace pavnet {
namespace {

struct FieldCase {
  float value;
  const char* field;
};

std::string field_of(float value) {
  const auto field = format_fixed(value);
  return {field.begin(), field.end()};
}

TEST(FormatFixed, GivesTheFieldForEachValue) {
  const FieldCase cases[] = {
      {0.5f, "    .500"},
      {-0.25f, "   -.250"},
      {12.25f, "  12.250"},
      {0.0625f, "    .063"},  // a tie goes away from zero
      {-0.0625f, "   -.063"},
      {0.0025f, "    .002"},   // held just below the tie
      {0.0005f, "    .001"},   // held just above the tie
      {-0.0004f, "    .000"},  // rounds to zero: no sign
      {-0.0f, "    .000"},
      {0.0f, "    .000"},
      {1.0f, "   1.000"},
      {-1.0f, "  -1.000"},
      {9999.999f, "9999.999"},          // widest positive that fits
      {-999.999f, "-999.999"},          // widest negative that fits
      {-999.99951171875f, "********"},  // rounds to -1000 before the width is judged
      {10000.0f, "********"},
      {-1000.0f, "********"},
      {953.8612f, " 953.861"},
      {std::numeric_limits<float>::max(), "********"},
      {-std::numeric_limits<float>::max(), "********"},
      {std::numeric_limits<float>::denorm_min(), "    .000"},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(field_of(c.value), c.field) << c.value;
}

// The field by the rules, the slow way.
std::string field_by_the_rules(float value) {
  const double thousandths = std::round(static_cast<double>(value) * 1000.0);
  const bool negative = thousandths < 0.0;
  const double magnitude = std::fabs(thousandths);
  if (magnitude > (negative ? 999999.0 : 9999999.0)) return "********";
  const auto whole = static_cast<long>(magnitude / 1000.0);
  const auto part = static_cast<int>(magnitude - 1000.0 * static_cast<double>(whole));
  char text[16];
  std::snprintf(text, sizeof text, "%s%s.%03d", negative ? "-" : "",
                whole == 0 ? "" : std::to_string(whole).c_str(), part);
  const std::string shown = text;
  return std::string(8 - shown.size(), ' ') + shown;
}

TEST(FormatFixed, AgreesWithTheRulesOverTheWholeRange) {
  // A stride through every bit pattern, and every real near the ties and
  // the width limits.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 251) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(value)) continue;
    ASSERT_EQ(field_of(value), field_by_the_rules(value)) << bits;
  }
  for (const float centre :
       {0.0005f, 0.0625f, 0.5f, 12.3455f, 999.9995f, 9999.9995f, 1.0f, 10.0f, 100.0f, 1000.0f}) {
    for (const float sign : {1.0f, -1.0f}) {
      float value = sign * centre;
      for (int step = 0; step < 2000; ++step) value = std::nextafter(value, -INFINITY);
      for (int step = 0; step < 4000; ++step, value = std::nextafter(value, INFINITY)) {
        ASSERT_EQ(field_of(value), field_by_the_rules(value)) << value;
      }
    }
  }
}

TEST(FormatFixed, MarksValuesThatAreNotFinite) {
  const struct {
    std::uint32_t bits;
    const char* field;
  } cases[] = {
      {0x7F800000u, "1#INF..."}, {0xFF800000u, "1#INF..."},  // no sign on either infinity
      {0xFFC00000u, "1#IND..."}, {0x7FC00000u, "1#QNAN.."},  // IND needs the sign bit
      {0xFFC00001u, "1#QNAN.."}, {0x7FC12345u, "1#QNAN.."},
  };
  for (const auto& c : cases) EXPECT_EQ(field_of(std::bit_cast<float>(c.bits)), c.field) << c.bits;
}

}  // namespace
}  // namespace pavnet
