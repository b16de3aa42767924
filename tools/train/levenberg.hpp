// Levenberg-Marquardt training of one dense network of the engine's form,
// in double precision, on weighted residuals: residual = weight * (output -
// target), both in the network's 0.1..0.9 output domain, so a weight of
// (max - min) / (0.8 * response) makes the residual the relative error.
#pragma once

#include "network.hpp"

#include <cstdint>
#include <vector>

namespace pavtrain {

struct TrainingSet {
  Eigen::MatrixXd input;   // scaled inputs, one column per sample
  Eigen::MatrixXd target;  // network-domain targets, one column per sample
  Eigen::MatrixXd weight;  // residual factors, same shape as target
  // Further factors of the residuals where the output is below its target
  // (an under-prediction that counts more); empty for none.
  Eigen::MatrixXd low_weight;
  Eigen::Index size() const { return input.cols(); }
};

struct LmOptions {
  std::vector<int> hidden;  // neurons of each hidden layer
  int max_iterations = 400;
  int patience = 40;   // accepted steps without a better validation loss
  double decay = 0.0;  // weight of the sum of squared parameters
  std::uint64_t seed = 1;
  double power = 2;          // of the loss: see shaped
  std::vector<Layer> start;  // parameters to start from; empty for a random start
};

// The loss of a residual r under a power: s^2 (u^2 + u^power) with
// u = |r| / s and s = kLossScale, least squares below 1 % and the power
// above it, so that a higher power lets the largest residuals govern,
// towards the worst case. Power 2 is plain least squares, r^2. Residuals of 1 %
// weigh alike under every power, so the decay keeps its meaning.
inline constexpr double kLossScale = 0.01;
// The residuals whose squares are that loss: sign(r) * its square root.
Eigen::MatrixXd shaped(const Eigen::MatrixXd& r, double power);
// d shaped / d r.
Eigen::MatrixXd shaped_slope(const Eigen::MatrixXd& r, double power);

struct LmResult {
  std::vector<Layer> layers;  // at the step of the lowest validation loss
  int iterations = 0;         // accepted steps taken
};

// The activations of one computing layer, a column per column of sources.
Eigen::MatrixXd layer_activation(const Layer& layer, const Activation& activation,
                                 const Eigen::MatrixXd& input);

// Mean loss per residual of a network on a set (the mean squared residual
// for power 2).
double mean_loss(const std::vector<Layer>& layers, const Activation& activation,
                 const TrainingSet& set, double power = 2);

// Trains from a random start or options.start; keeps the parameters with
// the lowest validation loss seen (early stopping).
LmResult train_levenberg_marquardt(const TrainingSet& train, const TrainingSet& valid,
                                   const Activation& activation, const LmOptions& options);

}  // namespace pavtrain
