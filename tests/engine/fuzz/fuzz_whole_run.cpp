// Runs the engine twice on one install folder made from the input, in
// batches and pass by pass, and requires the same results.out bytes, the
// same reports, the same standard output and the same status. The folder's
// query file is drawn from the reader's whole grammar, across the input
// block's boundary and through short reads (support/install_grammar.hpp).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/install_grammar.hpp"
#include "support/whole_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pavnet::testing;
  const InstallFiles files = install_from_bytes(data, size);
  const WholeRun batches = run_in_memory(files, pavnet::Evaluation::kBatches);
  const WholeRun passes = run_in_memory(files, pavnet::Evaluation::kPassByPass);
  if (batches != passes) {
    std::fprintf(stderr, "batches and passes differ: %s\n",
                 first_difference(batches, passes).c_str());
    std::abort();
  }
  return 0;
}
