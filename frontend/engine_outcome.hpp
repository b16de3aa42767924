#pragma once

#include "front_end_setup.hpp"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <variant>

namespace pavresp {

// How an engine process ended, with everything it wrote on the console.
struct EngineEnd {
  int exit_code;
  QProcess::ExitStatus exit_status;
  QByteArray standard_output;
  QByteArray standard_error;
};

// One run of the install folder's engine at a time, in a working folder
// of the caller's choice, ended and reported when it overruns the time
// limit. Tells how the engine ended, or the message when it did not start
// or was stopped.
class EngineProcess : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const std::variant<EngineEnd, QString>&)>;

  explicit EngineProcess(const FrontEndSetup& setup, QObject* parent = nullptr);
  // An engine still running is ended, and its `done` never called.
  ~EngineProcess() override;

  void start(const QString& working_dir, Done done);
  bool running() const { return engine_ != nullptr; }
  // Ends the engine at once; its `done` is never called.
  void cancel();

 private:
  void ended(int exit_code, QProcess::ExitStatus exit_status);
  void failed(QProcess::ProcessError error);
  void finish(const std::variant<EngineEnd, QString>& outcome);

  const FrontEndSetup& setup_;
  QProcess* engine_ = nullptr;
  Done done_;
  QTimer time_limit_;
  bool overran_ = false;
};

// Nothing when the engine ended as every complete run does: status 1
// after the single end-of-file report on query.info, and nothing on
// standard output. Else the message for the user, with the engine's own
// text.
std::optional<QString> engine_failure(const std::variant<EngineEnd, QString>& outcome);

}  // namespace pavresp
