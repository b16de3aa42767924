#include "net/exponential.hpp"

namespace pavnet {
namespace {

using Exponential = double (*)(double);

#if defined(__x86_64__)
[[gnu::target("fma")]] double fused_exponential(double argument) {
  return exponential_parts::exponential_of(argument);
}
#endif

Exponential exponential_for_this_processor() {
#if defined(__x86_64__)
  // May run before the constructors that would set up the feature query.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("fma")) return fused_exponential;
#endif
  return portable_exponential;
}

const Exponential kExponential = exponential_for_this_processor();

}  // namespace

double portable_exponential(double argument) { return exponential_parts::exponential_of(argument); }

double exponential(double argument) { return kExponential(argument); }

}  // namespace pavnet
