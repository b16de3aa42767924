/*
 * Places grid lines along an axis so that their spacing follows a target size. grade_axis first
 * settles the breaks, fixed lines before preferred ones, and fill_interval then divides each gap
 * between neighbours on its own, so the breaks stay where they are.
 */
#include "mesh.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace slabfe {

namespace {

double target_size(const AxisGrading& g, double x) {
  // With the default sizes, a point 20 in. outside the zone gets 6 + 0.25 * 20 = 11, and the
  // coarse 24 is reached at 72 in.
  double outside = std::max({0.0, g.fine_lo - x, x - g.fine_hi});
  return std::min(g.coarse_size, g.fine_size + g.growth * outside);
}

bool near_any(const std::vector<double>& lines, double x, double gap) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](double line) { return std::abs(line - x) < gap; });
}

// Lines strictly inside (p, q) spacing the interval by the target size:
// equal steps of the element count integral of 1 / size.
void fill_interval(const AxisGrading& g, double p, double q, std::vector<double>& out) {
  // Midpoint samples at most 0.25 apart, and at least 16 of them; count[i] is the number of
  // elements wanted up to sample i.
  int samples = std::max(16, static_cast<int>(std::ceil((q - p) / 0.25)));
  double step = (q - p) / samples;
  std::vector<double> count(samples + 1, 0.0);
  for (int i = 0; i < samples; ++i) {
    double mid = p + (i + 0.5) * step;
    count[i + 1] = count[i] + step / target_size(g, mid);
  }
  // The tolerance keeps rounding just above a whole number from adding an element.
  int elements = std::max(1, static_cast<int>(std::ceil(count.back() - 1e-9)));
  int at = 0;
  for (int e = 1; e < elements; ++e) {
    // A count of 3.2 gives 4 elements of 0.8 each. As `wanted` only grows, `at` never has to go
    // back.
    double wanted = count.back() * e / elements;
    while (count[at + 1] < wanted) ++at;
    double t = (wanted - count[at]) / (count[at + 1] - count[at]);
    out.push_back(p + (at + t) * step);
  }
}

}  // namespace

std::vector<double> grade_axis(const AxisGrading& g) {
  // Written as negated comparisons so that NaN is refused too.
  if (!(g.hi > g.lo) || !(g.fine_size > 0.0) || !(g.coarse_size >= g.fine_size) ||
      !(g.growth >= 0.0)) {
    throw std::invalid_argument("bad axis grading");
  }
  std::vector<double> breaks = {g.lo, g.hi};
  for (double x : g.fixed) {
    if (x > g.lo && x < g.hi && !near_any(breaks, x, 1e-9)) breaks.push_back(x);
  }
  std::vector<double> wanted = g.preferred;
  // Sorted so that of two preferred lines too close together the lower one is kept, whatever their
  // order in the input.
  std::sort(wanted.begin(), wanted.end());
  for (double x : wanted) {
    if (x > g.lo && x < g.hi && !near_any(breaks, x, 0.25 * g.fine_size)) breaks.push_back(x);
  }
  std::sort(breaks.begin(), breaks.end());
  std::vector<double> lines;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    lines.push_back(breaks[i]);
    fill_interval(g, breaks[i], breaks[i + 1], lines);
  }
  lines.push_back(breaks.back());
  return lines;
}

}  // namespace slabfe
