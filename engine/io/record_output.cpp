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

// Bytes in file order, character i in byte i.
constexpr std::uint32_t places_of(const char (&text)[5]) {
  std::uint32_t bytes = 0;
  for (int i = 0; i < 4; ++i)
    bytes |= std::uint32_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return bytes;
}

// The four integer places of a field for each whole part it can show: the
// digits to the right, blanks before them, no digit at all for 0, and for
// a negative value a minus just before the first digit. A table rather
// than digits found one by one: the fields of one network vary in length
// from one to the next, and a branch on each length is mispredicted.
constexpr std::uint32_t kPositiveWholes = 10000;  // below 10^4: four places
constexpr std::uint32_t kNegativeWholes = 1000;   // one place for the minus
constexpr auto kIntegerPlaces = [] {
  std::array<std::uint32_t, kPositiveWholes + kNegativeWholes> table{};
  for (std::uint32_t whole = 0; whole < table.size(); ++whole) {
    const bool negative = whole >= kPositiveWholes;
    std::uint32_t rest = negative ? whole - kPositiveWholes : whole;
    char text[5] = "    ";
    int at = 3;
    for (; rest > 0; rest /= 10) text[at--] = static_cast<char>('0' + rest % 10);
    if (negative) text[at] = '-';
    table[whole] = places_of(text);
  }
  return table;
}();

// The three decimals of each number of thousandths below 1000.
constexpr auto kDecimals = [] {
  std::array<std::uint32_t, 1000> table{};
  for (std::uint32_t part = 0; part < table.size(); ++part) {
    const char text[5] = {static_cast<char>('0' + part / 100),
                          static_cast<char>('0' + part / 10 % 10),
                          static_cast<char>('0' + part % 10), 0, 0};
    table[part] = places_of(text);
  }
  return table;
}();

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
  // The field in one 8-byte word, byte i holding character i: the integer
  // places, the point at byte 4 and three decimals, both parts from tables.
  const std::uint32_t whole = thousandths / 1000;
  const std::uint32_t part = thousandths % 1000;
  const std::uint64_t text = kIntegerPlaces[whole + (negative ? kPositiveWholes : 0)] |
                             std::uint64_t{'.'} << 32 | std::uint64_t{kDecimals[part]} << 40;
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
  const Outcome closed = file_system().close(unit.handle);
  // Only a written file can lose data when its close fails.
  if (closed != Outcome::kDone && unit.writing) {
    report_write_failure(unit, closed, ErrorContext::ErrClose);
  }
}

}  // namespace pavnet
