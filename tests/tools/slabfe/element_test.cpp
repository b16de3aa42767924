#include "element.hpp"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <vector>

namespace slabfe {
namespace {

constexpr double kA = 3.0, kB = 2.0;  // half-sides of an oblong element

TEST(PlateElement, ShapeFunctionsAreTheClassicalOnes) {
  PlateElement e(kA, kB);
  for (double xi : {-0.7, 0.2, 0.9}) {
    for (double eta : {-0.4, 0.6}) {
      ElementVector n = e.shape(xi, eta);
      for (int i = 0; i < 4; ++i) {
        double xi_i = kCornerXi[i], eta_i = kCornerEta[i];
        double a = xi_i * xi, b = eta_i * eta;
        EXPECT_NEAR(n(3 * i), (1 + a) * (1 + b) * (2 + a + b - xi * xi - eta * eta) / 8, 1e-12);
        EXPECT_NEAR(n(3 * i + 1), kA / 8 * xi_i * (1 + a) * (1 + a) * (a - 1) * (1 + b), 1e-12);
        EXPECT_NEAR(n(3 * i + 2), kB / 8 * eta_i * (1 + b) * (1 + b) * (b - 1) * (1 + a), 1e-12);
      }
    }
  }
}

// w, w_x, w_y of w = c0 + c1 x + c2 y + c3 x^2 + c4 x y + c5 y^2 at (x, y).
Eigen::Vector3d quadratic_at(const double c[6], double x, double y) {
  return {c[0] + c[1] * x + c[2] * y + c[3] * x * x + c[4] * x * y + c[5] * y * y,
          c[1] + 2 * c[3] * x + c[4] * y, c[2] + c[4] * x + 2 * c[5] * y};
}

// Element dofs of that field, the element centred on the origin.
ElementVector element_dofs_of(const double c[6], double a, double b) {
  ElementVector u;
  for (int i = 0; i < 4; ++i)
    u.segment<3>(3 * i) = quadratic_at(c, a * kCornerXi[i], b * kCornerEta[i]);
  return u;
}

TEST(PlateElement, BendingStiffnessIsSymmetricWithExactlyThreeZeroEnergyModes) {
  ElementMatrix k = PlateElement(kA, kB).bending_stiffness(1.0e6, 0.15);
  EXPECT_LT((k - k.transpose()).norm(), 1e-9 * k.norm());
  Eigen::SelfAdjointEigenSolver<ElementMatrix> eig(k);
  auto values = eig.eigenvalues();
  double largest = values(kElementDofs - 1);
  for (int i = 0; i < 3; ++i) EXPECT_LT(std::abs(values(i)), 1e-10 * largest);
  EXPECT_GT(values(3), 1e-4 * largest);
  // The zero modes are the rigid ones: translation and the two rotations.
  const double rigid[3][6] = {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}};
  for (const auto& mode : rigid) {
    EXPECT_LT((k * element_dofs_of(mode, kA, kB)).norm(), 1e-9 * largest);
  }
}

TEST(PlateElement, ConsistentFoundationHasTheKnownCoefficients) {
  const double subgrade = 250.0;
  ElementMatrix m = PlateElement(kA, kB).foundation_stiffness(subgrade);
  double unit = subgrade * kA * kB;
  EXPECT_LT((m - m.transpose()).norm(), 1e-12 * m.norm());
  // w-w terms of corner 0 with itself, its neighbours along x and y, and the
  // opposite corner.
  EXPECT_NEAR(m(0, 0) / unit, 1727.0 / 3150, 1e-12);
  EXPECT_NEAR(m(0, 3) / unit, 613.0 / 3150, 1e-12);
  EXPECT_NEAR(m(0, 9) / unit, 613.0 / 3150, 1e-12);
  EXPECT_NEAR(m(0, 6) / unit, 197.0 / 3150, 1e-12);
}

TEST(PlateElement, PressureLoadIsStaticallyEquivalentAndAdditiveOverParts) {
  PlateElement e(kA, kB);
  const double p = 7.0;
  ElementVector whole = e.pressure_load(p, -1, 1, -1, 1);
  double total = whole(0) + whole(3) + whole(6) + whole(9);
  EXPECT_NEAR(total, p * 4 * kA * kB, 1e-10);
  ElementVector parts = e.pressure_load(p, -1, 0.3, -1, 1) + e.pressure_load(p, 0.3, 1, -1, -0.2) +
                        e.pressure_load(p, 0.3, 1, -0.2, 1);
  EXPECT_LT((parts - whole).norm(), 1e-10 * whole.norm());
  // A load on the right half pulls more on the right corners.
  ElementVector right = e.pressure_load(p, 0, 1, -1, 1);
  EXPECT_GT(right(3), right(0));
}

// Patch test: on an irregular patch of rectangles a field of constant
// curvature must be in equilibrium with no interior node loads, and every
// element must reproduce its curvature exactly.
TEST(PlateElement, PassesThePatchTest) {
  const std::vector<double> xs = {0.0, 1.7, 4.5, 5.2}, ys = {0.0, 2.9, 3.4, 6.0};
  const int nx = 4, ny = 4, n = 3 * nx * ny;
  const double c[6] = {0.3, -0.2, 0.1, 0.5, -0.7, 0.25};
  const double d = 2.0e6, nu = 0.15;
  Eigen::MatrixXd k = Eigen::MatrixXd::Zero(n, n);
  Eigen::VectorXd u(n);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      u.segment<3>(3 * (j * nx + i)) = quadratic_at(c, xs[i], ys[j]);
    }
  }
  const int corner_di[4] = {0, 1, 1, 0}, corner_dj[4] = {0, 0, 1, 1};
  for (int j = 0; j + 1 < ny; ++j) {
    for (int i = 0; i + 1 < nx; ++i) {
      double a = (xs[i + 1] - xs[i]) / 2, b = (ys[j + 1] - ys[j]) / 2;
      PlateElement e(a, b);
      ElementMatrix ke = e.bending_stiffness(d, nu);
      int dofs[kElementDofs];
      for (int corner = 0; corner < 4; ++corner) {
        int node = (j + corner_dj[corner]) * nx + i + corner_di[corner];
        for (int q = 0; q < 3; ++q) dofs[3 * corner + q] = 3 * node + q;
      }
      ElementVector ue;
      for (int r = 0; r < kElementDofs; ++r) ue(r) = u(dofs[r]);
      Eigen::Vector3d kappa = e.curvature(0.37, -0.61) * ue;
      EXPECT_NEAR(kappa(0), 2 * c[3], 1e-12);
      EXPECT_NEAR(kappa(1), 2 * c[5], 1e-12);
      EXPECT_NEAR(kappa(2), c[4], 1e-12);
      for (int r = 0; r < kElementDofs; ++r) {
        for (int s = 0; s < kElementDofs; ++s) k(dofs[r], dofs[s]) += ke(r, s);
      }
    }
  }
  Eigen::VectorXd f = k * u;
  for (int j = 1; j + 1 < ny; ++j) {
    for (int i = 1; i + 1 < nx; ++i) {
      for (int q = 0; q < 3; ++q) EXPECT_NEAR(f(3 * (j * nx + i) + q), 0.0, 1e-6 * d);
    }
  }
}

}  // namespace
}  // namespace slabfe
