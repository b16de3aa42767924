#pragma once

namespace pavnet {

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
