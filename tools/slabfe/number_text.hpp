#pragma once

#include <string>

namespace slabfe {

// Shortest decimal text that reads back as the same double, never in
// exponent form.
std::string format_number(double value);

// Shortest decimal text that reads back as the same double, in exponent form
// when that is shorter (1e+300, not three hundred digits): for messages.
std::string readable_number(double value);

}  // namespace slabfe
