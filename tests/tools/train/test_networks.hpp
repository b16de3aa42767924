// Networks with random parameters for the trainer's tests.
#pragma once

#include "network.hpp"

#include <cstdint>
#include <random>
#include <vector>

namespace pavtrain {

// sizes: inputs, then the neurons of each computing layer. Input ranges
// are wide around the defaults; output ranges start near output_min and
// span output_width.
inline Network random_network(const std::vector<int>& sizes, std::uint64_t seed,
                              float output_min = 0, float output_width = 100) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  const auto real = [&](double shift) { return static_cast<float>(u(rng) + shift); };
  Network net;
  net.activation = {-0.25f, 1.5f, 1.25f};
  for (int i = 0; i < sizes[0]; ++i) net.inputs.push_back({real(0), real(-10), real(10)});
  for (std::size_t l = 1; l < sizes.size(); ++l) {
    Layer layer{Eigen::MatrixXd(sizes[l], sizes[l - 1]), Eigen::VectorXd(sizes[l])};
    layer.weight = layer.weight.unaryExpr([&](double) { return u(rng); });
    layer.bias = layer.bias.unaryExpr([&](double) { return u(rng); });
    net.layers.push_back(layer);
  }
  for (int i = 0; i < sizes.back(); ++i) {
    const float min = real(output_min);
    net.outputs.push_back({min, min + output_width});
  }
  return net;
}

}  // namespace pavtrain
