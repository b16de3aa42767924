/*
 * Gives the largest stress and deflection of a slab under one load in two ways, by closed formulas
 * and by a finite element solution of a square slab, so that they can be compared. Both take the
 * load as a radius and turn a corner load into the same square of equal area.
 */
#include "validation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace slabfe {

namespace {

constexpr double kEuler = 0.5772156649;
// About the square root of pi: a radius of 10 gives a side of 17.72 and an area of 314.0, against
// 314.2 for the circle.
constexpr double kSquareSide = 1.772;  // corner load side per radius: equal area

}  // namespace

// Each case returns stress first, then deflection. The terms in a / l correct for the size of the
// loaded area.
ClosedForm closed_form(LoadPosition position, const PlateMaterial& m, double p, double a) {
  const double pi = std::numbers::pi, nu = m.poisson, e = m.modulus, h = m.thickness;
  const double k = m.subgrade, l = m.radius_of_relative_stiffness(), h2 = h * h;
  switch (position) {
    case LoadPosition::interior:
      return {3 * (1 + nu) * p / (2 * pi * h2) * (std::log(2 * l / a) + 0.5 - kEuler) +
                  3 * (1 + nu) * p / (64 * h2) * (a / l) * (a / l),
              p / (8 * k * l * l) *
                  (1 + 1 / (2 * pi) * (std::log(a / (2 * l)) + kEuler - 1.25) * (a / l) * (a / l))};
    case LoadPosition::edge:
      return {3 * (1 + nu) * p / (pi * (3 + nu) * h2) *
                  (std::log(e * h * h2 / (100 * k * std::pow(a, 4))) + 1.84 - 4 * nu / 3 +
                   (1 - nu) / 2 + 1.18 * (1 + 2 * nu) * a / l),
              std::sqrt(2 + 1.2 * nu) * p / std::sqrt(e * h * h2 * k) *
                  (1 - (0.76 + 0.4 * nu) * a / l)};
    case LoadPosition::corner: {
      double c = kSquareSide * a;
      return {3 * p / h2 * (1 - std::pow(c / l, 0.72)), p / (k * l * l) * (1.205 - 0.69 * c / l)};
    }
  }
  return {};
}

SingleSlabResult single_slab(LoadPosition position, const PlateMaterial& material, double load,
                             double a, double size_in_radii, const MeshOptions& mesh) {
  const double s = size_in_radii * material.radius_of_relative_stiffness();
  LoadPatch patch;
  double cx = s / 2, cy = s / 2;  // load centre
  if (position == LoadPosition::corner) {
    double c = kSquareSide * a;
    patch = {LoadPatch::Shape::rectangle, 0.0, c, 0.0, c, load / (c * c)};
    cx = cy = c / 2;
  } else {
    // The circle then touches the edge x = 0 from inside, halfway along it.
    if (position == LoadPosition::edge) cx = a;
    patch = {LoadPatch::Shape::circle,         cx - a, cx + a, cy - a, cy + a,
             load / (std::numbers::pi * a * a)};
  }
  PlateProblem p;
  p.material = material;
  p.xs = load_graded_axis(0.0, s, {cx}, {patch.x0, patch.x1}, material, mesh);
  p.ys = load_graded_axis(0.0, s, {cy}, {patch.y0, patch.y1}, material, mesh);
  p.slabs = {{0.0, s, 0.0, s}};
  p.loads = {patch};
  PlateSolution solution = solve_plate(p);
  const SlabField& f = solution.slabs[0];
  // Bending stress at the face per unit moment: with thickness 10, a moment of 1000 gives 60.
  double to_stress = 6.0 / (material.thickness * material.thickness);
  SingleSlabResult r{{0.0, 0.0}, solution.unknowns};
  for (std::size_t q = 0; q < f.w.size(); ++q) {
    double stress = 0.0;
    if (position == LoadPosition::interior) stress = f.mx[q];
    // The loaded edge runs along y, so the stress along it comes from my.
    if (position == LoadPosition::edge) stress = f.my[q];
    if (position == LoadPosition::corner) {
      // Largest top tension: the largest principal value of -M.
      double mean = -(f.mx[q] + f.my[q]) / 2, half = (f.mx[q] - f.my[q]) / 2;
      // Mohr's circle, centre plus radius: mx = -3, my = -1, mxy = 0 gives 2 + 1 = 3.
      stress = mean + std::hypot(half, f.mxy[q]);
    }
    // Stress and deflection are maximised separately, so they may come from different nodes;
    // neither drops below the starting 0.
    r.figures.stress = std::max(r.figures.stress, to_stress * stress);
    r.figures.deflection = std::max(r.figures.deflection, f.w[q]);
  }
  return r;
}

}  // namespace slabfe
