#include "io/record_output.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "io/error_report.hpp"

namespace pavnet {
namespace {

[[noreturn]] void report_write_failure(const TextUnit& unit, Outcome outcome,
                                       ErrorContext context) {
  if (outcome == Outcome::kDiskFull) {
    report_run_time_error(errors::kDiskFull, context, unit.name_view());
  }
  if (unit.access == Access::kReadOnly || outcome == Outcome::kAccessRefused ||
      outcome == Outcome::kWriteRefused) {
    report_run_time_error(errors::kWriteRefused, context, unit.name_view());
  }
  // Any other failure still loses results, so it is reported too.
  report_run_time_error(errors::kWriteFailed, context, unit.name_view());
}

void write_all(const TextUnit& unit, const unsigned char* bytes, std::size_t count,
               ErrorContext context) {
  while (count > 0) {
    const CallResult written = file_system().write(unit.handle, bytes, count);
    if (written.outcome != Outcome::kDone) report_write_failure(unit, written.outcome, context);
    // A write that takes nothing would never finish.
    if (written.value <= 0) report_write_failure(unit, Outcome::kOther, context);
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
  const CallResult length = file_system().size(unit.handle);
  if (length.outcome == Outcome::kDone && length.value == 0) return;
  const Outcome cut = file_system().truncate(unit.handle, 0);
  if (cut != Outcome::kDone) report_write_failure(unit, cut, ErrorContext::ErrWrite);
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
  const Outcome closed = file_system().close(unit.handle);
  // Only a written file can lose data when its close fails.
  if (closed != Outcome::kDone && unit.writing) {
    report_write_failure(unit, closed, ErrorContext::ErrClose);
  }
}

}  // namespace pavnet
