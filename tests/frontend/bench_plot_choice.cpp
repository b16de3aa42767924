// Time from choosing a plot in the plot list to the plot window drawn with
// its numbers, for every entry: the first choice (which opens the window)
// and repeated choices (which replot it). Not a test: run it by hand,
//   QT_QPA_PLATFORM=offscreen BUILD/tests/frontend/bench_plot_choice [RUNS]
#include "form1.hpp"
#include "plot_window.hpp"
#include "view_windows.hpp"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;

  QTemporaryDir install;
  for (const char* name : {"runs.info", "TRAINING.WEIGHTS", "Sample.xls"}) {
    QFile::copy(QStringLiteral(PAVRESP_DIST_DIR "/") + QLatin1String(name),
                install.filePath(QLatin1String(name)));
  }
  QFile::copy(QStringLiteral(PAVRESP_ENGINE), install.filePath(QStringLiteral("PAVNET")));
  for (const char* name : {"query.info", "results.out"}) {
    QFile file(install.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::WriteOnly)) return 1;
  }
  pavresp::FrontEndSetup setup;
  setup.install_dir = install.path();
  // The workbook entry starts a program that ends at once.
  setup.find_office = [] {
    return pavresp::OfficeProgram{pavresp::OfficeKind::kGnumeric, QStringLiteral("/bin/true")};
  };
  pavresp::Form1 form(setup);
  form.show();
  QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
  auto* plots = form.findChild<QComboBox*>(QStringLiteral("Combo7"));

  std::printf("%-36s %9s %9s %9s %9s\n", "plot", "first ms", "median", "min", "max");
  for (int position = 0; position < plots->count(); ++position) {
    std::vector<double> ms;
    for (int run = 0; run <= runs; ++run) {
      plots->setFocus();
      plots->setCurrentIndex(position == 0 ? 1 : position - 1);
      QElapsedTimer timer;
      timer.start();
      QTest::keyClick(plots, position == 0 ? Qt::Key_Up : Qt::Key_Down);
      pavresp::PlotWindow* window = form.views().plot(position);
      QSignalSpy plotted(window, &pavresp::PlotWindow::plotted);
      while (plotted.count() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      // The drawing and the table painted, not merely scheduled.
      window->repaint();
      ms.push_back(timer.nsecsElapsed() / 1e6);
      if (window->data() == nullptr) {
        std::fprintf(stderr, "%s: no plot\n", qPrintable(plots->itemText(position)));
        return 1;
      }
    }
    const double first = ms.front();
    ms.erase(ms.begin());
    std::sort(ms.begin(), ms.end());
    std::printf("%-36s %9.1f %9.1f %9.1f %9.1f\n", qPrintable(plots->itemText(position)), first,
                ms[ms.size() / 2], ms.front(), ms.back());
  }
  return 0;
}
