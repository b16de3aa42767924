/*
 * Builds a run-time error report in a fixed buffer on the stack, writes it to standard error in
 * one call, then ends the run through end_after_report. The context alone picks the letter, the
 * operation and whether a file name appears.
 */
#include "io/error_report.hpp"

#include <cstddef>

#include "io/file_system.hpp"
#include "io/program_end.hpp"

namespace pavnet {
namespace {

struct ContextText {
  char letter;
  std::string_view operation;  // empty for contexts without a file
  bool names_file;
};

ContextText context_text(ErrorContext context) {
  switch (context) {
    case ErrorContext::ErrOpen: return {'F', ": OPEN(", true};
    case ErrorContext::ErrRead: return {'F', ": READ(", true};
    case ErrorContext::ErrWrite: return {'F', ": WRITE(", true};
    case ErrorContext::ErrClose: return {'F', ": CLOSE(", true};
    case ErrorContext::ErrMath: return {'M', ": MATH", false};
    case ErrorContext::ErrGeneral: break;
  }
  return {'F', "", false};
}

class ReportText {
 public:
  void add(std::string_view text) {
    for (char c : text) {
      // Bytes past 1024 are dropped, so a very long file name cuts the report short instead of
      // overrunning the buffer.
      if (length_ < sizeof bytes_) bytes_[length_++] = c;
    }
  }
  void add(char c) { add(std::string_view(&c, 1)); }
  const char* data() const { return bytes_; }
  std::size_t size() const { return length_; }

 private:
  char bytes_[1024] = {};
  std::size_t length_ = 0;
};

}  // namespace

void report_run_time_error(int number, ErrorContext context, std::string_view name,
                           std::string_view message) {
  const ContextText text = context_text(context);
  ReportText report;
  report.add("\r\nrun-time error ");
  report.add(text.letter);
  // Four digits, highest first, with leading zeros kept: 6416 gives 6, then 64 % 10 = 4, 641 % 10
  // = 1 and 6416 % 10 = 6.
  for (int divisor = 1000; divisor > 0; divisor /= 10) {
    report.add(static_cast<char>('0' + number / divisor % 10));
  }
  report.add(text.operation);
  if (text.names_file) {
    report.add(name);
    report.add(')');
  }
  report.add("\r\n");
  // Only a file report with an empty message goes without the dash.
  if (!(text.names_file && message.empty())) report.add("- ");
  report.add(message);
  report.add("\r\n");
  file_system().console_write(ConsoleStream::kError, report.data(), report.size());
  end_after_report();
}

}  // namespace pavnet
