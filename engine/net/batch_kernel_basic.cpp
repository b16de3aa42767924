// The batch evaluation for every processor, in the compiler's portable
// vectors: on 64-bit x86 the basic vector unit, two 8-byte reals wide.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#endif
#if defined(__GNUC__)
// A 32-byte vector is passed in memory where the processor has no register
// that wide: every function taking or giving one is defined here, so the
// difference never matters.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include <cfloat>

#include "net/batch_kernel.hpp"
#include "net/exponential.hpp"

namespace pavnet::basic_unit {
#define PAVNET_KERNEL_TARGET
namespace {

Wide rounded_to_4_bytes(Wide value) {
  return __builtin_convertvector(__builtin_convertvector(value, Narrow), Wide);
}

Wide exponential(Wide argument) {
  Wide result;
  for (int i = 0; i < 4; ++i) result[i] = pavnet::exponential(argument[i]);
  return result;
}

}  // namespace

#include "net/batch_kernel.inc"
#undef PAVNET_KERNEL_TARGET
}  // namespace pavnet::basic_unit
