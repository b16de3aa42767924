/*
 * Finds the joint stiffness that produces a wanted load transfer by inverting a table made with
 * the plate model itself. A column holds the logits of the LTE over sixteen values of f at one
 * radius l, and is computed once, under a lock, when first needed or ahead of time. Lookups
 * interpolate by a cubic along f and linearly in log l between two columns; the inversion bisects
 * on that interpolant. Working in logits keeps interpolated results between 0 and 1.
 */
#include "calibration.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "number_text.hpp"

#include "parallel.hpp"

namespace slabfe {

namespace {

// The table's slabs are 15 in. thick; k follows from l. In a thin plate on a
// Winkler foundation the LTE depends on h and k only through l.
constexpr double kReferenceThickness = 15.0;
// Fifteen steps of one third lead from -2 to 3, that is from f = 0.01 to 1000.
constexpr double kLogFMin = -2.0;  // log10 f of the first table entry
constexpr double kLogFStep = 1.0 / 3.0;

// Defined for p strictly between 0 and 1: 0.5 gives 0 and 0.9 gives about 2.2. logistic is its
// inverse.
double logit(double p) { return std::log(p / (1.0 - p)); }
double logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

}  // namespace

// Sets up two slabs with the tire touching the joint on slab 1, then solves once per stiffness on
// the same system. The results follow the order of aggs.
std::vector<double> reference_lte(Direction normal, const PlateMaterial& material,
                                  const std::vector<double>& aggs, const MeshOptions& mesh) {
  constexpr double s = kSlabSize, mid = kSlabSize / 2;
  bool across_x = normal == Direction::x;
  LoadPatch tire;
  tire.pressure = kTirePressure;
  PlateProblem p;
  p.material = material;
  if (across_x) {
    tire.x0 = 0.0;
    tire.x1 = kTireLengthX;
    tire.y0 = mid - kTireWidthY / 2;
    tire.y1 = mid + kTireWidthY / 2;
    // The fixed lines put a node at the joint and at mid-length, exactly where the deflections are
    // read.
    p.xs = load_graded_axis(-s, s, {0.0}, {tire.x0, tire.x1}, material, mesh);
    p.ys = load_graded_axis(0.0, s, {mid}, {tire.y0, tire.y1}, material, mesh);
    p.slabs = {{-s, 0.0, 0.0, s}, {0.0, s, 0.0, s}};
  } else {
    tire.x0 = mid - kTireLengthX / 2;
    tire.x1 = mid + kTireLengthX / 2;
    tire.y0 = 0.0;
    tire.y1 = kTireWidthY;
    p.xs = load_graded_axis(0.0, s, {mid}, {tire.x0, tire.x1}, material, mesh);
    p.ys = load_graded_axis(-s, s, {0.0}, {tire.y0, tire.y1}, material, mesh);
    p.slabs = {{0.0, s, -s, 0.0}, {0.0, s, 0.0, s}};
  }
  p.loads = {tire};
  // The zero only fills the field; each solve below passes its own stiffness.
  p.joints = {{0, 1, normal, 0.0}};
  PlateSystem system(p);
  double px = across_x ? 0.0 : mid, py = across_x ? mid : 0.0;
  std::vector<double> ltes;
  for (double agg : aggs) {
    PlateSolution solution = system.solve({agg});
    // Both slabs have a node at this point, one on each side of the joint. Deflections of 0.016
    // in. loaded and 0.012 in. unloaded give an LTE of 0.75.
    double loaded = nearest_node_value(solution.slabs[1], solution.slabs[1].w, px, py);
    double unloaded = nearest_node_value(solution.slabs[0], solution.slabs[0].w, px, py);
    ltes.push_back(unloaded / loaded);
  }
  return ltes;
}

double reference_lte(Direction normal, const PlateMaterial& material, double agg,
                     const MeshOptions& mesh) {
  return reference_lte(normal, material, std::vector<double>{agg}, mesh)[0];
}

LteCalibration::LteCalibration(const MeshOptions& mesh, int jobs)
    : mesh_(mesh), jobs_(std::max(1, jobs)) {}

namespace {

// Radii are spaced by a constant ratio, 4^(1/7) or about 1.219, so the columns begin 28, 34.1,
// 41.6 and end at 112.
double radius_node(int r, int count) {
  return LteCalibration::kMinRadius *
         std::pow(LteCalibration::kMaxRadius / LteCalibration::kMinRadius,
                  static_cast<double>(r) / (count - 1));
}

PlateMaterial reference_material(double l) {
  PlateMaterial m = concrete(1.0, kReferenceThickness);
  // Follows from l^4 = rigidity / k and replaces the 1.0 passed above.
  m.subgrade = m.rigidity() / std::pow(l, 4);
  return m;
}

void check_radius(double l) {
  // Written as a negated range so that a NaN is refused too.
  if (!(l >= LteCalibration::kMinRadius && l <= LteCalibration::kMaxRadius)) {
    throw std::invalid_argument("k and thickness give a radius of relative stiffness of " +
                                readable_number(l) + " in., outside the calibrated " +
                                readable_number(LteCalibration::kMinRadius) + " to " +
                                readable_number(LteCalibration::kMaxRadius) + " in.");
  }
}

}  // namespace

void LteCalibration::ensure_columns(std::vector<std::pair<int, int>> wanted) {
  // Held through the computation, so a second thread wanting the same column waits and then finds
  // it ready. A ready column is never written again, which lets column_logit read it without the
  // lock.
  std::lock_guard lock(mutex_);
  std::erase_if(wanted, [&](auto c) { return ready_[c.first][c.second]; });
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  if (wanted.empty()) return;
  std::vector<Column> computed(wanted.size());
  parallel_for(static_cast<int>(wanted.size()), jobs_, [&](int task) {
    auto [direction, r] = wanted[task];
    PlateMaterial m = reference_material(radius_node(r, kRadii));
    std::vector<double> aggs;
    for (int i = 0; i < kStiffnesses; ++i) {
      double f = std::pow(10.0, kLogFMin + i * kLogFStep);
      // Inverts f = AGG / (k l) for this column's material.
      aggs.push_back(f * m.subgrade * m.radius_of_relative_stiffness());
    }
    std::vector<double> ltes =
        reference_lte(direction == 0 ? Direction::x : Direction::y, m, aggs, mesh_);
    for (int i = 0; i < kStiffnesses; ++i) computed[task][i] = logit(ltes[i]);
  });
  for (std::size_t c = 0; c < wanted.size(); ++c) {
    table_[wanted[c].first][wanted[c].second] = computed[c];
    ready_[wanted[c].first][wanted[c].second] = true;
  }
}

void LteCalibration::prepare(double l_lo, double l_hi) {
  check_radius(l_lo);
  check_radius(l_hi);
  std::vector<std::pair<int, int>> wanted;
  for (int r = 0; r < kRadii; ++r) {
    // The factor 1.25 exceeds the column spacing of 1.219, so both neighbours of every radius in
    // the range are included. For l = 40 the limits are 32 and 50, which select 34.1 and 41.6.
    bool needed = radius_node(r, kRadii) >= l_lo / 1.25 && radius_node(r, kRadii) <= l_hi * 1.25;
    for (int d = 0; d < 2 && needed; ++d) wanted.emplace_back(d, r);
  }
  ensure_columns(wanted);
}

// Monotone piecewise cubic (Fritsch-Carlson) through the column's logits,
// uniform in log10 f; clamped to the table's ends.
double LteCalibration::column_logit(int direction, int radius, double log_f) const {
  const Column& v = table_[direction][radius];
  double u = std::clamp((log_f - kLogFMin) / kLogFStep, 0.0, kStiffnesses - 1.0);
  // Capped so that the last table entry is reached as t = 1 of the final interval, without reading
  // past the column. For log_f = 0.5, u is 7.5, giving i = 7 and t = 0.5.
  int i = std::min(static_cast<int>(u), kStiffnesses - 2);
  double t = u - i;
  auto secant = [&](int k) { return v[k + 1] - v[k]; };
  auto slope = [&](int k) {
    if (k == 0) return secant(0);
    if (k == kStiffnesses - 1) return secant(kStiffnesses - 2);
    double a = secant(k - 1), b = secant(k);
    // The harmonic mean leans to the smaller secant: 1 and 3 give 1.5. A change of sign gives a
    // flat slope, so the curve does not overshoot the entries.
    return a * b <= 0 ? 0.0 : 2 * a * b / (a + b);
  };
  double m0 = slope(i), m1 = slope(i + 1);
  double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * v[i] + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * v[i + 1] +
         (t3 - t2) * m1;
}

// Linear in log l between the two table columns around l.
double LteCalibration::logit_at(int direction, double log_f, double l) {
  check_radius(l);
  // Position among the columns: l = 56 gives u = 3.5, halfway between columns 3 and 4.
  double u = std::log(l / kMinRadius) / std::log(kMaxRadius / kMinRadius) * (kRadii - 1);
  int r = std::min(static_cast<int>(u), kRadii - 2);
  double t = u - r;
  ensure_columns({{direction, r}, {direction, r + 1}});
  return (1 - t) * column_logit(direction, r, log_f) + t * column_logit(direction, r + 1, log_f);
}

// An f outside the table takes the LTE of its nearest end.
double LteCalibration::table_lte(Direction normal, double f, double l) {
  return logistic(logit_at(normal == Direction::x ? 0 : 1, std::log10(f), l));
}

double LteCalibration::joint_stiffness(Direction normal, double lte_percent,
                                       const PlateMaterial& material) {
  if (!(lte_percent >= 0.0 && lte_percent <= kMaxLte)) {
    throw std::invalid_argument("LTE must be between 0 and " + readable_number(kMaxLte) +
                                " %, got " + readable_number(lte_percent));
  }
  double l = material.radius_of_relative_stiffness();
  double kl = material.subgrade * l;
  // Returns before the table is used, so no column is computed for a joint without transfer.
  if (lte_percent == 0.0) return 0.0;
  int d = normal == Direction::x ? 0 : 1;
  double target = logit(lte_percent / 100.0);
  double log_f_max = kLogFMin + (kStiffnesses - 1) * kLogFStep;
  // For small LTE the logit is close to its logarithm, so exp(target - low) below is nearly the
  // ratio of the LTEs. If the table starts at 2 % and 1 % is wanted, the factor is about 0.495.
  double low = logit_at(d, kLogFMin, l), high = logit_at(d, log_f_max, l);
  // Below the table LTE grows in proportion to f.
  if (target <= low) return kl * std::pow(10.0, kLogFMin) * std::exp(target - low);
  if (target > high) {
    throw std::invalid_argument("LTE " + readable_number(lte_percent) +
                                " % is beyond the stiffest calibrated joint");
  }
  // The target stays above the logit at a and not above that at b. This relies on LTE rising with
  // f. Sixty halvings shrink the five decades beyond double precision.
  double a = kLogFMin, b = log_f_max;
  for (int it = 0; it < 60; ++it) {
    double m = (a + b) / 2;
    (logit_at(d, m, l) < target ? a : b) = m;
  }
  return kl * std::pow(10.0, (a + b) / 2);
}

}  // namespace slabfe
