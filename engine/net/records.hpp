#pragma once

#include <cstdint>

#include "io/text_unit.hpp"
#include "net/constants.hpp"

namespace pavnet {

// Counts are as read; index 0 of neuron_count is the input layer. Arrays
// below are indexed from 0 for the first neuron, input or output.
struct NetworkShape {
  std::int32_t layer_count;
  std::int32_t input_count;
  std::int32_t neuron_count[kMaxLayers + 1];
  std::int32_t output_count;
};

struct ActivationParams {
  float low;
  float high;
  float gain;
  float span;
};

struct InputRange {
  float value;
  float min;
  float max;
};

struct OutputRange {
  float min;
  float max;
};

// bias[L - 1][j] and weight[L - 1][k][j] for layer L, neuron j, source k:
// the weights of one source lie side by side, so the forward pass can take
// one term of every neuron of a layer at once.
struct WeightSet {
  float bias[kMaxLayers][kMaxNeurons];
  float weight[kMaxLayers][kMaxNeurons][kMaxNeurons];
};

// The engine's whole state; one static instance lives for the run.
struct EngineRecords {
  NetworkShape shape;
  ActivationParams activation;
  InputRange inputs[kMaxNeurons];
  OutputRange outputs[kMaxNeurons];
  WeightSet weights;
  float prediction[kMaxNeurons];
  TextUnit* weights_unit;
  TextUnit* runs_unit;
  TextUnit* query_unit;
  TextUnit* results_unit;
};

EngineRecords& engine_records();

}  // namespace pavnet
