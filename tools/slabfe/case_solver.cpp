/*
 * Validates one case and carries it from inputs to responses. The requested load transfers become
 * joint stiffnesses through the shared calibration, the four-slab problem is solved with them, and
 * the peaks are extracted.
 */
#include "case_solver.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "number_text.hpp"

namespace slabfe {

namespace {

// The negated test also refuses NaN. The text in why follows the upper limit directly, so it
// brings its own leading space.
void check_range(const char* name, double value, double lo, double hi, const char* why) {
  if (!(value >= lo && value <= hi)) {
    throw std::invalid_argument(std::string(name) + " must be between " + readable_number(lo) +
                                " and " + readable_number(hi) + why + ", got " +
                                readable_number(value));
  }
}

}  // namespace

void check_case(const CaseInput& in) {
  check_range("x", in.x, 0.0, kXLimit, " in. (the gear stays on the loaded slab)");
  check_range("y", in.y, 0.0, kYLimit, " in. (the gear stays on the loaded slab)");
  if (!(in.k > 0.0 && std::isfinite(in.k))) throw std::invalid_argument("k must be positive");
  if (!(in.thickness > 0.0 && std::isfinite(in.thickness))) {
    throw std::invalid_argument("the thickness must be positive");
  }
  check_range("LTE-x", in.lte_x, 0.0, LteCalibration::kMaxLte, " %");
  check_range("LTE-y", in.lte_y, 0.0, LteCalibration::kMaxLte, " %");
  // Computed only after k and thickness are known to be positive and finite, since l depends on
  // both.
  double l = concrete(in.k, in.thickness).radius_of_relative_stiffness();
  check_range("the radius of relative stiffness from k and thickness", l,
              LteCalibration::kMinRadius, LteCalibration::kMaxRadius, " in.");
}

CaseResult solve_case(const CaseInput& input, LteCalibration& calibration, const MeshOptions& mesh,
                      PlateSolution* field) {
  check_case(input);
  PlateMaterial m = concrete(input.k, input.thickness);
  CaseResult r;
  r.radius = m.radius_of_relative_stiffness();
  r.agg_x = calibration.joint_stiffness(Direction::x, input.lte_x, m);
  r.agg_y = calibration.joint_stiffness(Direction::y, input.lte_y, m);
  PlateSolution solution = solve_plate(four_slab_problem(input, r.agg_x, r.agg_y, mesh));
  r.responses = extract_responses(solution, input.thickness);
  // Moved only after the responses have been read from it; without a field the solution is dropped
  // here.
  if (field) *field = std::move(solution);
  return r;
}

}  // namespace slabfe
