#include "io/number_text.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "io/error_catalogue.hpp"

namespace pavnet {
namespace {

constexpr const ErrorEntry* kBadCharacter = &errors::kBadCharacter;
constexpr const ErrorEntry* kIntegerRange = &errors::kIntegerOutOfRange;
constexpr const ErrorEntry* kSecondNumberSign = &errors::kSecondNumberSign;
constexpr const ErrorEntry* kBadRadix = &errors::kBadRadix;
constexpr const ErrorEntry* kNotAReal = &errors::kNotAReal;
constexpr const ErrorEntry* kTooLargeFor8 = &errors::kTooLargeFor8;
constexpr const ErrorEntry* kTooLargeFor4 = &errors::kTooLargeFor4;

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

const ErrorEntry* convert_radix_form(std::string_view radix_text, std::string_view digits,
                                     bool negative, std::int32_t& result) {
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
  return nullptr;
}

// Any exponent beyond this is out of range whatever the mantissa.
constexpr std::int64_t kExponentCap = 100000;

// The powers of ten that are exact 8-byte values.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits of a decimal number while they fit exactly in 8 bytes.
struct ShortDecimal {
  static constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;

  std::uint64_t mantissa = 0;
  std::int64_t exponent = 0;
  int digits = 0;
  bool exact_digits = true;

  void add_digit(int digit, bool after_point) {
    ++digits;
    if (mantissa > (kExactLimit - 9) / 10) {
      exact_digits = false;
      return;
    }
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit);
    if (after_point) --exponent;
  }

  // A mantissa and a power of ten that are both exact 8-byte values give the
  // correctly rounded quotient or product in one operation.
  bool exact(double& value) const {
    if (!exact_digits) return false;
    if (mantissa == 0) {
      value = 0.0;
      return true;
    }
    if (exponent < -22 || exponent > 22) return false;
    const double m = static_cast<double>(mantissa);
    value = exponent < 0 ? m / kPowers[-exponent] : m * kPowers[exponent];
    return true;
  }
};

// Correctly rounded conversion of a checked real text whose exponent, if
// any, starts at exponent_at; infinity when it is too large for 8 bytes.
double convert_long_decimal(std::string_view text, std::size_t exponent_at) {
  // Rewritten in the one form the library takes: no plus sign, and a D or a
  // bare signed exponent turned into e.
  char normal[kMaxValueText + 2];
  std::size_t length = 0;
  for (std::size_t at = text[0] == '+' ? 1 : 0; at < exponent_at; ++at) normal[length++] = text[at];
  if (exponent_at < text.size()) {
    normal[length++] = 'e';
    std::size_t at = exponent_at;
    if (!is_sign(text[at])) ++at;
    for (; at < text.size(); ++at) normal[length++] = text[at];
  }
  double value = 0.0;
  const auto converted = std::from_chars(normal, normal + length, value);
  if (converted.ec != std::errc() || converted.ptr != normal + length) {
    // Out of range, where the fast library conversion leaves the value
    // alone: the C conversion tells a number too large (infinity) from one
    // too small (zero or subnormal).
    normal[length] = '\0';
    value = std::strtod(normal, nullptr);
  }
  return value;
}

}  // namespace

