// Runs on a real X display (a private Xvfb, see with_xvfb.sh): the window as
// a person sees it, and the plot workbook in a real spreadsheet application.
#include "form1.hpp"
#include "message_catcher.hpp"

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <QElapsedTimer>

#include <csignal>
#include <functional>

namespace {

QString run_tool(const QString& program, const QStringList& arguments) {
  QProcess tool;
  tool.start(program, arguments);
  if (!tool.waitForFinished(10000)) return {};
  return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

// The office process that owns the window: /usr/bin/soffice becomes a
// launcher that starts soffice.bin as its child.
qint64 window_owner(qint64 launcher) {
  const QString child =
      run_tool(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(launcher)});
  return child.isEmpty() ? launcher : child.section(QLatin1Char('\n'), 0, 0).toLongLong();
}

bool has_visible_workbook_window(qint64 pid) {
  return !run_tool(
              QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
               QString::number(pid), QStringLiteral("--name"), QStringLiteral("Sample.xls")})
              .isEmpty();
}

// Alive and not merely waiting to be reaped.
bool running(qint64 pid) {
  const QString state = run_tool(
      QStringLiteral("ps"),
      {QStringLiteral("-o"), QStringLiteral("stat="), QStringLiteral("-p"), QString::number(pid)});
  return !state.isEmpty() && !state.startsWith(QLatin1Char('Z'));
}

QStringList calc_profiles() {
  return QDir::temp().entryList({QStringLiteral("pavresp-calc-*")},
                                QDir::Dirs | QDir::NoDotAndDotDot);
}

// What a failed wait for an office window saw, to tell a slow start from a
// lost process.
QByteArray office_state(qint64 launcher) {
  const QString state =
      QStringLiteral("launcher %1 (%2), children [%3], visible workbook windows [%4]")
          .arg(launcher)
          .arg(run_tool(QStringLiteral("ps"), {QStringLiteral("-o"), QStringLiteral("stat=,args="),
                                               QStringLiteral("-p"), QString::number(launcher)}))
          .arg(run_tool(QStringLiteral("pgrep"),
                        {QStringLiteral("-a"), QStringLiteral("-P"), QString::number(launcher)}))
          .arg(run_tool(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("Sample.xls")}));
  return state.toLocal8Bit();
}

// Waits by the clock, not by counting steps: an office start on a loaded
// machine can take many seconds, and the wait must really last that long.
bool holds_within(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > milliseconds) return false;
    QTest::qWait(50);
  }
  return true;
}

}  // namespace

