/*
 * Checks the plate model from its parts up to the trends it should show: the gear's footprint and
 * total load, the LTE a joint stiffness gives and the calibration that inverts it, a symmetric
 * case, and how peak stress and deflection respond to the inputs. The comparisons between solved
 * cases go through solve_at, which sets joint stiffness directly, so they do not depend on the
 * calibration. Case inputs are listed as x, y, k, thickness, LTE-x, LTE-y. The tests share
 * constants but no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "case_solver.hpp"
#include "parallel.hpp"

namespace slabfe {
namespace {

// Twice the production element sizes: the behaviours below do not need more.
const MeshOptions kCoarse{2.0};
// The calibration is consistent at any mesh; the coarsest keeps it quick.
const MeshOptions kCoarsest{4.0};

// Non-dimensional joint stiffnesses giving LTEs of about 25, 50 and 90 %.
constexpr double kF25 = 0.4, kF50 = 1.39, kF90 = 21;

// The four slabs with joints of non-dimensional stiffness AGG / (k l) =
// f_x and f_y (the LTE inputs are not used).
Responses solve_at(const CaseInput& in, double f_x, double f_y) {
  // Scaling by k l keeps f_x and f_y non-dimensional: the same f stands for the same relative
  // joint stiffness when a test changes k or the thickness.
  PlateMaterial m = concrete(in.k, in.thickness);
  double kl = in.k * m.radius_of_relative_stiffness();
  return extract_responses(solve_plate(four_slab_problem(in, f_x * kl, f_y * kl, kCoarse)),
                           in.thickness);
}

TEST(Gear, FootprintFollowsFromTheInputs) {
  const double x = 10, y = 20;
  std::vector<LoadPatch> tires = gear_patches(x, y);
  ASSERT_EQ(tires.size(), 6u);
  // The bounds start far outside any tire coordinate, so the first patch replaces all four.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9, load = 0;
  for (const LoadPatch& t : tires) {
    EXPECT_NEAR(t.x1 - t.x0, 16.29, 1e-12);
    EXPECT_NEAR(t.y1 - t.y0, 13.75, 1e-12);
    x0 = std::min(x0, t.x0), x1 = std::max(x1, t.x1), y0 = std::min(y0, t.y0),
    y1 = std::max(y1, t.y1);
    // Pressure times area, summed over the patches. One patch covers 16.29 x 13.75 = 223.99 sq
    // in., so an even share of 52000 lb is about 232.2 psi.
    load += t.pressure * (t.x1 - t.x0) * (t.y1 - t.y0);
  }
  // The outer tire edges sit at the input distances; the centre where the
  // engine's transform puts it.
  EXPECT_DOUBLE_EQ(x0, x);
  EXPECT_DOUBLE_EQ(y0, y);
  // With x = 10 the centre is at 75.145, which puts the far tire edge at 140.29.
  EXPECT_NEAR((x0 + x1) / 2, x + 65.145, 1e-9);
  EXPECT_NEAR((y0 + y1) / 2, y + 34.375, 1e-9);
  EXPECT_NEAR(load, 6 * 52000.0, 1e-6);
}

TEST(Joint, StiffJointTransfersAlmostAllNoJointNothing) {
  PlateMaterial m = concrete(300, 15);
  double kl = m.subgrade * m.radius_of_relative_stiffness();
  for (Direction normal : {Direction::x, Direction::y}) {
    // One LTE comes back for each stiffness, in the order given and as a fraction, not a
    // percentage.
    std::vector<double> lte = reference_lte(normal, m, {0.0, 1e5 * kl}, kCoarse);
    EXPECT_EQ(lte[0], 0.0);
    EXPECT_GT(lte[1], 0.995);
  }
}

TEST(Joint, CalibratedStiffnessGivesTheRequestedLte) {
  // The table and the check below must use the same mesh, or the difference between meshes would
  // count as calibration error.
  LteCalibration calibration(kCoarsest, core_count());
  // Radii between the table's columns, one per joint direction.
  const struct {
    double h, k;
    Direction normal;
  } cases[] = {{13, 420, Direction::x}, {22, 70, Direction::y}};
  for (const auto& c : cases) {
    PlateMaterial m = concrete(c.k, c.h);
    std::vector<double> targets = {25.0, 60.0, 90.0}, aggs;
    for (double target : targets) aggs.push_back(calibration.joint_stiffness(c.normal, target, m));
    std::vector<double> measured = reference_lte(c.normal, m, aggs, kCoarsest);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      // Targets are in percent and measured values are fractions, hence the factor 100. The
      // tolerance is one percentage point: a target of 60 accepts 0.59 to 0.61.
      EXPECT_NEAR(100 * measured[i], targets[i], 1.0) << "h " << c.h << " k " << c.k;
    }
  }
  PlateMaterial typical = concrete(300, 15);
  EXPECT_EQ(calibration.joint_stiffness(Direction::x, 0.0, typical), 0.0);
  EXPECT_THROW(calibration.joint_stiffness(Direction::x, 99.5, typical), std::invalid_argument);
}

// Gear centred on the loaded slab with free joints: a field symmetric about
// both centre lines, and the other slabs untouched.
TEST(FourSlabs, CentredGearOnFreeSlabsGivesSymmetricField) {
  // The offsets are the gear's half extents, so the gear starts at x = 84.855 and y = 115.625 and
  // its centre falls on (150, 150), the middle of the 300 in. slab.
  CaseInput in{150 - 65.145, 150 - 34.375, 200, 14, 0, 0};
  PlateSolution s = solve_plate(four_slab_problem(in, 0.0, 0.0, kCoarse));
  const SlabField& f = s.slabs[kLoadedSlab];
  double peak = *std::max_element(f.w.begin(), f.w.end());
  for (std::size_t j = 0; j < f.ys.size(); j += 3) {
    for (std::size_t i = 0; i < f.xs.size(); i += 3) {
      int q = f.index(static_cast<int>(i), static_cast<int>(j));
      double x = f.xs[i], y = f.ys[j];
      // Mirroring in one centre line at a time tests each symmetry alone; 300 - x is the mirror
      // image of x. The tolerance scales with the peak deflection, since w itself can be close to
      // zero at some nodes.
      EXPECT_NEAR(nearest_node_value(f, f.w, 300 - x, y), f.w[q], 1e-9 * peak);
      EXPECT_NEAR(nearest_node_value(f, f.w, x, 300 - y), f.w[q], 1e-9 * peak);
      EXPECT_NEAR(nearest_node_value(f, f.mx, 300 - x, 300 - y), f.mx[q],
                  1e-6 * std::abs(f.mx[0]) + 1e-6);
    }
  }
  for (int slab : {kAcrossXSlab, kAcrossYSlab, kDiagonalSlab}) {
    // Exact zero is expected: with both joint stiffnesses 0 there is no path for load to reach
    // these slabs.
    for (double w : s.slabs[slab].w) ASSERT_EQ(w, 0.0);
  }
}

TEST(FourSlabs, LtesDoNotMatterFarFromTheJoints) {
  // The gear stands at its largest allowed x and y, away from both joints, so going from kF25 to
  // kF90 may change each response by no more than 0.5 %.
  const CaseInput far{kXLimit, kYLimit, 500, 12, 0, 0};
  Responses low = solve_at(far, kF25, kF25);
  Responses high = solve_at(far, kF90, kF90);
  EXPECT_NEAR(high.sigma_x.value / low.sigma_x.value, 1.0, 0.005);
  EXPECT_NEAR(high.sigma_y.value / low.sigma_y.value, 1.0, 0.005);
  EXPECT_NEAR(high.deflection.value / low.deflection.value, 1.0, 0.005);
}

// The physical trends, from the preset "Edge" with joints of LTE about 50 %.
const CaseInput kEdge{0, 115, 300, 15, 0, 0};

TEST(Trends, StressParallelToTheLoadedJointGoverns) {
  // At x = 0 the gear touches the joint that runs along y, so sigma_y is the stress parallel to
  // it. The second case has y = 0 and the roles swap.
  Responses against_x = solve_at(kEdge, kF50, kF50);
  EXPECT_GT(against_x.sigma_y.value, against_x.sigma_x.value);
  Responses against_y = solve_at({85, 0, 300, 15, 0, 0}, kF50, kF50);
  EXPECT_GT(against_y.sigma_x.value, against_y.sigma_y.value);
}

TEST(Trends, StiffnerGroundAndThickerSlabsLowerStressAndDeflection) {
  auto with = [](double k, double h) {
    CaseInput c = kEdge;
    c.k = k;
    c.thickness = h;
    return solve_at(c, kF50, kF50);
  };
  Responses soft = with(100, 15), stiff = with(450, 15);
  EXPECT_GT(soft.sigma_y.value, stiff.sigma_y.value);
  EXPECT_GT(soft.deflection.value, stiff.deflection.value);
  Responses thin = with(300, 12), thick = with(300, 24);
  EXPECT_GT(thin.deflection.value, thick.deflection.value);
  // At a fixed moment, doubling the thickness would cut bending stress by 4. The thicker slab is
  // also stiffer and draws more moment, so the expected ratio is well below that.
  double fall = thin.sigma_y.value / thick.sigma_y.value;
  EXPECT_GT(fall, 1.9);
  EXPECT_LT(fall, 2.7);
}

TEST(Trends, HigherLteLowersEdgeStressAndDeflection) {
  // Just the joint beside the gear changes; the y joint stays at kF50, so the whole effect comes
  // from the x joint.
  Responses loose = solve_at(kEdge, kF25, kF50), tight = solve_at(kEdge, kF90, kF50);
  double stress_cut = 1 - tight.sigma_y.value / loose.sigma_y.value;
  double deflection_cut = 1 - tight.deflection.value / loose.deflection.value;
  EXPECT_GT(stress_cut, 0.1);
  EXPECT_LT(stress_cut, 0.4);
  EXPECT_GT(deflection_cut, 0.2);
  EXPECT_LT(deflection_cut, 0.5);
}

TEST(Case, RejectsInputsTheModelCannotTake) {
  const struct {
    CaseInput input;
    const char* names;
  } cases[] = {{{-1, 0, 300, 15, 50, 50}, "x must"}, {{0, kYLimit + 1, 300, 15, 50, 50}, "y must"},
               {{0, 0, 0, 15, 50, 50}, "k must"},    {{0, 0, 300, -2, 50, 50}, "thickness"},
               {{0, 0, 300, 15, 50, 98}, "LTE-y"},   {{0, 0, 5000, 6, 50, 50}, "radius"}};
  // Each row breaks one rule, and the message must name it. In the last row k and thickness are
  // both positive, but stiff ground under a thin slab gives a radius of relative stiffness that is
  // refused.
  for (const auto& c : cases) {
    try {
      check_case(c.input);
      // Reached when check_case accepts the input, which would otherwise pass unnoticed because
      // the catch block holds the other check.
      ADD_FAILURE() << c.names;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace slabfe
