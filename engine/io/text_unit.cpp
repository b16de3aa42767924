#include "io/text_unit.hpp"

#include <cerrno>

#include "io/error_report.hpp"

namespace pavnet {
namespace {

TextUnit units[kUnitCount];
int connected_count = 0;

// Open failures whose cause has no number of its own.
constexpr int kOpenFailedOtherwise = 6413;

void report_open_failure(const TextUnit& unit, int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      report_run_time_error(6416, ErrorContext::ErrOpen, unit.name_view(), "file not found");
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY:
      report_run_time_error(6414, ErrorContext::ErrOpen, unit.name_view(), "access denied");
    case EMFILE:
    case ENFILE:
      report_run_time_error(6417, ErrorContext::ErrOpen, unit.name_view(), "too many open files");
    case ENAMETOOLONG:
    case EINVAL:
      report_run_time_error(6412, ErrorContext::ErrOpen, unit.name_view(), "invalid file name");
    default:
      report_run_time_error(kOpenFailedOtherwise, ErrorContext::ErrOpen, unit.name_view(),
                            "the system could not open the file");
  }
}

}  // namespace

TextUnit& unit_slot(int index) { return units[index]; }

void forget_units() {
  for (TextUnit& unit : units) unit.connected = false;
  connected_count = 0;
}

TextUnit& open_existing(std::int32_t unit_number, const char* name, std::int32_t name_length) {
  TextUnit& unit = units[connected_count];
  unit = TextUnit{};
  unit.unit_number = unit_number;

  int first = 0;
  int last = name_length < kMaxNameLength ? name_length : kMaxNameLength;
  while (first < last && name[first] == ' ') ++first;
  while (last > first && name[last - 1] == ' ') --last;
  unit.name_length = last - first;
  for (int i = 0; i < unit.name_length; ++i) unit.name[i] = name[first + i];
  unit.name[unit.name_length] = '\0';

  SystemResult opened;
  for (Access access : {Access::kReadWrite, Access::kReadOnly, Access::kWriteOnly}) {
    opened = file_system().open(unit.name, access);
    if (opened.error == 0) {
      unit.access = access;
      break;
    }
  }
  if (opened.error != 0) report_open_failure(unit, opened.error);

  unit.handle = static_cast<int>(opened.value);
  unit.connected = true;
  ++connected_count;
  return unit;
}

unsigned char next_byte_slow(TextUnit& unit) {
  for (;;) {
    const SystemResult got = file_system().read(unit.handle, unit.input_block, kInputBlockSize);
    if (got.error == EINTR) continue;
    if (got.error != 0) {
      report_run_time_error(6500, ErrorContext::ErrRead, unit.name_view(),
                            "the system reported a read failure");
    }
    if (got.value > 0) {
      unit.any_byte_read = true;
      unit.last_byte_was_lf = unit.input_block[got.value - 1] == '\n';
      unit.read_position = 1;
      unit.read_end = static_cast<std::size_t>(got.value);
      return unit.input_block[0];
    }
    break;
  }
  if (unit.any_byte_read && !unit.last_byte_was_lf && !unit.final_lf_supplied) {
    // The last record lacks its LF: read it as if it had one.
    unit.final_lf_supplied = true;
    unit.input_block[0] = '\n';
    unit.read_position = 1;
    unit.read_end = 1;
    return '\n';
  }
  unit.end_of_file_seen = true;
  report_run_time_error(6501, ErrorContext::ErrRead, unit.name_view(), "end of file encountered");
}

}  // namespace pavnet
