#pragma once

#include <string>

namespace slabfe {

// Shortest decimal text that reads back as the same double, never in
// exponent form.
std::string format_number(double value);

}  // namespace slabfe
