/*
 * Runs the engine as a child process under a time limit and turns its end into a result or a
 * message for the user. After start(), either ended(), for a process that ran, or failed(), for
 * one that did not start, passes the outcome through finish() to the caller's callback; cancel()
 * drops the run without one. engine_ doubles as the sign that a run is under way, so start() needs
 * it null. engine_failure() then judges the outcome by exit status and console text.
 */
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

// The expected report itself begins with kReportStart, so a count of 1 together with contains()
// means that it is the sole report; a second one makes the count 2 and the run is refused.
bool is_complete_engine_run(QProcess::ExitStatus exit_status, int exit_code,
                            const QByteArray& standard_output, const QByteArray& standard_error) {
  // A second report, from writing out results.out at the end, means the
  // file may be incomplete.
  return exit_status == QProcess::NormalExit && exit_code == 1 && standard_output.isEmpty() &&
         standard_error.count(kReportStart) == 1 && standard_error.contains(kEndOfQueryReport);
}

}  // namespace

std::optional<QString> engine_failure(const std::variant<EngineEnd, QString>& outcome) {
  if (const QString* message = std::get_if<QString>(&outcome)) return *message;
  const EngineEnd& end = std::get<EngineEnd>(outcome);
  if (is_complete_engine_run(end.exit_status, end.exit_code, end.standard_output,
                             end.standard_error)) {
    return std::nullopt;
  }
  return incomplete_run_message(end.exit_status, end.exit_code, end.standard_output,
                                end.standard_error);
}

EngineProcess::EngineProcess(const FrontEndSetup& setup, QObject* parent)
    : QObject(parent), setup_(setup) {
  time_limit_.setSingleShot(true);
  connect(&time_limit_, &QTimer::timeout, this, [this] {
    if (engine_ == nullptr) return;
    // Set before the kill, so that ended() reports the overrun; the exit status alone would read
    // as a crash.
    overran_ = true;
    engine_->kill();
  });
}

EngineProcess::~EngineProcess() { cancel(); }

void EngineProcess::cancel() {
  if (engine_ == nullptr) return;
  time_limit_.stop();
  // Disconnected first, or the end that the kill brings about would reach ended() and call `done`.
  engine_->disconnect(this);
  engine_->kill();
  engine_->waitForFinished();
  engine_->deleteLater();
  engine_ = nullptr;
  done_ = nullptr;
}

void EngineProcess::start(const QString& working_dir, Done done) {
  done_ = std::move(done);
  engine_ = new QProcess(this);
  engine_->setProgram(setup_.engine_path());
  // The engine opens its files by bare name.
  engine_->setWorkingDirectory(working_dir);
  // A read from standard input meets the end of file at once instead of waiting for a user.
  engine_->setStandardInputFile(QProcess::nullDevice());
  connect(engine_, &QProcess::finished, this, &EngineProcess::ended);
  connect(engine_, &QProcess::errorOccurred, this, &EngineProcess::failed);
  overran_ = false;
  time_limit_.start(setup_.engine_time_limit);
  // Last, because a failure to start may be signalled before this call returns, and finish() then
  // clears engine_.
  engine_->start();
}

void EngineProcess::failed(QProcess::ProcessError error) {
  // A program that does not start sends no finished().
  if (error != QProcess::FailedToStart || engine_ == nullptr) return;
  finish(QStringLiteral("The engine cannot be started: %1\n%2")
             .arg(setup_.engine_path(), engine_->errorString()));
}

void EngineProcess::ended(int exit_code, QProcess::ExitStatus exit_status) {
  if (overran_) {
    finish(
        QStringLiteral(
            "The engine did not end within %1 seconds and has been stopped; no results were shown.")
            .arg(std::chrono::duration<double>(setup_.engine_time_limit).count()));
    return;
  }
  finish(EngineEnd{exit_code, exit_status, engine_->readAllStandardOutput(),
                   engine_->readAllStandardError()});
}

// Runs inside a signal of the process, hence deleteLater() and not delete. engine_ and done_ are
// cleared before the callback is called, so that it may start the next run.
void EngineProcess::finish(const std::variant<EngineEnd, QString>& outcome) {
  time_limit_.stop();
  engine_->disconnect(this);
  engine_->deleteLater();
  engine_ = nullptr;
  std::exchange(done_, nullptr)(outcome);
}

}  // namespace pavresp
