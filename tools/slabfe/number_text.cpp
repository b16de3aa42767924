/*
 * Turns doubles into text that does not depend on the locale, through to_chars without a
 * precision, which gives the shortest digits that read back exactly.
 */
#include "number_text.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

namespace slabfe {

std::string format_number(double value) {
  // Fixed notation writes out every zero, so 1e300 takes 301 characters.
  std::array<char, 400> buffer;
  auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) throw std::runtime_error("number too long to write");
  return std::string(buffer.data(), end);
}

std::string readable_number(double value) {
  // Enough here, since the exponent form keeps huge and tiny values short.
  std::array<char, 64> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::general);
  if (ec != std::errc()) throw std::runtime_error("number too long to write");
  return std::string(buffer.data(), end);
}

}  // namespace slabfe
