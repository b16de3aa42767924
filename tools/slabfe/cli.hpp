#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace slabfe {

// Exit statuses: 0 done, 1 the work failed, 2 bad arguments.
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusUsage = 2;

// The slabfe program without its process: arguments after the program name.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace slabfe
