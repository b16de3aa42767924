#include "io/record_output.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "io/error_report.hpp"

namespace pavnet {
namespace {

// Write failures that are neither a full disk nor a refusal still lose
// results, so they are reported too, under a number of their own.
constexpr int kWriteFailedOtherwise = 6423;

bool closing_down = false;
int closing_status = 0;

[[noreturn]] void report_write_failure(const TextUnit& unit, int error, ErrorContext context) {
  if (error == ENOSPC || error == EDQUOT) {
    report_run_time_error(6422, context, unit.name_view(), "disk full");
  }
  if (unit.access == Access::kReadOnly || error == EACCES || error == EPERM || error == EROFS ||
      error == EBADF || error == EAGAIN || error == ETXTBSY) {
    report_run_time_error(6421, context, unit.name_view(), "write refused");
  }
  report_run_time_error(kWriteFailedOtherwise, context, unit.name_view(),
                        "the system reported a write failure");
}

void write_all(const TextUnit& unit, const unsigned char* bytes, std::size_t count,
               ErrorContext context) {
  while (count > 0) {
    const SystemResult written = file_system().write(unit.handle, bytes, count);
    if (written.error == EINTR) continue;
    if (written.error != 0) report_write_failure(unit, written.error, context);
    // A write that takes nothing would never finish.
    if (written.value <= 0) report_write_failure(unit, EIO, context);
    bytes += written.value;
    count -= static_cast<std::size_t>(written.value);
  }
}

// The buffer is emptied before the write, so bytes whose write failed are
// never written again.
void flush_output(TextUnit& unit, ErrorContext context) {
  const std::size_t count = unit.output_fill;
  unit.output_fill = 0;
  write_all(unit, unit.output_buffer, count, context);
}

void store_bytes(TextUnit& unit, const unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    if (unit.output_fill == kOutputBufferSize) flush_output(unit, ErrorContext::ErrWrite);
    const std::size_t taken = std::min(kOutputBufferSize - unit.output_fill, count);
    std::memcpy(unit.output_buffer + unit.output_fill, bytes, taken);
    unit.output_fill += taken;
    bytes += taken;
    count -= taken;
  }
}

// Empties the file at the start of the run's first record. A file that is
// already empty needs no cut, so a read-only empty file does not fail here.
void cut_file(const TextUnit& unit) {
  const SystemResult length = file_system().size(unit.handle);
  if (length.error == 0 && length.value == 0) return;
  for (;;) {
    const SystemResult cut = file_system().truncate(unit.handle, 0);
    if (cut.error == EINTR) continue;
    if (cut.error != 0) report_write_failure(unit, cut.error, ErrorContext::ErrWrite);
    return;
  }
}

std::array<char, kFieldWidth> marker_field(float value) {
  std::array<char, kFieldWidth> field;
  field.fill('.');
  std::string_view marker = "1#QNAN";
  if (std::isinf(value)) {
    marker = "1#INF";
  } else if (std::bit_cast<std::uint32_t>(value) == 0xFFC00000u) {
    marker = "1#IND";
  }
  std::copy(marker.begin(), marker.end(), field.begin());
  return field;
}

}  // namespace

std::array<char, kFieldWidth> format_fixed(float value) {
  if (!std::isfinite(value)) return marker_field(value);
  // A 4-byte real times 1000 is exact in 8 bytes, so one rounding, half away
  // from zero, gives the nearest multiple of 0.001.
  const double thousandths = std::round(static_cast<double>(value) * 1000.0);
  const bool negative = thousandths < 0.0;
  const double magnitude = std::fabs(thousandths);
  std::array<char, kFieldWidth> field;
  if (magnitude > (negative ? 999999.0 : 9999999.0)) {
    field.fill('*');
    return field;
  }
  // The field is built right to left in one 8-byte word, byte i holding
  // character i, so it never passes through memory byte by byte.
  std::uint64_t text = 0x2020202020202020u;
  int at = kFieldWidth - 1;
  const auto put = [&text, &at](char c) {
    const int shift = 8 * at--;
    text = (text & ~(std::uint64_t{0xFF} << shift)) |
           (std::uint64_t{static_cast<unsigned char>(c)} << shift);
  };
  auto digits = static_cast<std::uint32_t>(magnitude);
  for (int decimal = 0; decimal < 3; ++decimal) {
    put(static_cast<char>('0' + digits % 10));
    digits /= 10;
  }
  put('.');
  for (; digits > 0; digits /= 10) put(static_cast<char>('0' + digits % 10));
  if (negative) put('-');
  static_assert(std::endian::native == std::endian::little);
  return std::bit_cast<std::array<char, kFieldWidth>>(text);
}

void write_fixed_record(TextUnit& unit, float value) {
  if (!unit.writing) {
    cut_file(unit);
    unit.writing = true;
  }
  unsigned char record[2 + kFieldWidth + 2] = {' ', ' '};
  const std::array<char, kFieldWidth> field = format_fixed(value);
  std::memcpy(record + 2, field.data(), kFieldWidth);
  record[2 + kFieldWidth] = '\r';
  record[3 + kFieldWidth] = '\n';
  if (unit.output_fill + sizeof record <= kOutputBufferSize) {
    // The whole record fits before the buffer is full: no block to write.
    std::memcpy(unit.output_buffer + unit.output_fill, record, sizeof record);
    unit.output_fill += sizeof record;
    return;
  }
  store_bytes(unit, record, sizeof record);
}

void close_unit(TextUnit& unit) {
  unit.connected = false;
  if (unit.output_fill > 0) flush_output(unit, ErrorContext::ErrClose);
  const SystemResult closed = file_system().close(unit.handle);
  // Only a written file can lose data when its close fails.
  if (closed.error != 0 && closed.error != EINTR && unit.writing) {
    report_write_failure(unit, closed.error, ErrorContext::ErrClose);
  }
}

void stop_with_message(const char* text, int length) {
  char line[256];
  const int kept = std::min(length, static_cast<int>(sizeof line) - 2);
  std::memcpy(line, text, static_cast<std::size_t>(kept));
  line[kept] = '\r';
  line[kept + 1] = '\n';
  file_system().console_write(1, line, static_cast<std::size_t>(kept) + 2);
  exit_engine(0);
}

void exit_engine(int status) {
  closing_down = true;
  closing_status = status;
  for (int i = 0; i < kUnitCount; ++i) {
    TextUnit& unit = unit_slot(i);
    if (unit.connected) close_unit(unit);
  }
  end_process(status);
}

void end_after_report() {
  if (closing_down) end_process(closing_status);
  exit_engine(1);
}

void reset_program_end() {
  closing_down = false;
  closing_status = 0;
}

}  // namespace pavnet
