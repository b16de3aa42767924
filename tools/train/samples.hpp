// Finite-element cases as the slab model writes them: a CSV whose header
// starts with case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection (further
// columns ignored), rows in any order.
#pragma once

#include "network.hpp"

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace pavtrain {

struct Sample {
  long case_id = 0;
  // Inputs as PAVNET would read them from a query file.
  std::array<float, kInputCount> input{};
  std::array<double, kOutputCount> response{};
};

// Rows sorted by case; throws std::invalid_argument naming the line of the
// first malformed row, a missing column, a row with another number of
// columns than the header, a last line without its line end (cut off while
// written), a repeated case, or a response that is not positive (the
// training weights residuals by 1 / response).
std::vector<Sample> parse_samples(std::string_view csv);
std::vector<Sample> read_samples(const std::filesystem::path& path);

}  // namespace pavtrain
