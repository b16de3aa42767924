#pragma once

// The batch evaluation's pieces shared by its vector units, each built in a
// file of its own from batch_kernel.inc.

#include <cstdint>

#include "net/forward_batch.hpp"

namespace pavnet {

// Four vectors' values of one neuron in 8-byte precision, and the 4-byte
// form they are rounded to.
using Wide = double __attribute__((vector_size(32)));
using Narrow = float __attribute__((vector_size(16)));
// All ones in the vectors where a comparison of Wide holds.
using Mask = long long __attribute__((vector_size(32)));
inline constexpr int kGroups = kBatchLanes / 4;

// Two layers' activations, widened exactly (the one being read and the one
// being computed), then a layer's arguments and exponentials. Kept static by
// each unit: together 50 KB, too much for a small stack.
struct KernelScratch {
  Wide activation[2][kMaxNeurons][kGroups];
  Wide arguments[kMaxNeurons][kGroups];
  Wide exponentials[kMaxNeurons][kGroups];
};

// The basic vector unit, written in the compiler's portable vectors: every
// processor has it.
namespace basic_unit {
std::int32_t evaluate_batch(const EngineRecords& network, const NonZeroTerms& terms,
                            const BatchValues& inputs, std::int32_t vector_count,
                            BatchValues& outputs);
void exponentials(const double* arguments, double* results, std::int32_t count);
}  // namespace basic_unit

#if defined(__x86_64__)
// AVX2 and FMA, four 8-byte reals at once.
namespace wide_unit {
std::int32_t evaluate_batch(const EngineRecords& network, const NonZeroTerms& terms,
                            const BatchValues& inputs, std::int32_t vector_count,
                            BatchValues& outputs);
void exponentials(const double* arguments, double* results, std::int32_t count);
}  // namespace wide_unit
#endif

}  // namespace pavnet
