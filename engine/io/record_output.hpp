#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "io/text_unit.hpp"

namespace pavnet {

inline constexpr int kFieldWidth = 8;

// The 8-character fixed-point field of a result record: three decimals,
// rounded half away from zero, no leading zero, asterisks when too wide.
std::array<char, kFieldWidth> format_fixed(float value);

// Appends one 12-byte result record; the first record of a run empties the file.
void write_fixed_record(TextUnit& unit, float value);

// Writes out the unit's buffered bytes and closes its file.
void close_unit(TextUnit& unit);

}  // namespace pavnet
