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
  // A 4-byte real times 1000 is exact in 8 bytes, and so is the fraction
  // of any 8-byte real: the nearest multiple of 0.001, ties away from zero,
  // is found without a further rounding.
  const double scaled = std::fabs(static_cast<double>(value) * 1000.0);
  std::array<char, kFieldWidth> field;
  if (!(scaled < 9999999.5)) {
    field.fill('*');
    return field;
  }
  auto thousandths = static_cast<std::uint32_t>(scaled);
  thousandths += scaled - static_cast<double>(thousandths) >= 0.5;
  const bool negative = value < 0.0f && thousandths != 0;
  if (negative && thousandths > 999999) {
    field.fill('*');
    return field;
  }
  // The field in one 8-byte word, byte i holding character i: blanks, the
  // integer digits, the point at byte 4 and three decimals. Every digit is
  // found on its own rather than one after another.
  const std::uint32_t whole = thousandths / 1000;
  const std::uint32_t part = thousandths % 1000;
  const auto byte = [](std::uint64_t c, int at) { return c << (8 * at); };
  std::uint64_t text = byte(' ', 0) | byte(' ', 1) | byte(' ', 2) | byte(' ', 3) | byte('.', 4) |
                       byte('0' + part / 100, 5) | byte('0' + part / 10 % 10, 6) |
                       byte('0' + part % 10, 7);
  const int whole_digits = whole >= 1000 ? 4 : whole >= 100 ? 3 : whole >= 10 ? 2 : whole >= 1;
  const std::uint64_t digits = byte('0' + whole / 1000, 0) | byte('0' + whole / 100 % 10, 1) |
                               byte('0' + whole / 10 % 10, 2) | byte('0' + whole % 10, 3);
  // The last whole_digits bytes of the four integer places take the digits.
  const std::uint64_t kept = whole_digits == 0 ? 0 : ~std::uint64_t{0} << (8 * (4 - whole_digits));
  const std::uint64_t places = 0xFFFFFFFFu & kept;
  text = (text & ~places) | (digits & places);
  if (negative) {
    const int sign_at = 3 - whole_digits;
    text = (text & ~byte(0xFF, sign_at)) | byte('-', sign_at);
  }
  static_assert(std::endian::native == std::endian::little);
  return std::bit_cast<std::array<char, kFieldWidth>>(text);
}

void write_fixed_record(TextUnit& unit, float value) {
  if (!unit.writing) {
    cut_file(unit);
    unit.writing = true;
  }
  // The record in two words, bytes in file order: two blanks and the
  // field's first six characters, then its last two and CR LF. Built in
  // registers, it is never stored piecewise and read back whole, which
  // stalls.
  const auto field = std::bit_cast<std::uint64_t>(format_fixed(value));
  const std::uint64_t head = field << 16 | 0x2020u;
  const auto tail = static_cast<std::uint32_t>(field >> 48) | std::uint32_t{0x0A0D} << 16;
  unsigned char record[2 + kFieldWidth + 2];
  std::memcpy(record, &head, sizeof head);
  std::memcpy(record + sizeof head, &tail, sizeof tail);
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
