// Two front-end processes on one install folder, pressing "Run ANN" at the
// same moment with different inputs, on an engine that starts slowly: each
// window must show the values of its own inputs, every time.
#include "form1.hpp"
#include "message_catcher.hpp"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <iostream>
#include <string>

namespace {

constexpr char kWindowVariable[] = "PAVRESP_TEST_WINDOW_FOLDER";

// One window in a process of its own: for each line of six inputs on
// standard input it presses "Run ANN" and answers with one line, the three
// boxes and any message shown.
int run_window(const QString& install_dir) {
  pavresp::FrontEndSetup setup;
  setup.install_dir = install_dir;
  pavresp::Form1 form(setup);
  form.show();
  MessageCatcher catcher;
  std::string line;
  while (std::getline(std::cin, line)) {
    const QStringList inputs = QString::fromStdString(line).split(QLatin1Char(' '));
    for (std::size_t i = 0; i < pavresp::kInputCount; ++i)
      form.set_input_text(i, inputs[qsizetype(i)]);
    QSignalSpy done(&form.run_action(), &pavresp::RunAction::finished);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    while (done.count() == 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QStringList shown;
    for (const char* name : {"Text7", "Text8", "Text9"})
      shown << form.findChild<QLineEdit*>(QLatin1String(name))->text();
    shown << catcher.texts;
    catcher.texts.clear();
    std::cout
        << shown.join(QLatin1Char('|')).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString()
        << std::endl;
  }
  return 0;
}

class Window {
 public:
  explicit Window(const QString& install_dir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kWindowVariable), install_dir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationFilePath(), {});
  }
  ~Window() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) process_.kill();
  }

  // Sent at once, not when this process next waits for the window.
  void press_run(const QByteArray& inputs) {
    process_.write(inputs + '\n');
    process_.waitForBytesWritten();
  }
  QString shown() {
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(20000)) return QStringLiteral("(no answer)");
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
  }

 private:
  QProcess process_;
};

}  // namespace

class TestTwoWindows : public QObject {
  Q_OBJECT

 private slots:
  void each_window_shows_its_own_values() {
    QTemporaryDir install;
    const auto in_folder = [&](const char* name) { return install.filePath(QLatin1String(name)); };
    QVERIFY(QFile::copy(QStringLiteral(PAVRESP_ENGINE), in_folder("PAVNET.real")));
    for (const char* name : {"runs.info", "TRAINING.WEIGHTS"}) {
      QVERIFY(
          QFile::copy(QStringLiteral(PAVRESP_DIST_DIR "/") + QLatin1String(name), in_folder(name)));
    }
    for (const char* name : {"query.info", "results.out"}) {
      QFile file(in_folder(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A slow disk or a loaded machine: the engine starts late, long after
    // the other window could have written its query.
    QFile wrapper(in_folder("PAVNET"));
    QVERIFY(wrapper.open(QIODevice::WriteOnly));
    wrapper.write("#!/bin/sh\nsleep 0.2\nexec \"" + QFile::encodeName(in_folder("PAVNET.real")) +
                  "\"\n");
    wrapper.close();
    QVERIFY(wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QByteArray edge_inputs = "0 50 300 15 50 50";
    const QByteArray centre_inputs = "85 50 300 15 50 50";
    Window a(install.path());
    Window b(install.path());
    // Each alone first: the values its inputs give.
    a.press_run(edge_inputs);
    const QString edge = a.shown();
    b.press_run(centre_inputs);
    const QString centre = b.shown();
    QVERIFY2(edge.count(QLatin1Char('|')) == 2 && !edge.startsWith(QStringLiteral("X-Stress")),
             qPrintable(edge));
    QVERIFY2(centre.count(QLatin1Char('|')) == 2, qPrintable(centre));
    QVERIFY(edge != centre);

    for (int round = 0; round < 6; ++round) {
      a.press_run(edge_inputs);
      b.press_run(centre_inputs);
      QCOMPARE(a.shown(), edge);
      QCOMPARE(b.shown(), centre);
    }
  }
};

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsSet(kWindowVariable)) {
    QApplication application(argc, argv);
    return run_window(qEnvironmentVariable(kWindowVariable));
  }
  QCoreApplication application(argc, argv);
  TestTwoWindows test;
  return QTest::qExec(&test, argc, argv);
}

#include "two_windows_test.moc"
