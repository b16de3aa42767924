#pragma once

#include <string_view>

#include "io/error_catalogue.hpp"

namespace pavnet {

enum class ErrorContext { ErrOpen, ErrRead, ErrWrite, ErrClose, ErrMath, ErrGeneral };

// Writes the run-time error report to standard error and ends the engine with
// status 1; a report raised during the close-down ends it with the status the
// close-down already had.
[[noreturn]] void report_run_time_error(int number, ErrorContext context, std::string_view name,
                                        std::string_view message);

[[noreturn]] inline void report_run_time_error(const ErrorEntry& error, ErrorContext context,
                                               std::string_view name) {
  report_run_time_error(error.number, context, name, error.message);
}

}  // namespace pavnet
