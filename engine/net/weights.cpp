/*
 * Fills the shared weights from the weights unit, then condenses them into per-neuron lists for
 * batch evaluation. The shape must be set before either step, and the weights loaded before the
 * lists are built.
 */
#include "net/weights.hpp"

#include "io/record_input.hpp"
#include "net/records.hpp"

namespace pavnet {
void load_weights() {
  EngineRecords& records = engine_records();
  const NetworkShape& shape = records.shape;
  TextUnit& unit = *records.weights_unit;
  for (std::int32_t layer = 1; layer <= shape.layer_count; ++layer) {
    for (std::int32_t j = 0; j < shape.neuron_count[layer]; ++j) {
      read_values(unit, {records.weights.bias[layer - 1][j]});
      for (std::int32_t k = 0; k < shape.neuron_count[layer - 1]; ++k) {
        // Records run neuron by neuron, bias first, though storage puts the source before the
        // neuron; swapping these loops would misplace the values.
        read_values(unit, {records.weights.weight[layer - 1][k][j]});
      }
    }
  }
}

void find_nonzero_terms(const EngineRecords& network, NonZeroTerms& terms) {
  const NetworkShape& shape = network.shape;
  for (std::int32_t layer = 1; layer <= shape.layer_count; ++layer) {
    for (std::int32_t j = 0; j < shape.neuron_count[layer]; ++j) {
      std::int32_t& count = terms.count[layer - 1][j];
      count = 0;
      for (std::int32_t k = 0; k < shape.neuron_count[layer - 1]; ++k) {
        const float weight = network.weights.weight[layer - 1][k][j];
        // Negative zero is skipped too. Weights 0.5, 0, -2 leave count 2 with sources 0 and 2.
        if (weight == 0.0f) continue;
        terms.source[layer - 1][j][count] = static_cast<std::uint8_t>(k);
        terms.weight[layer - 1][j][count] = weight;
        ++count;
      }
    }
  }
}

}  // namespace pavnet
