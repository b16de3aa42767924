#pragma once

#include <cmath>

namespace pavnet {

// Reports an 8-byte result that does not fit where it is stored.
[[noreturn]] void report_store_fault(double value);

// Every stored engine result passes through here: rounded to 4 bytes, and a
// result beyond the 4-byte range ends the run as an overflow.
inline float store_real(double value) {
  const float stored = static_cast<float>(value);
  if (!std::isfinite(stored)) [[unlikely]] report_store_fault(value);
  return stored;
}

// A division whose divisor may be zero: 0 / 0 is an invalid operation, any
// other / 0 a division by zero.
float store_quotient(double numerator, double divisor);

}  // namespace pavnet
