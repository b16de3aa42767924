#pragma once

#include "passes/prediction_passes.hpp"

namespace pavnet {

// The engine's whole run: opens the four files, reads the run description and
// the weights, then runs the passes. Ends only through the program end.
[[noreturn]] void run_engine(Evaluation evaluation = Evaluation::kBatches);

// Clears the units, the close-down state and the records, for a new run in
// the same process.
void reset_engine();

}  // namespace pavnet
