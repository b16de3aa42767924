#pragma once

#include <Eigen/Dense>

// The 12-dof rectangular thin-plate element: four corner nodes, each with
// w, dw/dx and dw/dy. Corners in the order (-1,-1), (1,-1), (1,1), (-1,1) of
// the local coordinates xi = (x - xc) / a, eta = (y - yc) / b, where a and b
// are the half-sides.
namespace slabfe {

inline constexpr int kElementDofs = 12;
inline constexpr int kCornerXi[4] = {-1, 1, 1, -1};
inline constexpr int kCornerEta[4] = {-1, -1, 1, 1};

using ElementMatrix = Eigen::Matrix<double, kElementDofs, kElementDofs>;
using ElementVector = Eigen::Matrix<double, kElementDofs, 1>;

struct PlateMaterial {
  double modulus;  // psi
  double poisson;
  double thickness;                             // in.
  double subgrade;                              // k, psi/in.
  double rigidity() const;                      // D = E h^3 / (12 (1 - nu^2))
  double radius_of_relative_stiffness() const;  // l = (D / k)^(1/4)
};

class PlateElement {
 public:
  PlateElement(double half_x, double half_y);

  double half_x() const { return a_; }
  double half_y() const { return b_; }

  // Shape-function values at (xi, eta): the row that turns element dofs into w.
  ElementVector shape(double xi, double eta) const;
  // Rows turning element dofs into w_xx, w_yy and w_xy at (xi, eta).
  Eigen::Matrix<double, 3, kElementDofs> curvature(double xi, double eta) const;

  ElementMatrix bending_stiffness(double rigidity, double poisson) const;
  ElementMatrix foundation_stiffness(double subgrade) const;
  // Load vector of a uniform pressure over the part [xi0,xi1] x [eta0,eta1]
  // of the element.
  ElementVector pressure_load(double pressure, double xi0, double xi1, double eta0,
                              double eta1) const;

 private:
  double a_, b_;
  // Column j: coefficients of shape function j on the twelve monomials.
  ElementMatrix coefficients_;
};

}  // namespace slabfe
