/*
 * Ends the process after closing the connected units, keeping state so that a failure on the way
 * does not restart the close-down.
 */
#include "io/program_end.hpp"

#include <algorithm>
#include <cstring>

#include "io/file_system.hpp"
#include "io/record_output.hpp"
#include "io/text_unit.hpp"

namespace pavnet {
namespace {

bool closing_down = false;
int closing_status = 0;

}  // namespace

void stop_with_message(const char* text, int length) {
  char line[256];
  // Leaves room for CR LF: a 300-character text is cut to 254.
  const int kept = std::min(length, static_cast<int>(sizeof line) - 2);
  std::memcpy(line, text, static_cast<std::size_t>(kept));
  line[kept] = '\r';
  line[kept + 1] = '\n';
  file_system().console_write(ConsoleStream::kOutput, line, static_cast<std::size_t>(kept) + 2);
  exit_engine(0);
}

void exit_engine(int status) {
  // Set before the first close, whose failure may lead to end_after_report.
  closing_down = true;
  closing_status = status;
  for (int i = 0; i < kUnitCount; ++i) {
    TextUnit& unit = unit_slot(i);
    if (unit.connected) close_unit(unit);
  }
  end_process(status);
}

void end_after_report() {
  // Units not yet closed stay so, and the first status holds.
  if (closing_down) end_process(closing_status);
  exit_engine(1);
}

void reset_program_end() {
  closing_down = false;
  closing_status = 0;
}

}  // namespace pavnet
