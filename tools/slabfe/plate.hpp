#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "element.hpp"

// Jointed thin plates on a Winkler foundation: rectangular slabs meshed on
// shared grid lines, joints as lines of shear springs between the coincident
// edge nodes of two slabs (no moment transfer), uniform pressure patches.
namespace slabfe {

enum class Direction { x, y };

struct SlabRect {
  double x0, x1, y0, y1;
};

// Shear springs of `stiffness` (psi, per unit length) between slab `lower`,
// on the low side of the joint, and slab `upper`. A joint normal to x joins
// lower's edge x1 to upper's edge x0.
struct JointLine {
  int lower, upper;
  Direction normal;
  double stiffness;
};

struct LoadPatch {
  enum class Shape { rectangle, circle };
  Shape shape = Shape::rectangle;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // rectangle; circle: its bounding square
  double pressure = 0;                    // psi
};

struct PlateProblem {
  PlateMaterial material;
  std::vector<double> xs, ys;  // grid lines, every slab edge among them
  std::vector<SlabRect> slabs;
  std::vector<JointLine> joints;
  std::vector<LoadPatch> loads;
};

struct SolveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Nodal results of one slab on its own grid; node (i, j) at (xs[i], ys[j]).
struct SlabField {
  std::vector<double> xs, ys;
  std::vector<double> w;            // deflection, in., positive downward
  std::vector<double> mx, my, mxy;  // moments, lb in./in., averaged over elements
  int index(int i, int j) const { return j * static_cast<int>(xs.size()) + i; }
};

struct PlateSolution {
  std::vector<SlabField> slabs;
  int unknowns = 0;
};

// A problem assembled once and solved for any number of joint stiffnesses
// (the calibration solves one mesh for many). Throws std::invalid_argument
// for an inconsistent problem and SolveError when a factorisation or a solve
// fails.
class PlateSystem {
 public:
  explicit PlateSystem(const PlateProblem& problem);
  ~PlateSystem();
  PlateSystem(const PlateSystem&) = delete;
  PlateSystem& operator=(const PlateSystem&) = delete;

  // Solves with joint j of the problem at joint_stiffness[j] (psi); the
  // stiffness given in the problem's joints is not used.
  PlateSolution solve(const std::vector<double>& joint_stiffness);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Solves the problem with its joints' stiffnesses.
PlateSolution solve_plate(const PlateProblem& problem);

// The value of a nodal field at the node nearest to (x, y).
double nearest_node_value(const SlabField& slab, const std::vector<double>& field, double x,
                          double y);

}  // namespace slabfe
