#pragma once

#include "assembly.hpp"
#include "calibration.hpp"

namespace slabfe {

struct CaseResult {
  Responses responses;
  double radius = 0.0;              // l, in.
  double agg_x = 0.0, agg_y = 0.0;  // joint stiffness, psi
};

// Throws std::invalid_argument naming the first input that the model cannot
// take: the gear off the loaded slab, a non-positive k or thickness, an LTE
// or a radius of relative stiffness beyond the calibration.
void check_case(const CaseInput& input);

// Keeps the nodal solution in `field` when one is given.
CaseResult solve_case(const CaseInput& input, LteCalibration& calibration, const MeshOptions& mesh,
                      PlateSolution* field = nullptr);

}  // namespace slabfe
