#pragma once

#include "engine_outcome.hpp"
#include "folder_lock.hpp"
#include "form_controls.hpp"

#include <QObject>

#include <variant>

namespace pavresp {

// "Run ANN": converts the six inputs, then, holding the working folder's
// lock, writes query.info, runs the engine in the working folder and reads
// results.out; shows values 4 to 6 only when all three convert. The engine
// runs while the window goes on painting; meanwhile a further run does
// nothing.
class RunAction : public QObject {
  Q_OBJECT

 public:
  RunAction(FormControls& controls, const FrontEndSetup& setup, FolderLock& lock,
            QObject* parent = nullptr);

  void run();
  // Ends the run's wait for another window, or its running engine: the run
  // shows nothing and changes no box.
  void cancel();
  bool engine_running() const { return engine_.running(); }

 signals:
  void engine_started();
  // Emitted once for every run that starts, after the boxes are set or the
  // failure has been shown.
  void finished();

 private:
  void write_query_and_start_engine();
  void engine_ended(const std::variant<EngineEnd, QString>& outcome);
  // The boxes' texts with their warning, or the failure message.
  struct Shown {
    ResultTexts texts;
    QString warning;
  };
  std::variant<Shown, QString> read_results() const;
  // Gives the folder back, then shows what the run came to.
  void end_run(const std::variant<Shown, QString>& outcome);

  FormControls& controls_;
  const FrontEndSetup& setup_;
  FolderLock& lock_;
  InputVector inputs_{};
  // The warning for these inputs, from runs.info as it was when the run began.
  QString warning_;
  EngineProcess engine_;
  bool waiting_for_lock_ = false;
};

}  // namespace pavresp
