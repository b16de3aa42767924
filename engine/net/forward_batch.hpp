#pragma once

#include <cstdint>

#include "net/records.hpp"
#include "net/weights.hpp"

namespace pavnet {

// How many vectors forward_batch evaluates side by side.
inline constexpr int kBatchLanes = 32;

// One value per neuron for each vector of a batch: value[neuron][vector].
struct BatchValues {
  float value[kMaxNeurons][kBatchLanes];
};

// Evaluates the network on the first count vectors of the batch at once,
// giving every output bit as forward_pass gives it, but reports nothing:
// returns the first vector on which forward_pass would end the run with a
// fault, or count when it would end on none. Outputs of that vector and of
// the later ones mean nothing. The inputs of every vector of the batch must
// be finite, those past count included. The terms are the network's.
std::int32_t forward_batch(const EngineRecords& network, const NonZeroTerms& terms,
                           const BatchValues& inputs, std::int32_t count, BatchValues& outputs);

// The vector units forward_batch is built for; it uses the widest this
// processor has. Every unit gives the same bits; the wide one exists on
// 64-bit x86 processors with AVX2 and FMA only. Naming one lets a test
// check each.
enum class VectorUnit { kBasic, kWide };
bool has_vector_unit(VectorUnit unit);
std::int32_t forward_batch_on(VectorUnit unit, const EngineRecords& network,
                              const NonZeroTerms& terms, const BatchValues& inputs,
                              std::int32_t count, BatchValues& outputs);
// The exponentials the unit's batch evaluation takes, of count (a multiple
// of 4) arguments.
void exponentials_on(VectorUnit unit, const double* arguments, double* results, std::int32_t count);

}  // namespace pavnet
