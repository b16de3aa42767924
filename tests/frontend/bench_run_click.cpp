// Time from the "Run ANN" click to the three boxes showing the new values,
// over repeated runs on the typical case; the engine alone for comparison.
// Not a test: run it by hand,
//   QT_QPA_PLATFORM=offscreen BUILD/tests/frontend/bench_run_click [RUNS]
#include "form1.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Taken by value because sorting reorders it. The list must not be empty, and for an even count
// the median is the upper middle value: of 200 times, the one at index 100.
void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-28s median %.2f ms, min %.2f ms, max %.2f ms over %zu runs\n", what,
              ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // Text that is not a number reads as 0 and is raised to 1, so report gets at least one time.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

  QTemporaryDir install;
  for (const char* name : {"runs.info", "TRAINING.WEIGHTS"}) {
    QFile::copy(QStringLiteral(PAVRESP_DIST_DIR "/") + QLatin1String(name),
                install.filePath(QLatin1String(name)));
  }
  QFile::copy(QStringLiteral(PAVRESP_ENGINE), install.filePath(QStringLiteral("PAVNET")));
  // Opening for writing creates both files empty, and each closes as its QFile leaves the loop
  // body.
  for (const char* name : {"query.info", "results.out"}) {
    QFile file(install.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::WriteOnly)) return 1;
  }

  pavresp::FrontEndSetup setup;
  setup.install_dir = install.path();
  pavresp::Form1 form(setup);
  form.show();
  auto* run_button = form.findChild<QPushButton*>(QStringLiteral("Command2"));
  auto* deflection = form.findChild<QLineEdit*>(QStringLiteral("Text9"));
  QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);

  std::vector<double> clicks;
  for (int i = 0; i < runs; ++i) {
    // Overwrites the value of the previous run, so that a run that shows nothing is noticed below
    // and not timed as a success.
    deflection->setText(QStringLiteral("Deflection"));
    // Made before the click so that no signal is missed, and anew for each run so that the count
    // starts at 0.
    QSignalSpy done(&form.run_action(), &pavresp::RunAction::finished);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(run_button, Qt::LeftButton);
    while (done.count() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Nanoseconds to milliseconds: 4500000 becomes 4.5.
    clicks.push_back(timer.nsecsElapsed() / 1e6);
    if (deflection->text() == QStringLiteral("Deflection")) {
      std::fprintf(stderr, "run %d showed no result\n", i);
      return 1;
    }
  }

  // Runs in the same folder, on the files the last click left there, and includes the cost of
  // starting the process.
  std::vector<double> engine_alone;
  for (int i = 0; i < runs; ++i) {
    QProcess engine;
    engine.setWorkingDirectory(install.path());
    QElapsedTimer timer;
    timer.start();
    engine.start(setup.engine_path(), {});
    engine.waitForFinished();
    engine_alone.push_back(timer.nsecsElapsed() / 1e6);
  }

  report("click to values shown:", clicks);
  report("engine process alone:", engine_alone);
  return 0;
}
