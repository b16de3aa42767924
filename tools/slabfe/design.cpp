/*
 * Builds reproducible lists of cases: a Latin hypercube over a region, then the presets.
 * sample_design draws numbers in the unit interval from a generator seeded by the caller and maps
 * them into the region afterwards. The order of the draws is part of the result, so reordering the
 * loops changes the cases a seed gives.
 */
#include "design.hpp"

#include <array>
#include <stdexcept>

namespace slabfe {

const char* const kPresetNames[kPresetCount] = {"Edge", "Center", "Corner"};

CaseInput preset_case(int preset) {
  // Rows follow kPresetNames, and preset must be from 0 to kPresetCount - 1.
  static constexpr double kPositions[kPresetCount][2] = {{0, 115}, {85, 115}, {0, 0}};
  return CaseInput{kPositions[preset][0], kPositions[preset][1], kTypicalK,
                   kTypicalThickness,     kTypicalLte,           kTypicalLte};
}

namespace {

// SplitMix64: a generator defined bit for bit, so designs are reproducible
// whatever the standard library.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, which a double holds exactly, so rounding can never produce 1.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }  // [0, 1)
  std::uint64_t below(std::uint64_t n) {                                   // unbiased, [0, n)
    // Draws at or above the largest usable multiple of n are repeated, since they would favour
    // small remainders. n must not be 0.
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    for (;;) {
      std::uint64_t r = next();
      if (r < limit) return r % n;
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace

DesignRegion input_box() {
  return DesignRegion{{kXMin, kYMin, kKMin, kThicknessMin, kLteMin, kLteMin},
                      {kXMax, kYMax, kKMax, kThicknessMax, kLteMax, kLteMax}};
}

std::vector<CaseInput> sample_design(int n, std::uint64_t seed, const DesignRegion& region) {
  if (n < 0) throw std::invalid_argument("negative case count");
  constexpr int kDims = kInputCount;
  SplitMix64 rng(seed);
  std::vector<std::array<double, kDims>> unit(n);
  for (int d = 0; d < kDims; ++d) {
    std::vector<int> stratum(n);
    for (int i = 0; i < n; ++i) stratum[i] = i;
    // A Fisher-Yates shuffle, separate for each input, so every input uses each stratum exactly
    // once.
    for (int i = n - 1; i > 0; --i) std::swap(stratum[i], stratum[rng.below(i + 1)]);
    // With n 4, stratum 2 and a draw of 0.5 this gives 0.625, inside [0.5, 0.75).
    for (int i = 0; i < n; ++i) unit[i][d] = (stratum[i] + rng.unit()) / n;
  }
  std::vector<CaseInput> cases;
  for (const auto& u : unit) {
    std::array<double, kDims> v;
    for (int d = 0; d < kDims; ++d) {
      // For a range of 0 to 100 and a band of 0.1, u 0.25 gives 5 and u 0.75 gives 95.
      double w = region.hi[d] - region.lo[d], f = region.corner_band;
      // The lower half of the unit interval goes to the band at the low end,
      // the upper half to the band at the high end.
      v[d] = f == 0       ? region.lo[d] + u[d] * w
             : u[d] < 0.5 ? region.lo[d] + 2 * u[d] * f * w
                          : region.hi[d] - 2 * (1 - u[d]) * f * w;
    }
    cases.push_back(CaseInput{v[0], v[1], v[2], v[3], v[4], v[5]});
  }
  for (int p = 0; p < kPresetCount; ++p) cases.push_back(preset_case(p));
  return cases;
}

}  // namespace slabfe
