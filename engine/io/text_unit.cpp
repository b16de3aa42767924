#include "io/text_unit.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include "io/error_report.hpp"

namespace pavnet {
namespace {

TextUnit units[kUnitCount];
int connected_count = 0;

[[noreturn]] void report_open_failure(const TextUnit& unit, Outcome outcome) {
  const ErrorEntry* error = &errors::kOpenFailed;
  switch (outcome) {
    case Outcome::kMissing: error = &errors::kFileNotFound; break;
    case Outcome::kAccessRefused: error = &errors::kAccessDenied; break;
    case Outcome::kTooManyOpen: error = &errors::kTooManyOpen; break;
    case Outcome::kInvalidName: error = &errors::kInvalidName; break;
    case Outcome::kNoReader: error = &errors::kNoReader; break;
    case Outcome::kLocked: error = &errors::kLocked; break;
    default: break;
  }
  report_run_time_error(*error, ErrorContext::ErrOpen, unit.name_view());
}

constexpr Access kAnyFile[] = {Access::kReadWrite, Access::kReadOnly, Access::kWriteOnly};
constexpr Access kPipeReadEnd[] = {Access::kReadOnly};
constexpr Access kPipeWriteEnd[] = {Access::kWriteOnly};

}  // namespace

TextUnit& unit_slot(int index) { return units[index]; }

void forget_units() {
  for (TextUnit& unit : units) unit.connected = false;
  connected_count = 0;
}

TextUnit& open_existing(std::int32_t unit_number, const char* name, std::int32_t name_length) {
  // Made afresh in place: a temporary of the unit's size on the stack would
  // overflow a small one.
  TextUnit& unit = *std::construct_at(&units[connected_count]);
  unit.unit_number = unit_number;

  int first = 0;
  int last = name_length < kMaxNameLength ? name_length : kMaxNameLength;
  while (first < last && name[first] == ' ') ++first;
  while (last > first && name[last - 1] == ' ') --last;
  unit.name_length = last - first;
  for (int i = 0; i < unit.name_length; ++i) unit.name[i] = name[first + i];
  unit.name[unit.name_length] = '\0';

  std::span<const Access> modes = kAnyFile;
  unit.kind = file_system().kind(unit.name);
  if (unit.kind == FileKind::kSocket) {
    report_run_time_error(errors::kSocket, ErrorContext::ErrOpen, unit.name_view());
  }
  // A folder opens here for reading, and would fail only at its first read
  // or write, a folder for query.info after the default pass had been
  // written over results.out: refused at the open, as Windows refuses it.
  if (unit.kind == FileKind::kFolder) report_open_failure(unit, Outcome::kAccessRefused);
  if (unit.kind == FileKind::kPipe) {
    modes = unit_number == kResultsUnit ? std::span<const Access>(kPipeWriteEnd)
                                        : std::span<const Access>(kPipeReadEnd);
  }
  OpenResult opened;
  for (Access access : modes) {
    opened = file_system().open(unit.name, access);
    if (opened.outcome == Outcome::kDone) {
      unit.access = access;
      break;
    }
  }
  if (opened.outcome != Outcome::kDone) report_open_failure(unit, opened.outcome);

  unit.handle = opened.handle;
  unit.connected = true;
  ++connected_count;
  return unit;
}

unsigned char next_byte_slow(TextUnit& unit) {
  // Once a read has found the end, the unit stays there: a file still being
  // written must not lend the run values it did not hold when its end was
  // read.
  if (!unit.end_of_file_seen) {
    const CallResult got = file_system().read(unit.handle, unit.input_block, kInputBlockSize);
    if (got.outcome != Outcome::kDone) {
      report_run_time_error(errors::kReadFailed, ErrorContext::ErrRead, unit.name_view());
    }
    if (got.value > 0) {
      unit.any_byte_read = true;
      unit.last_byte_was_lf = unit.input_block[got.value - 1] == '\n';
      unit.read_position = 1;
      unit.read_end = static_cast<std::size_t>(got.value);
      return unit.input_block[0];
    }
    unit.end_of_file_seen = true;
  }
  if (unit.any_byte_read && !unit.last_byte_was_lf && !unit.final_lf_supplied) {
    // The last record lacks its LF: read it as if it had one.
    unit.final_lf_supplied = true;
    unit.input_block[0] = '\n';
    unit.read_position = 1;
    unit.read_end = 1;
    return '\n';
  }
  report_run_time_error(errors::kEndOfFile, ErrorContext::ErrRead, unit.name_view());
}

void lock_for_writing(const TextUnit& unit) {
  if (unit.kind != FileKind::kRegular) return;
  const Outcome locked = file_system().lock(unit.handle);
  if (locked == Outcome::kLocked) report_open_failure(unit, locked);
}

void refuse_same_file(const TextUnit& written, const TextUnit& read) {
  const CallResult same = file_system().same_file(written.handle, read.handle);
  if (same.outcome != Outcome::kDone) report_open_failure(written, same.outcome);
  if (same.value == 0) return;
  char message[errors::kSameFile.message.size() + kMaxNameLength];
  const std::string_view lead = errors::kSameFile.message;
  const std::string_view name = read.name_view();
  std::copy(lead.begin(), lead.end(), message);
  std::copy(name.begin(), name.end(), message + lead.size());
  report_run_time_error(errors::kSameFile.number, ErrorContext::ErrOpen, written.name_view(),
                        std::string_view(message, lead.size() + name.size()));
}

}  // namespace pavnet
