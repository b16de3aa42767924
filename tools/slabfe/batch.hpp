#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "assembly.hpp"
#include "case_solver.hpp"

// Many cases in one run, so that the joint table is built once for all of
// them: a search or a sweep of thousands of solves would otherwise pay for
// the table on every case.
namespace slabfe {

// The cases of a batch file: one case per line, the six inputs of `solve`
// separated by blanks; blank lines are skipped. Throws std::invalid_argument
// naming the line of the first malformed or unsolvable case.
std::vector<CaseInput> parse_batch(std::string_view text);

// The whole of a regular file; throws std::runtime_error naming the file if
// it cannot be read or is not a regular file (a device would be read without
// end, a FIFO would block).
std::string read_regular_file(const std::string& path);

// Solves every case on up to `jobs` threads, the table first, and returns
// the results in the cases' order.
std::vector<CaseResult> solve_batch(const std::vector<CaseInput>& cases, const MeshOptions& mesh,
                                    int jobs);

}  // namespace slabfe
