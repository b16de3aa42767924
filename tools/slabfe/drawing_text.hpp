#pragma once

#include <ostream>

#include "assembly.hpp"

// What a drawing of one case needs, as text: the mesh the model builds for
// it and, once solved, the bottom-surface stresses and deflections at every
// node. Numbers read back as the same doubles.
namespace slabfe {

// "x" and "y" lines holding every grid line of the case's mesh, in in. from
// the corner where the four slabs meet.
void write_mesh(std::ostream& out, const PlateProblem& problem);

// "field", then per slab a "slab S NX NY" line followed by lines "xs", "ys",
// "sigma_x", "sigma_y" and "deflection", the nodal values in the order
// (i, j) -> j NX + i; then one "maximum" line per response with its value
// and place: "maximum sigma_x V X Y S".
void write_field(std::ostream& out, const PlateSolution& solution, const Responses& responses,
                 double thickness);

}  // namespace slabfe
