// Feeds arbitrary 4-byte reals to write_fixed_record on a results file that
// already holds something, through a file layer that fails one write, cut or
// close, or hands over only a few bytes per write. Every field must be the
// nearest multiple of 0.001 written as the record format says, and the file
// must end up holding every record, or the blocks written before the failing
// write with a write report saying so, or its old content when the cut was
// refused.
#include <sys/mman.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/error_catalogue.hpp"
#include "io/program_end.hpp"
#include "io/record_output.hpp"
#include "support/test_file_system.hpp"

namespace {

using pavnet::testing::CallKind;
using pavnet::testing::EngineEnded;
using pavnet::testing::TestFileSystem;

// The field by another road: the C library's exact decimal rounding, with
// ties (possible only for values the real holds exactly) taken away from zero.
std::string expected_field(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (std::isinf(value)) return "1#INF...";
  if (std::isnan(value)) return bits == 0xFFC00000u ? "1#IND..." : "1#QNAN..";
  const double thousandths = static_cast<double>(value) * 1000.0;  // exact
  char text[64];
  const double magnitude = std::fabs(thousandths);
  if (magnitude - std::floor(magnitude) == 0.5) {
    const long long away = static_cast<long long>(magnitude + 0.5);
    std::snprintf(text, sizeof text, "%s%lld.%03lld", value < 0 ? "-" : "", away / 1000,
                  away % 1000);
  } else {
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  }
  std::string field = text;
  if (field.rfind("-0.", 0) == 0) field.erase(1, 1);
  if (field.rfind("0.", 0) == 0) field.erase(0, 1);
  if (field == "-.000") field = ".000";
  if (field.size() > 8) return "********";
  return std::string(8 - field.size(), ' ') + field;
}

bool is_write_report(const std::string& err, const std::string& name) {
  for (const char* operation : {"WRITE", "CLOSE"}) {
    for (const pavnet::ErrorEntry& entry :
         {pavnet::errors::kWriteRefused, pavnet::errors::kDiskFull, pavnet::errors::kWriteFailed}) {
      if (err == "\r\nrun-time error F" + std::to_string(entry.number) + ": " + operation + "(" +
                     name + ")\r\n- " + std::string(entry.message) + "\r\n") {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int memory_file = ::memfd_create("fuzz-results", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(memory_file);
  if (size < 4) return 0;

  // Four leading bytes: the failing call's kind and error, which call fails,
  // the most a write takes, and how long the old content is.
  static constexpr CallKind kKinds[] = {CallKind::kWrite, CallKind::kCut, CallKind::kClose};
  static constexpr int kErrors[] = {ENOSPC, EACCES, EIO, EINTR, EAGAIN, EDQUOT, EFBIG, EPIPE};
  TestFileSystem system;
  system.faults.failing_kind = kKinds[data[0] % 3];
  system.faults.error = kErrors[(data[0] >> 2) & 7];
  system.faults.failing_call = data[1] % 8;  // 0: nothing fails
  if (data[2] != 0) system.faults.write_limit = data[2];
  const std::string old_content(data[3], 'o');
  if (::ftruncate(memory_file, 0) != 0 ||
      ::pwrite(memory_file, old_content.data(), old_content.size(), 0) !=
          static_cast<ssize_t>(old_content.size())) {
    std::abort();
  }

  std::string expected;
  const pavnet::testing::EngineSession session(system);
  pavnet::TextUnit& unit = pavnet::open_existing(pavnet::kResultsUnit, path.data(),
                                                 static_cast<std::int32_t>(path.size()));
  try {
    for (std::size_t at = 4; at + 4 <= size; at += 4) {
      float value;
      std::memcpy(&value, data + at, sizeof value);
      const std::array<char, pavnet::kFieldWidth> field = pavnet::format_fixed(value);
      if (std::string(field.data(), field.size()) != expected_field(value)) std::abort();
      expected += "  " + expected_field(value) + "\r\n";
      pavnet::write_fixed_record(unit, value);
    }
    pavnet::exit_engine(1);
  } catch (const EngineEnded& ended) {
    if (ended.status != 1) std::abort();
  }

  std::string content(static_cast<std::size_t>(::lseek(memory_file, 0, SEEK_END)), '\0');
  if (::pread(memory_file, content.data(), content.size(), 0) !=
      static_cast<ssize_t>(content.size())) {
    std::abort();
  }
  if (expected.empty()) expected = old_content;  // no record, no cut
  if (system.err.empty()) {
    if (content != expected) std::abort();
  } else {
    if (!is_write_report(system.err, path)) std::abort();
    if (system.faults.error == EINTR) std::abort();  // retried, never reported
    const bool prefix = expected.compare(0, content.size(), content) == 0;
    if (!prefix && content != old_content) std::abort();
    // Whole blocks: what is on the file follows from the call that failed,
    // and the bytes of a failed write are never written again.
    if (system.faults.write_limit == SIZE_MAX) {
      const std::size_t failed = static_cast<std::size_t>(system.faults.failing_call);
      std::string implied = expected;
      if (system.faults.failing_kind == CallKind::kCut) implied = old_content;
      if (system.faults.failing_kind == CallKind::kWrite) {
        implied = expected.substr(0, (failed - 1) * pavnet::kOutputBufferSize);
      }
      if (content != implied) std::abort();
    }
  }
  return 0;
}
