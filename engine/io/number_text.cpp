#include "io/number_text.hpp"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pavnet {
namespace {

constexpr int kBadCharacter = 6101;
constexpr int kIntegerRange = 6100;
constexpr int kSecondNumberSign = 6302;
constexpr int kBadRadix = 6303;
constexpr int kNotAReal = 6103;
constexpr int kTooLargeFor8 = 6102;
constexpr int kTooLargeFor4 = 6104;

constexpr std::uint64_t kDecimalLimit = 2147483647u;
constexpr std::uint64_t kPatternLimit = 0xFFFFFFFFu;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

int digit_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 99;
}

// Accumulates without wrapping: anything past the cap stays just past it.
std::uint64_t accumulate(std::uint64_t value, int radix, int digit, std::uint64_t cap) {
  value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
  return value > cap ? cap + 1 : value;
}

int convert_radix_form(std::string_view radix_text, std::string_view digits, bool negative,
                       std::int32_t& result) {
  std::uint64_t radix = 0;
  for (char c : radix_text) {
    if (!is_digit(c)) return kBadCharacter;
    radix = accumulate(radix, 10, c - '0', 36);
  }
  if (radix == 0) radix = 16;
  if (radix < 2 || radix > 36) return kBadRadix;

  const std::uint64_t limit = radix == 10 ? kDecimalLimit : kPatternLimit;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c == '#') return kSecondNumberSign;
    const int digit = digit_value(c);
    if (digit >= static_cast<int>(radix)) return kBadCharacter;
    value = accumulate(value, static_cast<int>(radix), digit, limit);
  }
  if (value > limit) return kIntegerRange;
  // Outside radix 10 the digits give a 32-bit pattern; the sign applies to it.
  std::uint32_t pattern = static_cast<std::uint32_t>(value);
  if (negative) pattern = 0u - pattern;
  result = std::bit_cast<std::int32_t>(pattern);
  return 0;
}

}  // namespace

int convert_integer(std::string_view text, std::int32_t& result) {
  if (text == "-2147483648") {
    result = INT32_MIN;
    return 0;
  }
  // The value ends at the first 00 or 1A byte.
  const std::size_t end = text.find_first_of(std::string_view("\0\x1a", 2));
  if (end != std::string_view::npos) text = text.substr(0, end);

  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && is_sign(text[0])) at = 1;
  const std::size_t number_sign = text.find('#', at);
  if (number_sign != std::string_view::npos) {
    return convert_radix_form(text.substr(at, number_sign - at), text.substr(number_sign + 1),
                              negative, result);
  }
  std::uint64_t magnitude = 0;
  for (char c : text.substr(at)) {
    if (!is_digit(c)) return kBadCharacter;
    magnitude = accumulate(magnitude, 10, c - '0', kDecimalLimit);
  }
  if (magnitude > kDecimalLimit) return kIntegerRange;
  const auto value = static_cast<std::int32_t>(magnitude);
  result = negative ? -value : value;
  return 0;
}

int convert_real(std::string_view text, float& result) {
  // The text is checked in full here and rewritten in the one form the
  // library conversion takes: no plus sign, a D exponent or a bare signed
  // exponent turned into e.
  char normal[1024];
  std::size_t length = 0;
  std::size_t at = 0;
  const std::size_t size = text.size();
  if (size + 2 > sizeof normal) return kNotAReal;

  if (at < size && is_sign(text[at])) {
    if (text[at] == '-') normal[length++] = '-';
    ++at;
  }
  int mantissa_digits = 0;
  bool point_seen = false;
  for (; at < size; ++at) {
    const char c = text[at];
    if (is_digit(c)) {
      ++mantissa_digits;
    } else if (c == '.' && !point_seen) {
      point_seen = true;
    } else {
      break;
    }
    normal[length++] = c;
  }
  if (mantissa_digits == 0) return kNotAReal;

  if (at < size) {
    const char c = text[at];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
      ++at;
    } else if (!is_sign(c)) {
      return kNotAReal;
    }
    normal[length++] = 'e';
    if (at < size && is_sign(text[at])) normal[length++] = text[at++];
    if (at == size) return kNotAReal;
    for (; at < size; ++at) {
      if (!is_digit(text[at])) return kNotAReal;
      normal[length++] = text[at];
    }
  }
  normal[length] = '\0';

  double value = 0.0;
  const auto converted = std::from_chars(normal, normal + length, value);
  if (converted.ec == std::errc::result_out_of_range) {
    // The library leaves the value alone here; the C conversion tells a
    // number too large (infinity) from one too small (zero or subnormal).
    value = std::strtod(normal, nullptr);
    if (std::isinf(value)) return kTooLargeFor8;
  } else if (converted.ec != std::errc() || converted.ptr != normal + length) {
    return kNotAReal;
  }
  if (std::fabs(value) > static_cast<double>(FLT_MAX)) return kTooLargeFor4;
  result = static_cast<float>(value);
  return 0;
}

}  // namespace pavnet
