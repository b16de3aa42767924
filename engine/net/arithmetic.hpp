#pragma once

#include <cmath>

namespace pavnet {

// Reports an 8-byte result that does not fit where it is stored.
[[noreturn]] void report_store_fault(double value);

// Every stored engine result passes through here: rounded to 4 bytes, and a
// result beyond the 4-byte range ends the run as an overflow.
inline float store_real(double value) {
  const float stored = static_cast<float>(value);
  if (!std::isfinite(stored)) [[unlikely]]
    report_store_fault(value);
  return stored;
}

// Reports a division by zero, or 0 / 0 as an invalid operation.
[[noreturn]] void report_zero_divisor(double numerator);

// A stored quotient whose divisor may be zero.
inline float store_quotient(double numerator, double divisor) {
  if (divisor == 0.0) [[unlikely]]
    report_zero_divisor(numerator);
  return store_real(numerator / divisor);
}

}  // namespace pavnet
