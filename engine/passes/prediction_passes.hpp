#pragma once

namespace pavnet {

// How the query vectors are evaluated: in batches, the engine's way, or
// each in a pass of its own as the rules describe it, which the tests
// compare the batches with. Both give the same bits.
enum class Evaluation { kBatches, kPassByPass };

// The default pass, then one query pass per vector of the query file; ends
// with the end-of-file report on the query file.
[[noreturn]] void run_passes(Evaluation evaluation);

}  // namespace pavnet
