/*
 * Routes batch evaluation and exponentials to wide_unit or basic_unit according to the vector unit
 * named. forward_batch picks the unit itself, while the forms that take a unit do not check the
 * processor, so their callers must ask has_vector_unit first. Outside 64-bit x86 even kWide falls
 * through to basic_unit.
 */
#include "net/forward_batch.hpp"

#include "net/batch_kernel.hpp"

namespace pavnet {

bool has_vector_unit(VectorUnit unit) {
#if defined(__x86_64__)
  if (unit == VectorUnit::kWide) {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }
#endif
  return unit == VectorUnit::kBasic;
}

void exponentials_on(VectorUnit unit, const double* arguments, double* results,
                     std::int32_t count) {
#if defined(__x86_64__)
  if (unit == VectorUnit::kWide) return wide_unit::exponentials(arguments, results, count);
#endif
  (void)unit;
  basic_unit::exponentials(arguments, results, count);
}

std::int32_t forward_batch_on(VectorUnit unit, const EngineRecords& network,
                              const NonZeroTerms& terms, const BatchValues& inputs,
                              std::int32_t count, BatchValues& outputs) {
#if defined(__x86_64__)
  if (unit == VectorUnit::kWide) {
    return wide_unit::evaluate_batch(network, terms, inputs, count, outputs);
  }
#endif
  (void)unit;
  return basic_unit::evaluate_batch(network, terms, inputs, count, outputs);
}

std::int32_t forward_batch(const EngineRecords& network, const NonZeroTerms& terms,
                           const BatchValues& inputs, std::int32_t count, BatchValues& outputs) {
  // Chosen on the first call and kept for the process; initialisation of a local static is
  // thread-safe, so worker threads may make that first call together.
  static const VectorUnit unit =
      has_vector_unit(VectorUnit::kWide) ? VectorUnit::kWide : VectorUnit::kBasic;
  return forward_batch_on(unit, network, terms, inputs, count, outputs);
}

}  // namespace pavnet
