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

// Writes the text and CR LF on standard output, then ends with status 0.
[[noreturn]] void stop_with_message(const char* text, int length);

// Closes every connected unit, then ends the process with the status.
[[noreturn]] void exit_engine(int status);

// The end that follows a run-time error report: the close-down with status
// 1, or, when the close-down itself failed, the end it was already heading for.
[[noreturn]] void end_after_report();

// Clears the close-down state, for a new run in the same process.
void reset_program_end();

}  // namespace pavnet
