#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "assembly.hpp"

// Joint stiffness from the requested load transfer efficiency.
//
// The LTE of a joint is defined on a reference load: two 300 in. slabs, one
// tire footprint of the gear (its orientation as in the gear) tangent to the
// joint at the joint's mid-length; LTE = deflection of the unloaded edge /
// deflection of the loaded edge at the tire's centre line. In this model it
// depends only on f = AGG / (k l) and on l, so the calibration tabulates it
// over both with the model itself, interpolates, and inverts it.
namespace slabfe {

// Measured LTE (0..1) of the reference load across a joint normal to `normal`.
double reference_lte(Direction normal, const PlateMaterial& material, double agg,
                     const MeshOptions& mesh);
// The same for several joint stiffnesses on one assembled mesh.
std::vector<double> reference_lte(Direction normal, const PlateMaterial& material,
                                  const std::vector<double>& aggs, const MeshOptions& mesh);

class LteCalibration {
 public:
  // Radius of relative stiffness covered by the table, in.
  static constexpr double kMinRadius = 28.0;
  static constexpr double kMaxRadius = 112.0;
  // Largest LTE, in %, that the table can give.
  static constexpr double kMaxLte = 97.0;

  LteCalibration(const MeshOptions& mesh, int jobs);

  // Computes now, in parallel, the table columns that radii in [l_lo, l_hi]
  // need; otherwise they are computed when first asked for.
  void prepare(double l_lo, double l_hi);

  // AGG (psi) giving `lte_percent` across a joint normal to `normal` in a
  // slab of `material`; 0 for 0 %. Throws std::invalid_argument outside the
  // table.
  double joint_stiffness(Direction normal, double lte_percent, const PlateMaterial& material);

  // Interpolated LTE (0..1) of the table at f and l.
  double table_lte(Direction normal, double f, double l);

 private:
  static constexpr int kRadii = 8;
  static constexpr int kStiffnesses = 16;           // f from 0.01 to 1000, three per decade
  using Column = std::array<double, kStiffnesses>;  // logit of LTE at each f

  void ensure_columns(std::vector<std::pair<int, int>> wanted);  // (direction, radius index)
  double column_logit(int direction, int radius, double log_f) const;
  double logit_at(int direction, double log_f, double l);

  MeshOptions mesh_;
  int jobs_;
  std::mutex mutex_;
  std::array<std::array<bool, kRadii>, 2> ready_{};
  std::array<std::array<Column, kRadii>, 2> table_{};
};

}  // namespace slabfe
