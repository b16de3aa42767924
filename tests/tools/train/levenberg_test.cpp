#include "levenberg.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pavtrain {
namespace {

// The shaped residuals square to the loss they stand for, and their slope
// is the derivative that the Jacobian multiplies in (a central difference);
// power 2 leaves the residuals as they are.
TEST(ShapedResiduals, SquareToTheLossAndHaveTheSlopeUsed) {
  Eigen::MatrixXd r(2, 5);
  r << -0.08, -0.02, -0.01, -1e-4, 0, 1e-6, 0.005, 0.01, 0.03, 0.3;
  EXPECT_EQ(shaped(r, 2), r);
  EXPECT_EQ(shaped_slope(r, 2), Eigen::MatrixXd::Ones(2, 5));
  for (double power : {3.0, 4.0, 8.0}) {
    const Eigen::MatrixXd s = shaped(r, power), slope = shaped_slope(r, power);
    for (Eigen::Index i = 0; i < r.size(); ++i) {
      const double v = r(i), u = std::fabs(v) / kLossScale;
      const double loss = kLossScale * kLossScale * (u * u + std::pow(u, power));
      EXPECT_NEAR(s(i) * s(i), loss, 1e-12 * loss) << power << " " << v;
      EXPECT_EQ(std::signbit(s(i)), std::signbit(v)) << power << " " << v;
      const double h = 1e-7 * std::max(std::fabs(v), kLossScale);
      Eigen::MatrixXd lo(1, 1), hi(1, 1);
      lo << v - h;
      hi << v + h;
      const double difference = (shaped(hi, power)(0) - shaped(lo, power)(0)) / (2 * h);
      EXPECT_NEAR(slope(i), difference, 1e-5 * std::max(1.0, difference)) << power << " " << v;
    }
  }
}

}  // namespace
}  // namespace pavtrain
