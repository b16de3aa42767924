// Feeds arbitrary files to read_values with an arbitrary list of integer and
// real destinations. Every input must end in values or in one of the
// reader's own reports, and every real read must be finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "io/record_input.hpp"
#include "io/record_output.hpp"
#include "support/test_file_system.hpp"

namespace {

using pavnet::testing::EngineEnded;
using pavnet::testing::TestFileSystem;

bool is_reader_report(const std::string& err) {
  static const char* const kNumbers[] = {"F6500", "F6501", "F6100", "F6101", "F6102",
                                         "F6103", "F6104", "F6302", "F6303", "F6502",
                                         "F6503", "F6504"};
  const std::string lead = "\r\nrun-time error ";
  if (err.compare(0, lead.size(), lead) != 0 || err.size() < lead.size() + 5) return false;
  const std::string number = err.substr(lead.size(), 5);
  for (const char* known : kNumbers) {
    if (number == known) return err.compare(lead.size() + 5, 7, ": READ(") == 0;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input file lives in memory: rewriting a disk file for every input
  // would make the file system, not the reader, the slow part.
  static const int memory_file = ::memfd_create("fuzz-input", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(memory_file);
  if (size < 2) return 0;

  // Two leading bytes choose the destinations: how many, and which are integers.
  const int count = 1 + (data[0] & 7);
  const unsigned integer_mask = data[1];
  const auto content = static_cast<ssize_t>(size - 2);
  if (::ftruncate(memory_file, 0) != 0 || ::pwrite(memory_file, data + 2, size - 2, 0) != content) {
    std::abort();
  }

  TestFileSystem system;
  pavnet::use_file_system(system);
  pavnet::forget_units();
  pavnet::reset_program_end();

  float reals[8] = {};
  std::int32_t integers[8] = {};
  std::vector<pavnet::Destination> destinations;
  for (int i = 0; i < count; ++i) {
    if ((integer_mask >> i) & 1u) {
      destinations.emplace_back(integers[i]);
    } else {
      destinations.emplace_back(reals[i]);
    }
  }
  pavnet::TextUnit& unit =
      pavnet::open_existing(3, path.data(), static_cast<std::int32_t>(path.size()));
  try {
    // Each call takes at least one record, so the file's end is always met.
    for (;;) {
      pavnet::read_values(unit, destinations);
      for (float real : reals) {
        if (!std::isfinite(real)) std::abort();
      }
    }
  } catch (const EngineEnded& ended) {
    if (ended.status != 1 || !is_reader_report(system.err)) std::abort();
  }
  return 0;
}
