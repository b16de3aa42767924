// Compares every form of the engine's exponential with the C library's on
// many arguments: the arguments where the library's own sequences differ,
// the kinds the passes give it, -(gain * sum) of two 4-byte
// reals, and reals spread over every range with its own case. Prints, for
// the library and for each form, a digest of all results and the number of
// arguments on which the form differs from the library. The digests do not
// depend on the order of evaluation, so a run under other processor
// settings can be compared with this one.
// Usage: exponential_proof [ARGUMENTS] [THREADS]
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "net/exponential.hpp"
#include "net/forward_batch.hpp"

namespace {

using pavnet::VectorUnit;

std::uint64_t mixed(std::uint64_t value) {
  value += 0x9e3779b97f4a7c15u;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9u;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebu;
  return value ^ (value >> 31);
}

// Where the library's sequence with fused multiply-add and the one without
// differ: the engine once used these to tell which one it met.
constexpr double kProbes[] = {
    0x1.2beae456d79cp+1,   0x1.f05c62512d1ep+5,   0x1.d54d8b9b0004p+4,   0x1.3b552b489a9p-1,
    -0x1.45716222412c7p+5, 0x1.47d977e3fbd32p+6,  -0x1.2760f0d0d58f2p+6, 0x1.864dac9812234p+4,
    0x1.734d970159fd4p+6,  -0x1.423740552e594p+6, 0x1.0267917684cd6p+6,  0x1.18837020c764ep+6,
    -0x1.7edbca8fe3293p+5, 0x1.255a875d2bb28p+5,  0x1.958edd1657d4p+5,   0x1.c8c1c11cf9b8p+0,
};
constexpr std::uint64_t kProbeCount = sizeof kProbes / sizeof kProbes[0];

// The i-th argument, the same on every run: the probes first.
double argument(std::uint64_t i) {
  if (i < kProbeCount) return kProbes[i];
  const std::uint64_t a = mixed(i);
  const std::uint64_t b = mixed(a);
  switch (i % 4) {
    case 0: {  // -(gain * sum) of finite 4-byte reals, half of them with a usual gain
      const float sum = std::bit_cast<float>(static_cast<std::uint32_t>(a) & 0xFF7FFFFFu);
      const float gains[] = {1.0f, 0.5f, 2.0f, 4.0f, -1.0f, 40.0f, 0.1f, 3.0f};
      const float gain =
          (b & 1) != 0 ? gains[(b >> 1) & 7]
                       : std::bit_cast<float>(static_cast<std::uint32_t>(b >> 32) & 0xC3FFFFFFu);
      return -(static_cast<double>(gain) * static_cast<double>(sum));
    }
    case 1:  // where the result is neither 0 nor beyond the 8-byte range
      return -746.0 + 1456.0 * static_cast<double>(a >> 11) * 0x1p-53;
    case 2:  // any 4-byte pattern, infinities and NaNs included
      return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(a)));
    default:  // any 8-byte real below 2048 in magnitude
      return std::bit_cast<double>(a & 0xC09FFFFFFFFFFFFFu);
  }
}

constexpr int kForms = 5;
const char* const kFormNames[kForms] = {"library", "scalar", "portable", "basic unit", "wide unit"};

struct Tally {
  std::uint64_t digest[kForms] = {};
  std::uint64_t differing[kForms] = {};
};

void prove(std::uint64_t first, std::uint64_t end, bool wide, Tally& tally) {
  constexpr std::uint64_t kChunk = 4096;
  std::vector<double> arguments(kChunk);
  std::vector<double> results[kForms];
  for (auto& r : results) r.resize(kChunk);
  for (std::uint64_t start = first; start < end; start += kChunk) {
    const std::int32_t count = static_cast<std::int32_t>(std::min(kChunk, end - start));
    for (std::int32_t i = 0; i < count; ++i) arguments[i] = argument(start + i);
    const std::int32_t padded = (count + 3) / 4 * 4;
    std::fill(arguments.begin() + count, arguments.begin() + padded, 0.0);
    for (std::int32_t i = 0; i < count; ++i) {
      results[0][i] = std::exp(arguments[i]);
      results[1][i] = pavnet::exponential(arguments[i]);
      results[2][i] = pavnet::portable_exponential(arguments[i]);
    }
    pavnet::exponentials_on(VectorUnit::kBasic, arguments.data(), results[3].data(), padded);
    if (wide)
      pavnet::exponentials_on(VectorUnit::kWide, arguments.data(), results[4].data(), padded);
    for (int form = 0; form < kForms; ++form) {
      if (form == 4 && !wide) continue;
      for (std::int32_t i = 0; i < count; ++i) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(results[form][i]);
        tally.digest[form] += mixed((start + i) ^ mixed(bits));
        tally.differing[form] += bits != std::bit_cast<std::uint64_t>(results[0][i]);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000u;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 4;
  const bool wide = pavnet::has_vector_unit(VectorUnit::kWide);
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back(prove, count * t / threads, count * (t + 1) / threads, wide,
                         std::ref(tallies[t]));
  }
  for (std::thread& worker : workers) worker.join();
  Tally total;
  for (const Tally& tally : tallies) {
    for (int form = 0; form < kForms; ++form) {
      total.digest[form] += tally.digest[form];
      total.differing[form] += tally.differing[form];
    }
  }
  std::printf("arguments %llu\n", static_cast<unsigned long long>(count));
  for (int form = 0; form < kForms; ++form) {
    if (form == 4 && !wide) continue;
    std::printf("%-10s digest %016llx differs from the library on %llu\n", kFormNames[form],
                static_cast<unsigned long long>(total.digest[form]),
                static_cast<unsigned long long>(total.differing[form]));
  }
}
