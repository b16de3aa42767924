#include "net/arithmetic.hpp"

#include "io/error_report.hpp"

namespace pavnet {
namespace {

[[noreturn]] void report_math(int number, const char* message) {
  report_run_time_error(number, ErrorContext::ErrMath, "", message);
}

}  // namespace

void report_store_fault(double value) {
  if (std::isnan(value)) report_math(6101, "floating-point error: invalid");
  report_math(6104, "floating-point error: overflow");
}

void report_zero_divisor(double numerator) {
  if (numerator == 0.0) report_math(6101, "floating-point error: invalid");
  report_math(6103, "floating-point error: divide by zero");
}

}  // namespace pavnet
