/*
 * Runs the engine on files held in memory and gathers its exit status, both output streams and
 * results.out into one value, then words the first difference between two such values. The session
 * closes before the outputs are read.
 */
#include "support/whole_run.hpp"

#include <algorithm>

#include "app/start_up.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_file_system.hpp"

namespace pavnet::testing {
namespace {

std::string difference(const char* what, const std::string& one, const std::string& other) {
  const auto at = std::mismatch(one.begin(), one.end(), other.begin(), other.end());
  // The four-iterator std::mismatch stops at the end of the shorter string, so a prefix of the
  // other differs at its own length.
  const std::size_t offset = static_cast<std::size_t>(at.first - one.begin());
  // Up to 24 bytes of context: offset 100 starts at 76, offset 10 at 0, where the unsigned
  // subtraction would wrap.
  const std::size_t from = offset < 24 ? 0 : offset - 24;
  return std::string(what) + " differ at byte " + std::to_string(offset) + " of " +
         std::to_string(one.size()) + " and " + std::to_string(other.size()) + ": [" +
         one.substr(from, 48) + "] against [" + other.substr(from, 48) + "]";
}

}  // namespace

WholeRun run_in_memory(const InstallFiles& files, Evaluation evaluation) {
  MemoryFileSystem system;
  system.files = {{"TRAINING.WEIGHTS", files.weights},
                  {"runs.info", files.runs},
                  {"query.info", files.query},
                  {"results.out", "old\r\n"}};
  system.read_sizes = files.read_sizes;
  // Stays -1 if run_engine returns without throwing EngineEnded.
  int status = -1;
  {
    EngineSession session(system);
    try {
      run_engine(evaluation);
    } catch (const EngineEnded& ended) {
      status = ended.status;
    }
  }
  return {status, system.out, system.err, system.files["results.out"]};
}

std::string first_difference(const WholeRun& one, const WholeRun& other) {
  if (one.status != other.status) {
    return "status " + std::to_string(one.status) + " against " + std::to_string(other.status);
  }
  if (one.out != other.out) return difference("stdout", one.out, other.out);
  if (one.err != other.err) return difference("stderr", one.err, other.err);
  if (one.results != other.results) return difference("results.out", one.results, other.results);
  return "";
}

}  // namespace pavnet::testing
