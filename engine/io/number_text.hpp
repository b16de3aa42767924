#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/error_catalogue.hpp"

namespace pavnet {

// The longest value text the reader keeps; longer values are refused as
// malformed, never cut short.
inline constexpr std::size_t kMaxValueText = 519;

// Conversions of a plain value text. Each returns null and sets the result,
// or returns the catalogue's entry for the first fault and leaves the result
// alone.
const ErrorEntry* convert_integer(std::string_view text, std::int32_t& result);
const ErrorEntry* convert_real(std::string_view text, float& result);

// The start of bytes read as a real written in plain decimals: an optional
// minus and at most 15 digits with at most one point, nothing else. Returns
// how many bytes it took and sets the result as convert_real would for those
// bytes alone; returns 0, leaving the result alone, when they do not start
// that way.
std::size_t scan_plain_real(const unsigned char* bytes, std::size_t length, float& result);

}  // namespace pavnet
