#pragma once

#include <cstdint>
#include <vector>

#include "assembly.hpp"

namespace slabfe {

// The presets "Edge", "Center" and "Corner" at the typical k, thickness and
// LTEs; a data set of n design cases holds them as cases n, n + 1, n + 2.
inline constexpr int kPresetCount = 3;
extern const char* const kPresetNames[kPresetCount];
CaseInput preset_case(int preset);

// A Latin hypercube of n cases over the input box followed by the presets.
// The same (n, seed) always gives the same cases, on every platform.
std::vector<CaseInput> sample_design(int n, std::uint64_t seed);

}  // namespace slabfe
