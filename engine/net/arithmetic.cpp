/*
 * Sorts failed arithmetic into invalid operation, overflow or division by zero, and ends the run.
 */
#include "net/arithmetic.hpp"

#include "io/error_report.hpp"

namespace pavnet {
namespace {

[[noreturn]] void report_math(const ErrorEntry& error) {
  report_run_time_error(error, ErrorContext::ErrMath, "");
}

}  // namespace

void report_store_fault(double value) {
  // NaN also fails the caller's finite check; otherwise the value, say 1e39, exceeds the float
  // range.
  if (std::isnan(value)) report_math(errors::kInvalidOperation);
  report_math(errors::kOverflow);
}

void report_zero_divisor(double numerator) {
  if (numerator == 0.0) report_math(errors::kInvalidOperation);
  report_math(errors::kDivideByZero);
}

}  // namespace pavnet
