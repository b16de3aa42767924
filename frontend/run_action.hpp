#pragma once

#include "form_controls.hpp"

#include <QObject>
#include <QProcess>
#include <QTimer>

namespace pavresp {

// "Run ANN": converts the six inputs, writes query.info, runs the engine in
// the install folder and shows values 4 to 6 of results.out. The engine runs
// while the window goes on painting; meanwhile a further run does nothing.
class RunAction : public QObject {
  Q_OBJECT

 public:
  RunAction(FormControls& controls, const FrontEndSetup& setup, QObject* parent = nullptr);

  void run();
  bool engine_running() const { return engine_ != nullptr; }

 signals:
  // Emitted once for every run that starts, after the boxes are set or the
  // failure has been shown.
  void finished();

 private:
  void engine_ended(int exit_code, QProcess::ExitStatus exit_status);
  void engine_error(QProcess::ProcessError error);
  void engine_overran();
  void show_results();
  void fail(const QString& message);

  FormControls& controls_;
  const FrontEndSetup& setup_;
  QProcess* engine_ = nullptr;
  QTimer time_limit_;
  bool overran_ = false;
};

}  // namespace pavresp
