#pragma once

#include <string>
#include <vector>

#include "constants.hpp"
#include "plate.hpp"

// The four-slab assembly under the gear: mesh rules, the gear's placement from
// the six inputs, and the responses the data sets record.
namespace slabfe {

// The six inputs, in the order and units of the engine's query vector.
struct CaseInput {
  double x;          // in., joint normal to x to the gear's nearest outer tire edge
  double y;          // in., joint normal to y to the gear's nearest outer tire edge
  double k;          // psi/in.
  double thickness;  // in.
  double lte_x;      // %, load transfer across the joint normal to x
  double lte_y;      // %, across the joint normal to y
};

// Element sizes relative to the production mesh: 0.5 halves every size.
struct MeshOptions {
  double scale = 1.0;
};

// Element size under and near the load: 0.4 min(h / 2, l / 5, 8 in.) at scale 1.
double fine_element_size(const PlateMaterial& material, const MeshOptions& mesh);

// Grid lines of one axis from lo to hi: `fixed` always (slab edges, joints,
// measuring points), the load patches' edges along that axis where they do
// not crowd a fixed line, fine elements within a margin of the patches.
std::vector<double> load_graded_axis(double lo, double hi, const std::vector<double>& fixed,
                                     const std::vector<double>& patch_edges,
                                     const PlateMaterial& material, const MeshOptions& mesh);

PlateMaterial concrete(double k, double thickness);

// The six tire footprints for gear inputs x and y (uniform tire pressure).
std::vector<LoadPatch> gear_patches(double x, double y);

// Largest gear offsets that keep the gear on the loaded slab.
inline constexpr double kXLimit = kSlabSize - kGearLengthX;
inline constexpr double kYLimit = kSlabSize - kGearWidthY;

// Slab indices of the assembly.
enum SlabIndex { kLoadedSlab = 0, kAcrossXSlab = 1, kAcrossYSlab = 2, kDiagonalSlab = 3 };
const char* slab_name(int slab);

PlateProblem four_slab_problem(const CaseInput& input, double agg_x, double agg_y,
                               const MeshOptions& mesh);

struct Extreme {
  double value = 0.0;
  double x = 0.0, y = 0.0;  // in., from the corner where the four slabs meet
  int slab = 0;
};

// Maximum bottom-surface tensile stresses 6 M / h^2 in x and y from nodal
// moments, maximum deflection, and the largest top-surface tensions.
struct Responses {
  Extreme sigma_x, sigma_y, deflection;
  Extreme top_x, top_y;
  int unknowns = 0;
};

Responses extract_responses(const PlateSolution& solution, double thickness);

}  // namespace slabfe
