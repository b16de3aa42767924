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
  // The loss sums |residual / 1 %|^power (times 1 %^2): 2 is least squares;
  // a higher power lets the largest residuals govern, towards the worst case.
  double power = 2;
  std::vector<Layer> start;  // parameters to start from; empty for a random start
};

struct LmResult {
  std::vector<Layer> layers;
  double train_loss = 0;  // mean loss per residual at the kept parameters
  double valid_loss = 0;
  int iterations = 0;      // accepted steps taken
  int best_iteration = 0;  // the step whose parameters were kept
};

// Mean loss per residual of a network on a set (the mean squared residual
// for power 2).
double mean_loss(const std::vector<Layer>& layers, const Activation& activation,
                 const TrainingSet& set, double power = 2);

// Trains from a random start or options.start; keeps the parameters with
// the lowest validation loss seen (early stopping).
LmResult train_levenberg_marquardt(const TrainingSet& train, const TrainingSet& valid,
                                   const Activation& activation, const LmOptions& options);

}  // namespace pavtrain
