// Feeds arbitrary files to read_values with an arbitrary list of integer and
// real destinations. Every input must end in values or in one of the
// reader's own reports, and every real read must be finite.
#include <sys/mman.h>
#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "io/error_catalogue.hpp"
#include "io/record_input.hpp"
#include "support/test_file_system.hpp"

namespace {

using pavnet::testing::EngineEnded;
using pavnet::testing::TestFileSystem;

// One of the reader's own reports, exactly as the catalogue words it.
bool is_reader_report(const std::string& err, const std::string& name) {
  for (const pavnet::ErrorEntry& entry : pavnet::errors::kReadErrors) {
    const std::string report = "\r\nrun-time error F" + std::to_string(entry.number) + ": READ(" +
                               name + ")\r\n- " + std::string(entry.message) + "\r\n";
    if (err == report) return true;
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
  const pavnet::testing::EngineSession session(system);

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
    if (ended.status != 1 || !is_reader_report(system.err, path)) std::abort();
  }
  return 0;
}
