/*
 * Turns the gear position, slab properties and joint stiffnesses into a plate problem on four
 * slabs, and reduces the solved fields to the peaks that are reported. The tire footprints come
 * first, because their edges decide where both grid axes are refined; slabs and joints are then
 * laid over those axes. After the solve, one scan over the nodes of every slab picks the largest
 * stresses and deflection with their places. The functions hold no state between calls.
 */
#include "assembly.hpp"

#include <algorithm>

#include "mesh.hpp"

namespace slabfe {

namespace {

// Beyond the loaded zone elements grow by kGrowth per inch up to kCoarseSize;
// the zone reaches kFineMargin past the outermost patch edges.
constexpr double kFineMargin = 12.0;
constexpr double kCoarseSize = 24.0;
constexpr double kGrowth = 0.3;
// Fraction of min(h / 2, l / 5, 8 in.) used under the gear: the full size
// over-reads the peak stresses by 2 to 5 %; 0.4 of it keeps them within 1 %
// of a twice finer mesh.
constexpr double kFineFactor = 0.4;

}  // namespace

// The smallest of the three limits governs. With h = 15 in. and l = 45 in. they are 7.5, 9 and 8,
// so the size is 0.4 * 7.5 = 3 in. at scale 1.
double fine_element_size(const PlateMaterial& material, const MeshOptions& mesh) {
  double l = material.radius_of_relative_stiffness();
  return kFineFactor * mesh.scale * std::min({0.5 * material.thickness, 0.2 * l, 8.0});
}

// patch_edges must not be empty, since its smallest and largest values are dereferenced to place
// the fine zone. Their order does not matter.
std::vector<double> load_graded_axis(double lo, double hi, const std::vector<double>& fixed,
                                     const std::vector<double>& patch_edges,
                                     const PlateMaterial& material, const MeshOptions& mesh) {
  AxisGrading g;
  g.lo = lo;
  g.hi = hi;
  g.fixed = fixed;
  g.preferred = patch_edges;
  auto [low, high] = std::minmax_element(patch_edges.begin(), patch_edges.end());
  g.fine_lo = *low - kFineMargin;
  g.fine_hi = *high + kFineMargin;
  g.fine_size = fine_element_size(material, mesh);
  // Keeps the coarse size from falling below the fine one. With the present constants the fine
  // size is at most 3.2 in. at scale 1, so 24 in. wins.
  g.coarse_size = std::max(g.fine_size, kCoarseSize * mesh.scale);
  g.growth = kGrowth;
  return grade_axis(g);
}

PlateMaterial concrete(double k, double thickness) {
  return PlateMaterial{kElasticModulus, kPoisson, thickness, k};
}

// x and y are the low edges of the first tire; the others are offset from it by whole axle and
// wheel spacings, so the gear extends towards larger x and y.
std::vector<LoadPatch> gear_patches(double x, double y) {
  std::vector<LoadPatch> tires;
  for (int axle = 0; axle < kAxleCount; ++axle) {
    for (int wheel = 0; wheel < kWheelsPerAxle; ++wheel) {
      LoadPatch p;
      p.x0 = x + axle * kTandemSpacing;
      p.x1 = p.x0 + kTireLengthX;
      p.y0 = y + wheel * kDualSpacing;
      p.y1 = p.y0 + kTireWidthY;
      p.pressure = kTirePressure;
      tires.push_back(p);
    }
  }
  return tires;
}

const char* slab_name(int slab) {
  switch (slab) {
    case kLoadedSlab: return "loaded";
    case kAcrossXSlab: return "across the x joint";
    case kAcrossYSlab: return "across the y joint";
    default: return "diagonal";
  }
}

PlateProblem four_slab_problem(const CaseInput& input, double agg_x, double agg_y,
                               const MeshOptions& mesh) {
  PlateProblem p;
  p.material = concrete(input.k, input.thickness);
  p.loads = gear_patches(input.x, input.y);
  std::vector<double> ex, ey;
  for (const LoadPatch& t : p.loads) {
    ex.insert(ex.end(), {t.x0, t.x1});
    ey.insert(ey.end(), {t.y0, t.y1});
  }
  // The fixed line at 0 puts grid nodes exactly on the joints, where the slabs below end.
  p.xs = load_graded_axis(-kSlabSize, kSlabSize, {0.0}, ex, p.material, mesh);
  p.ys = load_graded_axis(-kSlabSize, kSlabSize, {0.0}, ey, p.material, mesh);
  // Order matches SlabIndex.
  p.slabs = {{0, kSlabSize, 0, kSlabSize},
             {-kSlabSize, 0, 0, kSlabSize},
             {0, kSlabSize, -kSlabSize, 0},
             {-kSlabSize, 0, -kSlabSize, 0}};
  // The slab on the negative side of a joint is named first. Both joints normal to x share agg_x,
  // and both normal to y share agg_y.
  p.joints = {{kAcrossXSlab, kLoadedSlab, Direction::x, agg_x},
              {kDiagonalSlab, kAcrossYSlab, Direction::x, agg_x},
              {kAcrossYSlab, kLoadedSlab, Direction::y, agg_y},
              {kDiagonalSlab, kAcrossXSlab, Direction::y, agg_y}};
  return p;
}

Responses extract_responses(const PlateSolution& solution, double thickness) {
  Responses r;
  double to_stress = 6.0 / (thickness * thickness);
  bool first = true;
  auto consider = [](Extreme& e, double value, double x, double y, int slab, bool reset) {
    // The first node replaces the default 0, which would otherwise survive as a false peak where
    // every value is negative. On a tie the earlier node stays.
    if (reset || value > e.value) e = Extreme{value, x, y, slab};
  };
  for (int s = 0; s < static_cast<int>(solution.slabs.size()); ++s) {
    const SlabField& f = solution.slabs[s];
    for (int j = 0; j < static_cast<int>(f.ys.size()); ++j) {
      for (int i = 0; i < static_cast<int>(f.xs.size()); ++i) {
        int q = f.index(i, j);
        double x = f.xs[i], y = f.ys[j];
        consider(r.sigma_x, to_stress * f.mx[q], x, y, s, first);
        consider(r.sigma_y, to_stress * f.my[q], x, y, s, first);
        // Bending stress at the top is the negative of that at the bottom, so the largest negated
        // value is the greatest top tension.
        consider(r.top_x, -to_stress * f.mx[q], x, y, s, first);
        consider(r.top_y, -to_stress * f.my[q], x, y, s, first);
        consider(r.deflection, f.w[q], x, y, s, first);
        first = false;
      }
    }
  }
  r.unknowns = solution.unknowns;
  return r;
}

}  // namespace slabfe
