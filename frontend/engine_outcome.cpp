#include "engine_outcome.hpp"

namespace pavresp {

namespace {

constexpr char kReportStart[] = "run-time error ";
constexpr char kEndOfQueryReport[] = "run-time error F6501: READ(query.info)\r\n";

// The engine's console text as a message shows it: CR LF as line ends,
// without the blank lines around it.
QString console_text(const QByteArray& bytes) {
  QString text = QString::fromLocal8Bit(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.trimmed();
}

}  // namespace

QString incomplete_run_message(QProcess::ExitStatus exit_status, int exit_code,
                               const QByteArray& standard_output,
                               const QByteArray& standard_error) {
  QString message;
  if (exit_status == QProcess::CrashExit) {
    message = QStringLiteral("The engine crashed; no results were shown.");
  } else if (exit_code == 0) {
    message = QStringLiteral("The engine stopped; no results were shown.");
  } else {
    message =
        QStringLiteral("The engine failed (status %1); no results were shown.").arg(exit_code);
  }
  for (const QByteArray* stream : {&standard_output, &standard_error}) {
    const QString text = console_text(*stream);
    if (!text.isEmpty()) message += QStringLiteral("\n\n") + text;
  }
  return message;
}

bool is_complete_engine_run(QProcess::ExitStatus exit_status, int exit_code,
                            const QByteArray& standard_output, const QByteArray& standard_error) {
  // A second report, from writing out results.out at the end, means the
  // file may be incomplete.
  return exit_status == QProcess::NormalExit && exit_code == 1 && standard_output.isEmpty() &&
         standard_error.count(kReportStart) == 1 && standard_error.contains(kEndOfQueryReport);
}

}  // namespace pavresp
