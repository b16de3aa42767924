#pragma once

#include <cstdint>

#include "net/records.hpp"

namespace pavnet {

// The terms of each neuron whose weight is not exactly zero, in source order:
// for layer L and neuron j, count[L - 1][j] terms, the t-th from source
// source[L - 1][j][t] with weight weight[L - 1][j][t]. Sources are finite, so
// a zero term leaves a running sum unchanged (at most the sign of a zero sum
// differs, and the activation of either zero is the same); skipping them
// gives every activation bit for bit. The weights are held widened to 8
// bytes, exactly, so that the batch's term loop converts nothing but its
// sums. Found once, before the first batch of query vectors; kept apart from
// the engine records, which a new run clears whole, since only the entries
// of the shape are ever set or read, and a run of one vector never needs
// them.
struct NonZeroTerms {
  std::int32_t count[kMaxLayers][kMaxNeurons];
  std::uint8_t source[kMaxLayers][kMaxNeurons][kMaxNeurons];
  double weight[kMaxLayers][kMaxNeurons][kMaxNeurons];
};

// Reads every bias and weight the shape calls for, one value per record.
void load_weights();

// Lists, per neuron of the network, the sources whose weight is not exactly
// zero.
void find_nonzero_terms(const EngineRecords& network, NonZeroTerms& terms);

}  // namespace pavnet
