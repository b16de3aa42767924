/*
 * Computes the stiffness matrices and load vector of one rectangular plate element. The
 * constructor finds the shape functions by inverting a matrix of monomial values at the corners;
 * shape and curvature evaluate them at a local point, and the integrating methods sum those
 * results over Gauss points. Nothing changes after construction, so one element can serve several
 * materials and loads.
 */
#include "element.hpp"

#include <array>
#include <cmath>

namespace slabfe {

double PlateMaterial::rigidity() const {
  return modulus * thickness * thickness * thickness / (12.0 * (1.0 - poisson * poisson));
}

double PlateMaterial::radius_of_relative_stiffness() const {
  return std::pow(rigidity() / subgrade, 0.25);
}

namespace {

// The element's twelve monomials xi^p eta^q: complete cubic plus xi^3 eta and
// xi eta^3.
constexpr int kPowXi[kElementDofs] = {0, 1, 0, 2, 1, 0, 3, 2, 1, 0, 3, 1};
// Read together with kPowXi by index: entry 7 is xi^2 eta. The rows of coefficients_ follow this
// order.
constexpr int kPowEta[kElementDofs] = {0, 0, 1, 0, 1, 2, 0, 1, 2, 3, 1, 3};

// d^dx/dxi^dx d^dy/deta^dy of xi^p eta^q.
double monomial(int m, double xi, double eta, int dx, int dy) {
  int p = kPowXi[m], q = kPowEta[m];
  // Differentiating more often than the power leaves nothing.
  if (dx > p || dy > q) return 0.0;
  double factor = 1.0;
  // The first two loops bring down the powers and the last two multiply what remains: the second
  // xi derivative of xi^3 at 0.5 is 3 * 2 * 0.5 = 3.
  for (int i = 0; i < dx; ++i) factor *= p - i;
  for (int i = 0; i < dy; ++i) factor *= q - i;
  for (int i = dx; i < p; ++i) factor *= xi;
  for (int i = dy; i < q; ++i) factor *= eta;
  return factor;
}

struct GaussRule {
  std::array<double, 4> point;
  std::array<double, 4> weight;
  int count;
};

// Exact to degree 5 in each direction, enough for products of curvatures, which reach degree 4.
// The fourth entry is padding that count keeps out of the loops.
const GaussRule kGauss3 = {
    {-std::sqrt(0.6), 0.0, std::sqrt(0.6), 0.0}, {5.0 / 9, 8.0 / 9, 5.0 / 9, 0.0}, 3};
// Exact to degree 7; products of two shape functions reach degree 6 in each direction, one more
// than kGauss3 covers.
const GaussRule kGauss4 = {
    {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526},
    {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538},
    4};

}  // namespace

PlateElement::PlateElement(double half_x, double half_y) : a_(half_x), b_(half_y) {
  // Nodal dofs of each monomial; inverting gives the shape functions.
  ElementMatrix nodal;
  for (int node = 0; node < 4; ++node) {
    double xi = kCornerXi[node], eta = kCornerEta[node];
    for (int m = 0; m < kElementDofs; ++m) {
      nodal(3 * node, m) = monomial(m, xi, eta, 0, 0);
      // Since x = xc + a xi, a slope in x is the xi derivative divided by a. The half-sides must
      // therefore not be zero.
      nodal(3 * node + 1, m) = monomial(m, xi, eta, 1, 0) / a_;
      nodal(3 * node + 2, m) = monomial(m, xi, eta, 0, 1) / b_;
    }
  }
  // The inverse makes each shape function 1 in its own dof and 0 in the other eleven.
  coefficients_ = nodal.inverse();
}

ElementVector PlateElement::shape(double xi, double eta) const {
  Eigen::Matrix<double, 1, kElementDofs> mono;
  for (int m = 0; m < kElementDofs; ++m) mono(m) = monomial(m, xi, eta, 0, 0);
  return (mono * coefficients_).transpose();
}

Eigen::Matrix<double, 3, kElementDofs> PlateElement::curvature(double xi, double eta) const {
  Eigen::Matrix<double, 3, kElementDofs> mono;
  for (int m = 0; m < kElementDofs; ++m) {
    mono(0, m) = monomial(m, xi, eta, 2, 0) / (a_ * a_);
    mono(1, m) = monomial(m, xi, eta, 0, 2) / (b_ * b_);
    mono(2, m) = monomial(m, xi, eta, 1, 1) / (a_ * b_);
  }
  return mono * coefficients_;
}

ElementMatrix PlateElement::bending_stiffness(double rigidity, double poisson) const {
  Eigen::Matrix3d dm;
  // The last entry is (1 - nu) / 2 because it pairs with the doubled twist below; the two must
  // change together.
  dm << 1.0, poisson, 0.0, poisson, 1.0, 0.0, 0.0, 0.0, (1.0 - poisson) / 2.0;
  dm *= rigidity;
  ElementMatrix k = ElementMatrix::Zero();
  for (int i = 0; i < kGauss3.count; ++i) {
    for (int j = 0; j < kGauss3.count; ++j) {
      Eigen::Matrix<double, 3, kElementDofs> b = curvature(kGauss3.point[i], kGauss3.point[j]);
      b.row(2) *= 2.0;  // engineering twist 2 w_xy
      // a_ * b_ is the area factor from local to real coordinates.
      k += (kGauss3.weight[i] * kGauss3.weight[j] * a_ * b_) * (b.transpose() * dm * b);
    }
  }
  return k;
}

ElementMatrix PlateElement::foundation_stiffness(double subgrade) const {
  ElementMatrix k = ElementMatrix::Zero();
  for (int i = 0; i < kGauss4.count; ++i) {
    for (int j = 0; j < kGauss4.count; ++j) {
      ElementVector n = shape(kGauss4.point[i], kGauss4.point[j]);
      k += (kGauss4.weight[i] * kGauss4.weight[j] * a_ * b_ * subgrade) * (n * n.transpose());
    }
  }
  return k;
}

ElementVector PlateElement::pressure_load(double pressure, double xi0, double xi1, double eta0,
                                          double eta1) const {
  ElementVector f = ElementVector::Zero();
  // Moves the Gauss points into the loaded part: for xi from 0 to 1, both hx and mx are 0.5. A
  // full element has half-widths 1 and centre 0.
  double hx = (xi1 - xi0) / 2.0, hy = (eta1 - eta0) / 2.0;
  double mx = (xi1 + xi0) / 2.0, my = (eta1 + eta0) / 2.0;
  for (int i = 0; i < kGauss4.count; ++i) {
    for (int j = 0; j < kGauss4.count; ++j) {
      double weight = kGauss4.weight[i] * kGauss4.weight[j] * hx * hy * a_ * b_ * pressure;
      f += weight * shape(mx + hx * kGauss4.point[i], my + hy * kGauss4.point[j]);
    }
  }
  return f;
}

}  // namespace slabfe
