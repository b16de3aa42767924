#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pavnet::testing {

// An install folder's inputs, and how a pipe would hand query.info over.
struct InstallFiles {
  std::string weights;
  std::string runs;
  std::string query;
  std::vector<std::size_t> read_sizes;  // empty: whole blocks
};

// Makes an install folder from arbitrary bytes, for the fuzzer and for the
// random comparisons alike, so both draw on the query reader's whole
// grammar: 1 to 50 inputs, 0 to 3 layers of 0 to 50 neurons (rows and
// columns of zeros, networks that overflow), then query.info as a run of
// plain vectors long enough to put what follows anywhere across the 64 KiB
// input block, followed by records built of every form the reader takes
// (nulls and repeated nulls, r*c, slashes, values spread across records or
// sharing one, blank records, CR, LF and CR LF, quoted and parenthesised
// values, malformed values and values that overflow) or by the bytes
// themselves, repeated so that they fall on every lane of a batch; and the
// sizes a pipe's short reads would have. The layout of the bytes:
//   0 inputs, 1 layers, 2-4 neurons per layer, 5 the network's kind,
//   6 the reads, 7-8 the plain vectors before, 9 the repeats, 10 whether the
//   rest is taken as forms or as bytes, then the rest.
// Without nulls, every form that leaves a query value without one (and the
// bytes themselves) is left out, for comparisons with builds that handled
// those otherwise.
enum class Nulls { kAllowed, kNone };
InstallFiles install_from_bytes(const std::uint8_t* data, std::size_t size,
                                Nulls nulls = Nulls::kAllowed);

// Bytes for install_from_bytes from a seed, for the random comparisons.
std::vector<std::uint8_t> random_install_bytes(std::uint32_t seed);

// The shipped network's files from dist/, with an empty query.
InstallFiles shipped_install();

// Writes the install folder's three input files into the folder.
void write_install(const InstallFiles& files, const std::string& folder);

}  // namespace pavnet::testing
