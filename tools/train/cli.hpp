// The trainer's command line, apart from main so that tests can run it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pavtrain {

// Bad arguments or bad data: found before any work, status 2.
inline constexpr int kStatusUsage = 2;
// A failure while working (a file that cannot be written, no thread): status 1.
inline constexpr int kStatusFailed = 1;

// args without the program name: "fit ..." or "predict ...".
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pavtrain