class TestDesktop : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir install_;
  std::unique_ptr<pavresp::Form1> form_;
  // Applications started here, ended by their ids at the end.
  QList<qint64> started_;
  QStringList profiles_;

  void choose_last_plot() {
    auto* plots = form_->findChild<QComboBox*>(QStringLiteral("Combo7"));
    plots->setFocus();
    plots->setCurrentIndex(6);
    QTest::keyClick(plots, Qt::Key_Down);
    QCOMPARE(plots->currentIndex(), 7);
  }

  void keep_for_cleanup(const pavresp::SpreadsheetApplication* application) {
    started_ << application->process_id();
    profiles_ << application->profile_dir();
  }

 private slots:
  void initTestCase() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QVERIFY(QFile::copy(QStringLiteral(PAVRESP_DIST_DIR "/Sample.xls"),
                        install_.filePath(QStringLiteral("Sample.xls"))));
    pavresp::FrontEndSetup setup;
    setup.install_dir = install_.path();
    form_ = std::make_unique<pavresp::Form1>(std::move(setup));
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  // The launcher restarts the office once on a fresh profile: stopped first,
  // it can start no further process while its children are ended.
  void cleanupTestCase() {
    for (const qint64 launcher : started_) {
      ::kill(static_cast<pid_t>(launcher), SIGSTOP);
      const qint64 owner = window_owner(launcher);
      if (owner != launcher) ::kill(static_cast<pid_t>(owner), SIGKILL);
      ::kill(static_cast<pid_t>(launcher), SIGKILL);
      QVERIFY(holds_within([owner] { return !running(owner); }, 5000));
    }
    for (const QString& profile : profiles_) QVERIFY(QDir(profile).removeRecursively());
  }

  // The window as shown, saved for a person to look at.
  void screenshot() {
    QCOMPARE(QApplication::focusWidget(),
             form_->findChild<QPushButton*>(QStringLiteral("Command2")));
    QCOMPARE(form_->size(), QSize(792, 573));
    QTest::qWait(300);
    QFile::remove(QStringLiteral(PAVRESP_SCREENSHOT));
    run_tool(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(form_->winId()),
                                        QStringLiteral(PAVRESP_SCREENSHOT)});
    const QImage shot(QStringLiteral(PAVRESP_SCREENSHOT));
    QCOMPARE(shot.size(), QSize(792, 573));
    // The form's blue between the controls, the result boxes' yellow.
    QCOMPARE(shot.pixelColor(5, 5), QColor(0, 0, 255));
    QCOMPARE(shot.pixelColor(4800 / 15 + 8, 5880 / 15 + 8), QColor(255, 255, 0));
  }

  // With no window manager nothing else gives the focus back after a
  // message box: "Run ANN" on the lists' initial texts fails, and the
  // focus returns to it.
  void focus_back_after_message() {
    // OK pressed by a real click on the box's own window.
    bool answered = false;
    QTimer::singleShot(200, this, [&answered] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      const QPoint ok = box->button(QMessageBox::Ok)->rect().center();
      const QPoint at = box->button(QMessageBox::Ok)->mapTo(box, ok);
      // Started on its own: the box's event loop must go on to take the click.
      QProcess::startDetached(
          QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(box->winId()),
           QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
           QStringLiteral("1")});
      // A click that misses must not leave the test hanging.
      QTimer::singleShot(5000, box, &QMessageBox::reject);
      answered = true;
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(answered);
    QTRY_COMPARE(QApplication::focusWidget(),
                 form_->findChild<QPushButton*>(QStringLiteral("Command2")));
  }

  void missing_workbook() {
    const QStringList profiles_before = calc_profiles();
    QVERIFY(QFile::rename(install_.filePath(QStringLiteral("Sample.xls")),
                          install_.filePath(QStringLiteral("kept"))));
    MessageCatcher catcher;
    choose_last_plot();
    QTRY_COMPARE(catcher.texts.size(), 1);
    QVERIFY2(catcher.texts[0].startsWith(QStringLiteral("The plot workbook cannot be opened")),
             qPrintable(catcher.texts[0]));
    QCOMPARE(form_->spreadsheet(), nullptr);
    QCOMPARE(calc_profiles(), profiles_before);
    QVERIFY(QFile::rename(install_.filePath(QStringLiteral("kept")),
                          install_.filePath(QStringLiteral("Sample.xls"))));
  }

  // Each choice of the last plot starts a new, separate application showing
  // the workbook; the earlier one stays open.
  void workbook_opens_twice() {
    MessageCatcher catcher;
    choose_last_plot();
    const pavresp::SpreadsheetApplication* first = form_->spreadsheet();
    QVERIFY(first != nullptr && first->process_id() != 0);
    const qint64 first_launcher = first->process_id();
    keep_for_cleanup(first);
    QVERIFY2(
        holds_within(
            [first_launcher] { return has_visible_workbook_window(window_owner(first_launcher)); },
            60000),
        office_state(first_launcher).constData());

    auto* plots = form_->findChild<QComboBox*>(QStringLiteral("Combo7"));
    QTest::keyClick(plots, Qt::Key_Up);
    QCOMPARE(form_->spreadsheet(), first);
    QTest::keyClick(plots, Qt::Key_Down);
    const pavresp::SpreadsheetApplication* second = form_->spreadsheet();
    QVERIFY(second != nullptr && second->process_id() != 0);
    const qint64 second_launcher = second->process_id();
    QVERIFY(second_launcher != first_launcher);
    keep_for_cleanup(second);
    QVERIFY2(holds_within(
                 [second_launcher] {
                   return has_visible_workbook_window(window_owner(second_launcher));
                 },
                 60000),
             office_state(second_launcher).constData());
    QVERIFY(window_owner(second_launcher) != window_owner(first_launcher));
    QVERIFY(running(first_launcher));
    // Looked for over a few seconds like the windows above: a single look
    // once missed it in a full test run, beside the other display tests,
    // and a window that is really gone still fails, with what was seen.
    QVERIFY2(
        holds_within(
            [first_launcher] { return has_visible_workbook_window(window_owner(first_launcher)); },
            10000),
        office_state(first_launcher).constData());
    QCOMPARE(catcher.texts, QStringList{});
  }
};

QTEST_MAIN(TestDesktop)
#include "desktop_test.moc"
