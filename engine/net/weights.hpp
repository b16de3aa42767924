#pragma once

namespace pavnet {

// Reads every bias and weight the shape calls for, one value per record,
// then finds the terms that are not exactly zero.
void load_weights();

// Lists, per neuron, the sources whose weight is not exactly zero, from the
// weights and the shape now in the engine's records.
void find_nonzero_terms();

}  // namespace pavnet
