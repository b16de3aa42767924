#pragma once

#include <string>

#include "passes/prediction_passes.hpp"
#include "support/install_grammar.hpp"

namespace pavnet::testing {

// Everything a run leaves.
struct WholeRun {
  int status;
  std::string out;
  std::string err;
  std::string results;

  bool operator==(const WholeRun&) const = default;
};

// Runs the engine in memory on the install folder, results.out holding
// "old" records at first.
WholeRun run_in_memory(const InstallFiles& files, Evaluation evaluation);

// Where two runs first differ, for a failure message.
std::string first_difference(const WholeRun& one, const WholeRun& other);

}  // namespace pavnet::testing
