// The network form PAVNET evaluates: up to three fully connected computing
// layers, one logistic activation from low to high with a gain in every
// layer, inputs moved by the gear-position transform and scaled into
// 0.1..0.9, outputs unscaled from 0.1..0.9 by their ranges.
//
// Two evaluations live here. The double one is what training optimises and
// what the reports call the trainer's prediction. The engine one repeats
// PAVNET's 4-byte arithmetic step by step (each stored value rounded to a
// float, the running sum rounded after every term) so that the shipped
// files can be checked against what the engine will print.
#pragma once

#include <Eigen/Dense>

#include <array>
#include <span>
#include <stdexcept>
#include <vector>

#include "net/constants.hpp"

namespace pavtrain {

// The engine's capacities and constants, as the engine itself holds them.
using pavnet::kMaxLayers;
using pavnet::kMaxNeurons;
using pavnet::kPositionDivisor;
using pavnet::kScaleFactor;
using pavnet::kScaleOffset;
using pavnet::kXOffset;
using pavnet::kYOffset;

inline constexpr int kInputCount = 6;
inline constexpr int kOutputCount = 3;  // stress in x, stress in y, deflection
inline constexpr int kDeflectionOutput = 2;

struct Activation {
  float low = 0.0f;
  float high = 1.0f;
  float gain = 1.0f;
};

struct InputRange {
  float value = 0.0f;  // default input, raw units
  float min = 0.0f;    // scales to 0.1 (transformed units for inputs 1 and 2)
  float max = 1.0f;    // scales to 0.9
};

struct OutputRange {
  float min = 0.0f;  // a network output of 0.1 stands for this
  float max = 1.0f;  // a network output of 0.9 stands for this
};

// One computing layer: weight(j, k) is the weight of neuron j from source k.
struct Layer {
  Eigen::MatrixXd weight;
  Eigen::VectorXd bias;
};

// Every weight and bias to its nearest 4-byte real, the form that ships.
void round_to_float(std::vector<Layer>& layers);

struct Network {
  Activation activation;
  std::vector<InputRange> inputs;
  std::vector<OutputRange> outputs;
  std::vector<Layer> layers;

  int input_count() const { return static_cast<int>(inputs.size()); }
  int output_count() const { return static_cast<int>(outputs.size()); }
  int parameter_count() const;
  // Checks the shape against the engine's limits and the ranges against
  // each other; throws std::invalid_argument naming the first fault.
  void check() const;
  // Rounds every weight and bias to the 4-byte real that will be shipped,
  // so that the double evaluation uses exactly the shipped parameters.
  void round_to_float();
};

// Where the engine would end its run with an error instead of printing the
// record: the fault it reports and where it arises ("exp overflow in layer
// 2, neuron 5"). The engine evaluations below throw it.
struct EngineFault : std::domain_error {
  using std::domain_error::domain_error;
};

// Both gear-position inputs transformed, every input scaled, in the engine's
// 4-byte arithmetic. raw holds input_count values in raw units.
std::vector<float> scaled_inputs(const Network& net, std::span<const float> raw);

// The engine's running-sum network evaluation on scaled inputs.
std::vector<float> engine_forward(const Network& net, std::span<const float> scaled);
// The engine's prediction pass: transform, scale, evaluate, unscale.
std::vector<float> engine_predict(const Network& net, std::span<const float> raw);

// Network outputs (still in the 0.1..0.9 domain) in double precision.
Eigen::VectorXd forward(const Network& net, const Eigen::VectorXd& scaled);
// The trainer's prediction: engine input scaling, then double throughout.
std::vector<double> predict(const Network& net, std::span<const float> raw);

// Physical value <-> network output domain, in double.
double scale_output(const OutputRange& range, double value);
double unscale_output(const OutputRange& range, double output);

}  // namespace pavtrain
