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

inline constexpr int kInputCount = 6;

// Where a design's cases lie: per input (x, y, k, thickness, LTE-x, LTE-y) a
// part of the input box, and optionally only the outer `corner_band` of it
// at either end of every input (0: the whole part), which puts the cases
// near the corners of that part. Targeted data sets are designs over such
// parts: near a joint, thin slabs on soft ground, low LTEs, the corners.
struct DesignRegion {
  double lo[kInputCount], hi[kInputCount];
  double corner_band = 0;
};
// The whole input box.
DesignRegion input_box();

// A Latin hypercube of n cases over the region followed by the presets.
// The same (n, seed, region) always gives the same cases, on every platform.
std::vector<CaseInput> sample_design(int n, std::uint64_t seed,
                                     const DesignRegion& region = input_box());

}  // namespace slabfe