const ErrorEntry* convert_integer(std::string_view text, std::int32_t& result) {
  if (text == "-2147483648") {
    result = INT32_MIN;
    return nullptr;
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
  return nullptr;
}

namespace {

// The digits and point that start eight bytes, read from one 8-byte word:
// what the byte-by-byte scan in scan_plain_real finds, for the common case
// where that scan ends inside the word. Gives false, finding nothing, when
// it would not.
bool scan_short_plain(const unsigned char* bytes, std::size_t& taken, std::uint64_t& mantissa,
                      int& digits, int& fraction_digits) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  const std::uint64_t value = word ^ (kEveryByte * '0');  // a digit's byte holds its value
  // The top bit of each byte whose value is not below 10: no carry crosses
  // a byte.
  const std::uint64_t other =
      (((value & (kEveryByte * 0x7F)) + kEveryByte * 0x76) | value) & (kEveryByte * 0x80);
  if (other == 0) return false;
  const int first = std::countr_zero(other) / 8;
  const int point = static_cast<int>((word >> (8 * first) & 0xFF) == '.');
  int end = first;
  if (point != 0) {
    // A point goes on to the next byte that is not a digit, a second point
    // among them.
    const std::uint64_t rest = other & (other - 1);
    if (rest == 0) return false;
    end = std::countr_zero(rest) / 8;
  }
  taken = static_cast<std::size_t>(end);
  digits = end - point;
  fraction_digits = point != 0 ? end - first - 1 : 0;
  if (digits == 0) return true;
  // The digits side by side without the point, first digit in byte 0, then
  // moved up so that the bytes below them are leading zeros.
  const auto below = [](int count) { return (std::uint64_t{1} << (8 * count)) - 1; };
  std::uint64_t packed = (value & below(first)) | (value >> 8 & below(digits) & ~below(first));
  packed <<= 8 * (8 - digits);
  // Pairs of digits, then groups of four, then all eight.
  packed = (packed * (10 * 256 + 1)) >> 8 & 0x00FF00FF00FF00FFu;
  packed = (packed * (100 * 65536 + 1)) >> 16 & 0x0000FFFF0000FFFFu;
  mantissa = (packed * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
  return true;
}

}  // namespace

std::size_t scan_plain_real(const unsigned char* bytes, std::size_t length, float& result) {
  constexpr int kMostDigits = 15;  // below 2^53 whatever they are
  const bool negative = length > 0 && bytes[0] == '-';
  const std::size_t sign = negative ? 1 : 0;
  std::size_t at = sign;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fraction_digits = 0;
  std::size_t taken = 0;
  if (length - at >= 8 && scan_short_plain(bytes + at, taken, mantissa, digits, fraction_digits)) {
    at += taken;
  } else {
    bool point_seen = false;
    for (; at < length; ++at) {
      const unsigned digit = static_cast<unsigned>(bytes[at]) - '0';
      if (digit < 10) {
        mantissa = mantissa * 10 + digit;
        ++digits;
        fraction_digits += point_seen;
      } else if (bytes[at] == '.' && !point_seen) {
        point_seen = true;
      } else {
        break;
      }
    }
  }
  if (digits == 0 || digits > kMostDigits) return 0;
  // An exact mantissa over an exact power of ten: one correctly rounded
  // division, as convert_real's own exact case.
  const double value = static_cast<double>(mantissa) / kPowers[fraction_digits];
  result = static_cast<float>(negative ? -value : value);
  return at;
}

const ErrorEntry* convert_real(std::string_view text, float& result) {
  std::size_t at = 0;
  const std::size_t size = text.size();
  if (size > kMaxValueText) return kNotAReal;
  const bool negative = size > 0 && text[0] == '-';
  if (size > 0 && is_sign(text[0])) at = 1;

  ShortDecimal decimal;
  bool point_seen = false;
  std::size_t exponent_at = size;
  for (; at < size; ++at) {
    const char c = text[at];
    if (is_digit(c)) {
      decimal.add_digit(c - '0', point_seen);
    } else if (c == '.' && !point_seen) {
      point_seen = true;
    } else {
      break;
    }
  }
  if (decimal.digits == 0) return kNotAReal;

  if (at < size) {
    exponent_at = at;
    const char c = text[at];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
      ++at;
    } else if (!is_sign(c)) {
      return kNotAReal;
    }
    bool exponent_negative = false;
    if (at < size && is_sign(text[at])) exponent_negative = text[at++] == '-';
    if (at == size) return kNotAReal;
    std::int64_t exponent = 0;
    for (; at < size; ++at) {
      if (!is_digit(text[at])) return kNotAReal;
      exponent = std::min<std::int64_t>(exponent * 10 + (text[at] - '0'), kExponentCap);
    }
    decimal.exponent += exponent_negative ? -exponent : exponent;
  }

  double value = 0.0;
  if (decimal.exact(value)) {
    if (negative) value = -value;
  } else {
    value = convert_long_decimal(text, exponent_at);
    if (std::isinf(value)) return kTooLargeFor8;
  }
  if (std::fabs(value) > static_cast<double>(FLT_MAX)) return kTooLargeFor4;
  result = static_cast<float>(value);
  return nullptr;
}

}  // namespace pavnet
