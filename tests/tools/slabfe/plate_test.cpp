/*
 * Tests three layers that build on each other: the placing of mesh lines along an axis, the
 * closed-form slab figures, and the finite element solution of a single slab. The closed forms are
 * first checked against worked numbers, and then serve as the reference for the finite element
 * results, so a failure in the first check puts the second in doubt. A last test has the solver
 * refuse a slab whose edge is not a grid line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "mesh.hpp"
#include "validation.hpp"

namespace slabfe {
namespace {

TEST(GradeAxis, KeepsRequiredLinesAndGradesAwayFromTheLoad) {
  AxisGrading g;
  g.lo = -300;
  g.hi = 300;
  g.fixed = {0.0};
  g.preferred = {0.5, 20.0, 36.3, 140.0};  // 0.5 crowds the joint at 0
  g.fine_lo = -12;
  g.fine_hi = 152;
  g.fine_size = 3.0;
  g.coarse_size = 24.0;
  g.growth = 0.3;
  std::vector<double> lines = grade_axis(g);
  auto has = [&](double x) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](double l) { return std::abs(l - x) < 1e-12; });
  };
  for (double x : {-300.0, 0.0, 300.0, 20.0, 36.3, 140.0}) EXPECT_TRUE(has(x)) << x;
  EXPECT_FALSE(has(0.5));
  double largest = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    double step = lines[i + 1] - lines[i];
    ASSERT_GT(step, 0.0);
    largest = std::max(largest, step);
    // Only a step wholly inside the fine zone is held to the fine size, since one that crosses its
    // border may already have grown. The 1e-9 allows for rounding.
    if (lines[i] >= g.fine_lo && lines[i + 1] <= g.fine_hi) {
      EXPECT_LE(step, 3.0 + 1e-9);
    }
    EXPECT_LE(step, 24.0 + 1e-9);
  }
  EXPECT_GT(largest, 12.0);  // graded, not uniform
}

TEST(ClosedForms, GiveTheWorkedValues) {
  PlateMaterial m = concrete(300, 15);
  EXPECT_NEAR(m.radius_of_relative_stiffness(), 44.26, 0.005);
  const struct {
    LoadPosition position;
    double stress, deflection;
  } cases[] = {{LoadPosition::interior, 276.9, 0.01045},
               {LoadPosition::edge, 528.1, 0.0309},
               {LoadPosition::corner, 359.8, 0.0826}};
  for (const auto& c : cases) {
    ClosedForm cf = closed_form(c.position, m, kCheckLoad, kCheckRadius);
    // The tolerances are half a unit of the last digit given for the stress and for most
    // deflections, so the worked values hold as rounded.
    EXPECT_NEAR(cf.stress, c.stress, 0.05);
    EXPECT_NEAR(cf.deflection, c.deflection, 0.00005);
  }
}

// A large single slab at the production mesh against the closed forms, at
// two opposite ends of the input box: thin on soft ground and thick on stiff.
struct ClosedFormCase {
  double h, k;
  LoadPosition position;
  double tolerance;
};

class LargeSlab : public testing::TestWithParam<ClosedFormCase> {};

TEST_P(LargeSlab, MatchesTheClosedForm) {
  const ClosedFormCase& c = GetParam();
  PlateMaterial m = concrete(c.k, c.h);
  ClosedForm cf = closed_form(c.position, m, kCheckLoad, kCheckRadius);
  ClosedForm fe = single_slab(c.position, m, kCheckLoad, kCheckRadius, 10.0, MeshOptions{}).figures;
  EXPECT_NEAR(fe.stress / cf.stress, 1.0, c.tolerance);
  EXPECT_NEAR(fe.deflection / cf.deflection, 1.0, c.tolerance);
}

// Test names may hold only letters, digits and underscores, and must differ within the suite.
// Whole-number h and k print without a point, giving h12k50interior; a value such as 12.5 would
// break the name. The array is indexed by the enum's value, so both must keep the same order.
std::string case_name(const testing::TestParamInfo<ClosedFormCase>& info) {
  static const char* const kNames[] = {"interior", "edge", "corner"};
  std::ostringstream name;
  name << "h" << info.param.h << "k" << info.param.k
       << kNames[static_cast<int>(info.param.position)];
  return name.str();
}

INSTANTIATE_TEST_SUITE_P(BoxEnds, LargeSlab,
                         testing::Values(ClosedFormCase{12, 50, LoadPosition::interior, 0.02},
                                         ClosedFormCase{12, 50, LoadPosition::edge, 0.02},
                                         ClosedFormCase{12, 50, LoadPosition::corner, 0.06},
                                         ClosedFormCase{24, 500, LoadPosition::interior, 0.02},
                                         ClosedFormCase{24, 500, LoadPosition::edge, 0.02},
                                         ClosedFormCase{24, 500, LoadPosition::corner, 0.06}),
                         case_name);

TEST(SolvePlate, RejectsSlabsOffTheGrid) {
  PlateProblem p;
  p.material = concrete(300, 15);
  p.xs = {0, 10, 20};
  p.ys = {0, 10, 20};
  p.slabs = {{0, 15, 0, 20}};
  EXPECT_THROW(solve_plate(p), std::invalid_argument);
}

}  // namespace
}  // namespace slabfe
