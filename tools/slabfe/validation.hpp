#pragma once

#include "assembly.hpp"

// The model against the closed-form thin-plate solutions for a single large
// slab: a circular load of radius a in the interior and tangent to an edge,
// a square load of side 1.772 a in a corner.
namespace slabfe {

enum class LoadPosition { interior, edge, corner };

inline constexpr double kCheckLoad = 50000.0;  // lb
inline constexpr double kCheckRadius = 8.5;    // in.

struct ClosedForm {
  double stress;      // psi: bottom tension (interior, edge), top tension (corner)
  double deflection;  // in.
};

ClosedForm closed_form(LoadPosition position, const PlateMaterial& material, double load,
                       double radius);

// The same figures from the model on a square slab of side `size_in_radii` l:
// interior and corner the largest bottom x-stress and top principal stress,
// edge the largest bottom stress along the edge; the largest deflection.
struct SingleSlabResult {
  ClosedForm figures;
  int unknowns;
};
SingleSlabResult single_slab(LoadPosition position, const PlateMaterial& material, double load,
                             double radius, double size_in_radii, const MeshOptions& mesh);

}  // namespace slabfe
