#pragma once

#include <vector>

// Grid lines along one axis of a tensor-product mesh: fine under the load,
// growing linearly with the distance from it up to a coarse size.
namespace slabfe {

struct AxisGrading {
  double lo = 0.0, hi = 0.0;            // extent of the axis
  std::vector<double> fixed;            // lines that must exist (slab edges, joints)
  std::vector<double> preferred;        // lines wanted (tire edges), dropped when
                                        // too close to a fixed one
  double fine_lo = 0.0, fine_hi = 0.0;  // zone meshed at fine_size
  double fine_size = 6.0;
  double coarse_size = 24.0;
  double growth = 0.25;  // size increase per inch beyond the zone
};

// Sorted grid lines from lo to hi that include every fixed line and every
// preferred line lying at least a quarter of fine_size from the others.
std::vector<double> grade_axis(const AxisGrading& grading);

}  // namespace slabfe
