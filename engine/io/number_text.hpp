#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pavnet {

// The longest value text the reader keeps; longer values are refused as
// malformed, never cut short.
inline constexpr std::size_t kMaxValueText = 519;

// Conversions of a plain value text. Each returns 0 and sets the result, or
// returns the error number of the first fault and leaves the result alone.
int convert_integer(std::string_view text, std::int32_t& result);
int convert_real(std::string_view text, float& result);

}  // namespace pavnet
