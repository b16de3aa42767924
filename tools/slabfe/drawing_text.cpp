/*
 * Writes a case's grid lines and its solved nodal values as lines of a name followed by numbers.
 * Both public functions go through write_line, so all numbers take the form of format_number.
 */
#include "drawing_text.hpp"

#include <vector>

#include "number_text.hpp"

namespace slabfe {

namespace {

void write_line(std::ostream& out, const char* name, const std::vector<double>& values,
                double factor = 1.0) {
  out << name;
  for (double v : values) out << ' ' << format_number(factor * v);
  out << '\n';
}

void write_maximum(std::ostream& out, const char* name, const Extreme& e) {
  // Response values are written unscaled, unlike the nodal moments, because they are already
  // stresses and deflections.
  out << "maximum " << name << ' ' << format_number(e.value) << ' ' << format_number(e.x) << ' '
      << format_number(e.y) << ' ' << e.slab << '\n';
}

}  // namespace

void write_mesh(std::ostream& out, const PlateProblem& problem) {
  write_line(out, "x", problem.xs);
  write_line(out, "y", problem.ys);
}

void write_field(std::ostream& out, const PlateSolution& solution, const Responses& responses,
                 double thickness) {
  // The same stresses extract_responses takes its maxima from.
  const double to_stress = 6.0 / (thickness * thickness);
  out << "field\n";
  for (std::size_t s = 0; s < solution.slabs.size(); ++s) {
    const SlabField& f = solution.slabs[s];
    out << "slab " << s << ' ' << f.xs.size() << ' ' << f.ys.size() << '\n';
    write_line(out, "xs", f.xs);
    write_line(out, "ys", f.ys);
    // 6 / h^2 turns a moment per unit width into the bending stress at the surface: for a
    // thickness of 10 the factor is 0.06, and a moment of 1000 gives 60.
    write_line(out, "sigma_x", f.mx, to_stress);
    write_line(out, "sigma_y", f.my, to_stress);
    write_line(out, "deflection", f.w);
  }
  write_maximum(out, "sigma_x", responses.sigma_x);
  write_maximum(out, "sigma_y", responses.sigma_y);
  write_maximum(out, "deflection", responses.deflection);
}

}  // namespace slabfe
