#include "form1.hpp"
#include "message_catcher.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kTypicalQuery("40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n");

QByteArray read_bytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(missing)";
  return file.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// The engine and the network, where the build put them unless the
// environment says otherwise (a copy that an unprivileged user can reach).
QString engine_program() {
  return qEnvironmentVariable("PAVRESP_ENGINE", QStringLiteral(PAVRESP_ENGINE));
}
QString dist_file(const char* name) {
  return qEnvironmentVariable("PAVRESP_DIST_DIR", QStringLiteral(PAVRESP_DIST_DIR)) +
         QLatin1Char('/') + QLatin1String(name);
}

// The first five input lines of a six-input run description.
const QByteArray kFiveInputLines =
    "40 0.2 0.52\r\n50 0.1 0.52\r\n300 50 500\r\n15 12 24\r\n50 25 90\r\n";

// Changes to the shipped run description: the layer count, an input's
// default value (its range stays), an input's whole line, or an output's
// range line.
struct RunsInfoLine {
  enum Kind { kLayerCount, kInputDefault, kInput, kOutput } kind;
  int number;  // of the input or output, from 1
  QByteArray text;
};

QByteArray shipped_runs_info(const QList<RunsInfoLine>& replaced = {}) {
  QList<QByteArray> lines = read_bytes(dist_file("runs.info")).split('\n');
  const int layer_count = lines[0].trimmed().toInt();
  const int input_count = lines[1].trimmed().toInt();
  // After the counts come the three activation parameters, then one line
  // per input and one per output.
  const int first_input_line = 2 + layer_count + 3;
  for (const RunsInfoLine& line : replaced) {
    const int index = line.kind == RunsInfoLine::kLayerCount ? 0
                      : line.kind == RunsInfoLine::kOutput
                          ? first_input_line + input_count + line.number - 1
                          : first_input_line + line.number - 1;
    QByteArray text = line.text;
    if (line.kind == RunsInfoLine::kInputDefault) {
      QList<QByteArray> fields = lines[index].simplified().split(' ');
      fields[0] = text;
      text = fields.join(' ');
    }
    lines[index] = text + '\r';
  }
  return lines.join('\n');
}

// An input line of runs.info for a gear distance, whose range is stored
// after the engine's transform (inches + offset) / 300, printed as the
// trainer prints 4-byte reals.
QByteArray gear_input_line(double offset, double min_inches, double max_inches) {
  const auto stored = [offset](double inches) {
    return QByteArray::number(static_cast<float>((inches + offset) / 300), 'g', 8);
  };
  return "40 " + stored(min_inches) + ' ' + stored(max_inches);
}
constexpr double kXOffset = 65.14500427246094, kYOffset = 34.375;

// An advisory lock on query.info held as another window would hold it.
class OtherWindowLock {
 public:
  explicit OtherWindowLock(const QString& query_path)
      : descriptor_(::open(QFile::encodeName(query_path).constData(), O_RDONLY | O_CLOEXEC)) {
    held_ = descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0;
  }
  ~OtherWindowLock() { release(); }
  bool held() const { return held_; }
  void release() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

 private:
  int descriptor_;
  bool held_ = false;
};

bool busy_cursor_shown() {
  return QApplication::overrideCursor() != nullptr &&
         QApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

}  // namespace

class TestRun : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> install_;
  std::unique_ptr<pavresp::Form1> form_;
  std::unique_ptr<MessageCatcher> catcher_;
  QTemporaryDir elsewhere_;

  QString path(const char* name) const { return install_->filePath(QLatin1String(name)); }

  void open_form(std::chrono::milliseconds time_limit = std::chrono::seconds(60)) {
    pavresp::FrontEndSetup setup;
    setup.install_dir = install_->path();
    setup.engine_time_limit = time_limit;
    open_form_with(std::move(setup));
  }
  void open_form_with(pavresp::FrontEndSetup setup) {
    form_.reset();
    form_ = std::make_unique<pavresp::Form1>(std::move(setup));
    form_->show();
  }

  template <typename T>
  T* control(const char* name) {
    return form_->findChild<T*>(QLatin1String(name));
  }

  void set_inputs(const QStringList& texts) {
    for (std::size_t i = 0; i < pavresp::kInputCount; ++i)
      form_->set_input_text(i, texts[qsizetype(i)]);
  }
  QStringList inputs() const {
    QStringList texts;
    for (std::size_t i = 0; i < pavresp::kInputCount; ++i) texts << form_->input_text(i);
    return texts;
  }
  QStringList boxes() {
    return {control<QLineEdit>("Text7")->text(), control<QLineEdit>("Text8")->text(),
            control<QLineEdit>("Text9")->text()};
  }

  // Presses "Run ANN" and waits until the run has shown its results or its failure.
  void run() {
    QSignalSpy done(&form_->run_action(), &pavresp::RunAction::finished);
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
  }

  // Neither "Run ANN" nor "Choose Typical Values" gets past query.info,
  // and the lists stay as they were.
  void both_buttons_refused_by_query_file() {
    set_inputs({"1", "2", "3", "4", "5", "6"});
    run();
    expect_one_message(QStringLiteral("The query file cannot be created"));
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    expect_one_message(QStringLiteral("The query file cannot be created"));
    QCOMPARE(inputs(), (QStringList{"1", "2", "3", "4", "5", "6"}));
  }

  // An engine of this shell script in place of the real one.
  void use_engine_script(const QByteArray& script) {
    QVERIFY(QFile::remove(path("PAVNET")));
    write_bytes(path("PAVNET"), "#!/bin/sh\n" + script);
    QVERIFY(QFile::setPermissions(path("PAVNET"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  QColor box_colour() { return control<QLineEdit>("Text8")->palette().color(QPalette::Text); }

  void expect_one_message(const QString& part) {
    QCOMPARE(catcher_->texts.size(), 1);
    QVERIFY2(catcher_->texts[0].contains(part), qPrintable(catcher_->texts[0]));
    catcher_->texts.clear();
  }

 private slots:
  // A stray run description in the working directory must not be the one
  // the engine reads.
  void initTestCase() {
    QApplication::setStyle(QStringLiteral("Fusion"));
    QVERIFY(QDir::setCurrent(elsewhere_.path()));
    write_bytes(elsewhere_.filePath(QStringLiteral("runs.info")), "4\r\n");
  }

  void init() {
    install_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QFile::copy(engine_program(), path("PAVNET")));
    QVERIFY(QFile::copy(dist_file("TRAINING.WEIGHTS"), path("TRAINING.WEIGHTS")));
    write_bytes(path("runs.info"), shipped_runs_info());
    write_bytes(path("query.info"), "");
    write_bytes(path("results.out"), "");
    catcher_ = std::make_unique<MessageCatcher>();
    open_form();
  }

  void cleanup() {
    form_.reset();
    QCOMPARE(catcher_->texts, QStringList{});
    catcher_.reset();
    install_.reset();
  }

  // The boxes show the query pass, values 4 to 6, and never the default
  // pass, whose k differs here; a second run repeats the first.
  void typical_values_then_run() {
    write_bytes(path("runs.info"), shipped_runs_info({{RunsInfoLine::kInputDefault, 3, "150"}}));
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QCOMPARE(inputs(), (QStringList{"40", "50", "300", "15", "50", "50"}));
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QCOMPARE(boxes(), (QStringList{"X-Stress", "Y-Stress", "Deflection"}));

    run();
    const QList<QByteArray> records = read_bytes(path("results.out")).split('\n');
    QCOMPARE(records.size(), 7);
    QVERIFY(records[0] != records[3]);
    const auto stress = [&](int i) {
      return QString::number(std::nearbyint(records[i].trimmed().toDouble()));
    };
    const QString deflection = QString::number(records[5].trimmed().toDouble());
    QCOMPARE(boxes(), (QStringList{stress(3), stress(4), deflection}));

    const QStringList first = boxes();
    control<QLineEdit>("Text7")->setText(QStringLiteral("typed"));
    run();
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QCOMPARE(boxes(), first);

    // Typical values after a run leave the run's results in the boxes.
    set_inputs({"1", "2", "3", "4", "5", "6"});
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QCOMPARE(boxes(), first);
  }

  // Outputs whose range is a single value give known results.
  void results_shown_data() {
    QTest::addColumn<QByteArray>("outputs");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("failure");
    QTest::newRow("ties to even, shortest text")
        << QByteArray("50 50|2.5 2.5|.05 .05") << "C" << QStringList{"50", "2", "0.05"} << "";
    QTest::newRow("user's decimal comma") << QByteArray("-3.5 -3.5|-2.5 -2.5|-.12 -.12") << "de_DE"
                                          << QStringList{"-4", "-2", "-0,12"} << "";
    QTest::newRow("deflection too wide is text")
        << QByteArray("1 1|2 2|100000 100000") << "C" << QStringList{"1", "2", "********"} << "";
    // All three values or none: value 4 alone would look like a new run.
    QTest::newRow("stress too wide")
        << QByteArray("1 1|100000 100000|3 3") << "C"
        << QStringList{"X-Stress", "Y-Stress", "Deflection"}
        << "Type mismatch: result value 5 \"********\" is not a number";
  }
  void results_shown() {
    QFETCH(QByteArray, outputs);
    QFETCH(QString, locale);
    QFETCH(QStringList, shown);
    QFETCH(QString, failure);
    const QList<QByteArray> ranges = outputs.split('|');
    write_bytes(path("runs.info"), shipped_runs_info({{RunsInfoLine::kOutput, 1, ranges[0]},
                                                      {RunsInfoLine::kOutput, 2, ranges[1]},
                                                      {RunsInfoLine::kOutput, 3, ranges[2]}}));
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    set_inputs({"4,5e1", "50", "300", "15", "50", "50"});
    if (locale == QLatin1String("C")) form_->set_input_text(0, QStringLiteral("4.5e1"));
    run();
    QLocale::setDefault(previous);
    QCOMPARE(read_bytes(path("query.info")), QByteArray("45\r\n50\r\n300\r\n15\r\n50\r\n50\r\n"));
    QCOMPARE(boxes(), shown);
    if (!failure.isEmpty()) expect_one_message(failure);
  }

  // Only a complete engine run is shown; any other end quotes the engine and
  // leaves the boxes, the lists and the earlier results as they were.
  void engine_failures_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("limit stop")
        << "runs.info with four layers"
        << "The engine stopped; no results were shown.\n\nToo many layers in this network";
    QTest::newRow("missing run description") << "no runs.info"
                                             << "The engine failed (status 1); no results were "
                                                "shown.\n\nrun-time error F6416: OPEN(runs.info)";
    QTest::newRow("missing weights")
        << "no TRAINING.WEIGHTS"
        << "The engine failed (status 1); no results were shown.\n\nrun-time error F6416: "
           "OPEN(TRAINING.WEIGHTS)\n- ";
    QTest::newRow("query the engine cannot read") << "1e39 as x-distance"
                                                  << "run-time error F6104: READ(query.info)";
  }
  void engine_failures() {
    QFETCH(QString, fault);
    QFETCH(QString, quoted);
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    run();
    const QStringList good = boxes();
    QVERIFY(good[0] != QStringLiteral("X-Stress"));

    if (fault.startsWith(QStringLiteral("runs.info")))
      write_bytes(path("runs.info"), shipped_runs_info({{RunsInfoLine::kLayerCount, 0, "4"}}));
    if (fault == QStringLiteral("no runs.info")) QVERIFY(QFile::remove(path("runs.info")));
    if (fault == QStringLiteral("no TRAINING.WEIGHTS"))
      QVERIFY(QFile::remove(path("TRAINING.WEIGHTS")));
    if (fault.startsWith(QStringLiteral("1e39"))) form_->set_input_text(0, QStringLiteral("1e39"));
    const QByteArray earlier_results = read_bytes(path("results.out"));
    const QStringList lists = inputs();

    run();
    expect_one_message(quoted);
    QCOMPARE(boxes(), good);
    QCOMPARE(inputs(), lists);
    QVERIFY(form_->isVisible());
    if (!fault.startsWith(QStringLiteral("1e39")))
      QCOMPARE(read_bytes(path("results.out")), earlier_results);
  }

  // A network of other counts than 6 inputs and 3 outputs is refused before
  // anything is written: the engine would read the six numbers as vectors of
  // another length, or write no records and leave the last run's in
  // results.out, and end as if all had gone well. So is a count written in a
  // form the check does not read (the engine reads 1*0 as 0).
  void foreign_network_refused_data() {
    const auto description = [](const QByteArray& inputs, const QByteArray& outputs) {
      return "1\r\n" + inputs + "\r\n" + outputs + "\r\n0\r\n1\r\n1\r\n" + kFiveInputLines +
             "50 25 90\r\n";
    };
    const QString other_counts = QStringLiteral(
        "The engine's network is not one for these inputs: runs.info describes a network of %1, "
        "not of 6 and 3. Nothing was run.");
    const QString unchecked = QStringLiteral(
        "The engine's network cannot be checked against these inputs: line %1 of runs.info, "
        "\"%2\", gives a count in a form the front end does not read. Nothing was run.");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QString>("message");
    QTest::newRow("one output") << description("6", "1") + "0 1500\r\n"
                                << other_counts.arg("6 inputs and 1 output");
    QTest::newRow("no output") << description("6", "0")
                               << other_counts.arg("6 inputs and 0 outputs");
    QTest::newRow("five inputs") << "1\r\n5\r\n3\r\n0\r\n1\r\n1\r\n" + kFiveInputLines +
                                        "0 1500\r\n0 1500\r\n0 1\r\n"
                                 << other_counts.arg("5 inputs and 3 outputs");
    QTest::newRow("no output as a repeat factor")
        << description("6", "1*0") << unchecked.arg(3).arg("1*0");
    QTest::newRow("no output beyond the part read")
        << QByteArray("\r\n").repeated(40000) + description("6", "0")
        << QStringLiteral(
               "The engine's network cannot be checked against these inputs: runs.info gives no "
               "counts in the lines that end within its first 65536 bytes. Nothing was run.");
  }
  void foreign_network_refused() {
    QFETCH(QByteArray, description);
    QFETCH(QString, message);
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    run();
    const QStringList typical = boxes();
    const QByteArray results = read_bytes(path("results.out"));
    write_bytes(path("runs.info"), description);
    form_->set_input_text(2, QStringLiteral("450"));
    run();
    expect_one_message(message);
    QCOMPARE(boxes(), typical);
    QVERIFY(control<QLabel>("Label16")->text().startsWith(QStringLiteral("The last run failed.")));
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QCOMPARE(read_bytes(path("results.out")), results);
  }

  // A list that is no number stops the run before query.info is touched.
  void conversion_failure_keeps_last_query_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unit after the number")
        << "12 in."
        << "Type mismatch: the slab thickness \"12 in.\" is not a number.";
    QTest::newRow("beyond a double")
        << "1e400"
        << "Overflow: the slab thickness \"1e400\" lies beyond the range of a number.";
  }
  void conversion_failure_keeps_last_query() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    form_->set_input_text(3, text);
    write_bytes(path("results.out"), "old");
    run();
    expect_one_message(message);
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QCOMPARE(read_bytes(path("results.out")), QByteArray("old"));
    QCOMPARE(inputs(), (QStringList{"40", "50", "300", text, "50", "50"}));
  }

  void query_file_cannot_be_created() {
    QVERIFY(QFile::remove(path("query.info")));
    QVERIFY(QDir(install_->path()).mkdir(QStringLiteral("query.info")));
    both_buttons_refused_by_query_file();
    QCOMPARE(boxes(), (QStringList{"X-Stress", "Y-Stress", "Deflection"}));
  }

  void engine_cannot_be_started() {
    QVERIFY(QFile::remove(path("PAVNET")));
    set_inputs({"1", "2", "3", "4", "5", "6"});
    run();
    expect_one_message(QStringLiteral("The engine cannot be started"));
    QCOMPARE(read_bytes(path("query.info")), QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"));
    QCOMPARE(boxes(), (QStringList{"X-Stress", "Y-Stress", "Deflection"}));
  }

  // While the engine runs, neither button touches query.info; an engine
  // that overruns its time is ended and reported.
  void engine_running_and_overrunning() {
    QVERIFY(QFile::remove(path("PAVNET")));
    write_bytes(path("PAVNET"), "#!/bin/sh\necho started >> starts\nexec sleep 30\n");
    QVERIFY(QFile::setPermissions(path("PAVNET"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    open_form(std::chrono::milliseconds(1500));
    set_inputs({"1", "2", "3", "4", "5", "6"});
    QSignalSpy done(&form_->run_action(), &pavresp::RunAction::finished);
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(path("starts")));
    QVERIFY(busy_cursor_shown());
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QCOMPARE(inputs(), (QStringList{"1", "2", "3", "4", "5", "6"}));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    expect_one_message(QStringLiteral("The engine did not end within 1.5 seconds"));
    QCOMPARE(read_bytes(path("starts")), QByteArray("started\n"));
    QCOMPARE(read_bytes(path("query.info")), QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // Root writes any file: ctest runs this one again as an unprivileged user.
  void write_protected_files() {
    if (::geteuid() == 0) QSKIP("needs an unprivileged user");
    QVERIFY(QFile::setPermissions(path("query.info"), QFile::ReadOwner));
    both_buttons_refused_by_query_file();
    QCOMPARE(read_bytes(path("query.info")), QByteArray());

    // A write-protected results file. With content, the engine cannot empty
    // it; empty, it needs no cut, and only writing the results out fails, in
    // a second report after the end of query.info. Neither is a run.
    QVERIFY(QFile::setPermissions(path("query.info"), QFile::ReadOwner | QFile::WriteOwner));
    const std::pair<QByteArray, const char*> cases[] = {
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", "run-time error F6421"},
        {"", "run-time error F6421: CLOSE(results.out)"},
    };
    for (const auto& [content, report] : cases) {
      QVERIFY(QFile::setPermissions(path("results.out"), QFile::ReadOwner | QFile::WriteOwner));
      write_bytes(path("results.out"), content);
      QVERIFY(QFile::setPermissions(path("results.out"), QFile::ReadOwner));
      run();
      expect_one_message(QLatin1String(report));
      QCOMPARE(boxes(), (QStringList{"X-Stress", "Y-Stress", "Deflection"}));
    }

    // A folder that takes no new file, with files the user may write:
    // query.info is rewritten in place, and the run goes through.
    QVERIFY(QFile::setPermissions(path("results.out"), QFile::ReadOwner | QFile::WriteOwner));
    const QFile::Permissions folder = QFile::permissions(install_->path());
    QVERIFY(QFile::setPermissions(install_->path(), QFile::ReadOwner | QFile::ExeOwner));
    set_inputs({"40", "50", "300", "15", "50", "50"});
    run();
    QVERIFY(QFile::setPermissions(install_->path(), folder));
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QVERIFY(boxes()[0] != QStringLiteral("X-Stress"));
  }

  // Values stay in the boxes, but pass for current only while every list
  // holds the inputs they were computed for and no run has failed since.
  void values_marked_when_not_for_the_inputs_shown() {
    auto* label = control<QLabel>("Label16");
    const QColor ordinary = QApplication::palette().color(QPalette::Text);
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    run();
    const QStringList typical = boxes();
    QCOMPARE(box_colour(), ordinary);
    QVERIFY(!label->isVisible());

    auto* gear = control<QComboBox>("Combo10");
    gear->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(gear, Qt::Key_Down);
    QCOMPARE(inputs().mid(0, 2), (QStringList{"0", "0"}));
    const QString note = QStringLiteral(
        "Not for the inputs shown: the values shown are for x = 40 in., y = 50 in., "
        "k = 300 psi/in., t = 15 in., LTE-x = 50 %, LTE-y = 50 %. Press \u201cRun "
        "ANN\u201d for the inputs shown.");
    QCOMPARE(boxes(), typical);
    QVERIFY(box_colour() != ordinary);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), note);
    QCOMPARE(label->accessibleDescription(), note);
    for (const char* name : {"Text7", "Text8", "Text9"})
      QCOMPARE(control<QLineEdit>(name)->accessibleDescription(), note);

    // The same numbers typed another way are the same inputs.
    set_inputs({" 40 ", "5e1", "300.0", "15", "50", "50"});
    QCOMPARE(box_colour(), ordinary);
    QVERIFY(!label->isVisible());

    set_inputs({"0", "0", "300", "15", "50", "50"});
    run();
    QVERIFY(boxes() != typical);
    QCOMPARE(box_colour(), ordinary);
    QVERIFY(!label->isVisible());

    // A failed run: the values are from an earlier run until one succeeds.
    const QStringList corner = boxes();
    use_engine_script("exit 3\n");
    run();
    expect_one_message(QStringLiteral("The engine failed (status 3)"));
    QCOMPARE(boxes(), corner);
    QVERIFY(box_colour() != ordinary);
    QVERIFY2(label->text().startsWith(
                 QStringLiteral("The last run failed. The values shown are from an earlier run "
                                "for x = 0 in., y = 0 in.,")),
             qPrintable(label->text()));
  }

  // Nothing of the folder makes the window wait: a FIFO is refused at once,
  // and the engine is not started on one.
  void fifos_refused_without_waiting() {
    const auto make_fifo = [this](const char* name) {
      QVERIFY(QFile::remove(path(name)));
      QVERIFY(::mkfifo(QFile::encodeName(path(name)).constData(), 0666) == 0);
    };
    QElapsedTimer clock;
    clock.start();
    make_fifo("query.info");
    set_inputs({"1", "2", "3", "4", "5", "6"});
    run();
    expect_one_message(QStringLiteral("The query file cannot be created"));
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    expect_one_message(QStringLiteral("it is not a regular file"));
    QVERIFY(QFile::remove(path("query.info")));

    for (const char* name : {"runs.info", "results.out"}) {
      write_bytes(path("query.info"), kTypicalQuery);
      make_fifo(name);
      run();
      expect_one_message(
          QStringLiteral("The engine cannot use %1: it is not a regular file").arg(path(name)));
      QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
      QVERIFY(QFile::remove(path(name)));
      write_bytes(path(name), name == QByteArray("runs.info") ? shipped_runs_info() : QByteArray());
    }
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
  }

  // results.out is read no further than six records can need, and a field
  // is quoted in a few dozen characters: 1 MB of NUL bytes where value 5
  // should be, and six good records before a 400 MB hole.
  void results_read_no_further_than_needed() {
    const QByteArray complete_end =
        "printf 'run-time error F6501: READ(query.info)\\r\\n- end of file\\r\\n' >&2\nexit 1\n";
    // A long field where value 5 should be, quoted briefly; one longer than
    // the part read, reported as such.
    const std::pair<int, const char*> fields[] = {
        {3000, "Type mismatch: result value 5 \""},
        {1000000, "The results file holds no six values in its first"}};
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    for (const auto& [length, message] : fields) {
      use_engine_script(
          "printf '   1.000\\r\\n   2.000\\r\\n   3.000\\r\\n   4.000\\r\\n' > results.out\n"
          "head -c " +
          QByteArray::number(length) +
          " /dev/zero >> results.out\n"
          "printf '\\r\\n    .040\\r\\n' >> results.out\n" +
          complete_end);
      QElapsedTimer clock;
      clock.start();
      run();
      QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
      QCOMPARE(catcher_->texts.size(), 1);
      QVERIFY2(catcher_->texts[0].startsWith(QLatin1String(message)),
               qPrintable(catcher_->texts[0]));
      QVERIFY2(catcher_->texts[0].size() < 120,
               qPrintable(QString::number(catcher_->texts[0].size())));
      catcher_->texts.clear();
    }

    // A value that goes on past the part read is not taken cut short:
    // 0.0412345 with its last 5 digits beyond the 4096th byte.
    use_engine_script(
        "printf '   1.000\\r\\n   2.000\\r\\n   3.000\\r\\n 308.400\\r\\n 407.600\\r\\n' > "
        "results.out\n"
        "head -c 4042 /dev/zero | tr '\\0' ' ' >> results.out\n"
        "printf '0.0412345\\r\\n' >> results.out\n" +
        complete_end);
    run();
    expect_one_message(QStringLiteral("The results file holds no six values in its first"));
    QCOMPARE(boxes(), (QStringList{"X-Stress", "Y-Stress", "Deflection"}));

    use_engine_script(
        "printf '   1.000\\r\\n   2.000\\r\\n   3.000\\r\\n 308.400\\r\\n 407.600\\r\\n    "
        ".040\\r\\n' > results.out\n"
        "truncate -s 400M results.out\n" +
        complete_end);
    QElapsedTimer clock;
    clock.start();
    run();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(boxes(), (QStringList{"308", "408", "0.04"}));

    // Nor is more of runs.info read than its description can need: the
    // engine reads its start and runs at once, and so must the window.
    QVERIFY(QFile::resize(path("runs.info"), 400 << 20));
    set_inputs({"40", "50", "20", "15", "50", "50"});
    clock.start();
    run();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(control<QLabel>("Label16")->text().startsWith(
                 QStringLiteral("Outside the trained range: k = 20 (50\u2013500 psi/in.).")),
             qPrintable(control<QLabel>("Label16")->text()));
  }

  // A write of query.info that fails part way (the disk full, here a file
  // size limit) leaves the last query whole and no stray file behind.
  void failed_write_leaves_the_last_query_whole() {
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old_limit) == 0);
    rlimit small = old_limit;
    small.rlim_cur = 10;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    set_inputs({"1.25", "2.5", "300", "15", "50", "50"});
    run();
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &old_limit) == 0);
    std::signal(SIGXFSZ, old_handler);
    QCOMPARE(catcher_->texts.size(), 2);
    for (const QString& text : catcher_->texts) {
      QVERIFY2(text.startsWith(QStringLiteral("The query file cannot be created")),
               qPrintable(text));
    }
    catcher_->texts.clear();
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QCOMPARE(QDir(install_->path()).entryList({QStringLiteral("query.info*")}, QDir::Files),
             QStringList{QStringLiteral("query.info")});
    QCOMPARE(inputs(), (QStringList{"1.25", "2.5", "300", "15", "50", "50"}));
  }

  // A wait that lasts says what it is for, after the time an ordinary run
  // takes many times over; a second press says it was not taken; Cancel
  // ends the wait and changes no box.
  void waits_shown_and_cancelled() {
    auto* panel = control<QWidget>("WaitPanel");
    auto* text = control<QLabel>("WaitText");
    use_engine_script("exec sleep 30\n");
    set_inputs({"1", "2", "3", "4", "5", "6"});
    QSignalSpy done(&form_->run_action(), &pavresp::RunAction::finished);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTRY_VERIFY(panel->isVisible());
    const qint64 shown_after = clock.elapsed();
    QVERIFY2(shown_after >= pavresp::Form1::kWaitShownAfter.count() && shown_after < 1000,
             qPrintable(QString::number(shown_after)));
    QCOMPARE(text->text(), QStringLiteral("PAVNET is running\u2026"));
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QCOMPARE(text->text(),
             QStringLiteral("PAVNET is running\u2026 The press was ignored: one run at a time."));
    QTest::mouseClick(control<QPushButton>("CancelWait"), Qt::LeftButton);
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(!panel->isVisible());
    QCOMPARE(boxes(), (QStringList{"X-Stress", "Y-Stress", "Deflection"}));
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // Behind another window's lock.
    auto other = std::make_unique<OtherWindowLock>(path("query.info"));
    QVERIFY(other->held());
    const QByteArray query_before = read_bytes(path("query.info"));
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(text->text(),
             QStringLiteral("Waiting for the other PAVRESP window on this folder\u2026"));
    // The longest text the strip can show fits it in the font it draws with.
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QVERIFY2(text->text().contains(QStringLiteral("ignored")), qPrintable(text->text()));
    const int margin = text->margin();
    const QRect room = text->contentsRect().adjusted(margin, margin, -margin, -margin);
    const int needed = QFontMetrics(text->font()).horizontalAdvance(text->text());
    QVERIFY2(
        needed <= room.width(),
        qPrintable(
            QStringLiteral("%1 of %2 pixels: %3").arg(needed).arg(room.width()).arg(text->text())));
    QTest::mouseClick(control<QPushButton>("CancelWait"), Qt::LeftButton);
    QCOMPARE(done.count(), 2);
    QVERIFY(!panel->isVisible());
    QVERIFY(!form_->run_action().engine_running());
    other.reset();
    QTest::qWait(50);
    QCOMPARE(read_bytes(path("query.info")), query_before);
  }

  // The engine needs results.out to exist and never creates it.
  void deleted_results_file_is_created() {
    QVERIFY(QFile::remove(path("results.out")));
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    run();
    QCOMPARE(read_bytes(path("results.out")).count('\n'), 6);
    QVERIFY(boxes()[0] != QStringLiteral("X-Stress"));
  }

  // An install the user cannot write to, as a system-wide one: the runs go
  // through a folder of the user's own, with the install's network, never a
  // copy left there earlier, and the install folder stays as it was.
  void read_only_install_works_in_own_folder() {
    if (::geteuid() == 0) QSKIP("needs an unprivileged user");
    QCOMPARE(pavresp::FrontEndSetup::for_install(install_->path()).working_folder(),
             install_->path());

    QTemporaryDir data_home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_home.filePath(QStringLiteral("data"))));
    const QString own = data_home.filePath(QStringLiteral("data/pavresp"));
    const auto own_path = [&](const char* name) {
      return own + QLatin1Char('/') + QLatin1String(name);
    };
    const auto shipped_with_outputs = [](const char* x, const char* y, const char* deflection) {
      return shipped_runs_info({{RunsInfoLine::kOutput, 1, x},
                                {RunsInfoLine::kOutput, 2, y},
                                {RunsInfoLine::kOutput, 3, deflection}});
    };
    write_bytes(path("runs.info"), shipped_with_outputs("50 50", "2.5 2.5", ".05 .05"));
    const QFile::Permissions read_only = QFile::ReadOwner | QFile::ExeOwner;
    const QFile::Permissions writable = read_only | QFile::WriteOwner;
    QVERIFY(QFile::setPermissions(install_->path(), read_only));
    const pavresp::FrontEndSetup setup = pavresp::FrontEndSetup::for_install(install_->path());
    QCOMPARE(setup.working_folder(), own);
    open_form_with(setup);

    // The folder is made at the first action, the network linked in before
    // the trained range is read from it; a network copied there before
    // (another install's, an older version's) is replaced.
    auto* warning = control<QLabel>("Label16");
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QCOMPARE(read_bytes(own_path("query.info")), kTypicalQuery);
    run();
    QCOMPARE(boxes(), (QStringList{"50", "2", "0.05"}));
    QVERIFY2(!warning->isVisible(), qPrintable(warning->text()));
    QCOMPARE(read_bytes(own_path("results.out")).count('\n'), 6);
    for (const char* name : {"runs.info", "TRAINING.WEIGHTS"}) {
      QCOMPARE(QFileInfo(own_path(name)).symLinkTarget(), path(name));
    }
    QVERIFY(QFile::remove(own_path("runs.info")));
    write_bytes(own_path("runs.info"), shipped_runs_info({{RunsInfoLine::kInput, 3, "300 310 400"},
                                                          {RunsInfoLine::kOutput, 1, "1 1"},
                                                          {RunsInfoLine::kOutput, 2, "2 2"},
                                                          {RunsInfoLine::kOutput, 3, "3 3"}}));
    run();
    QCOMPARE(boxes(), (QStringList{"50", "2", "0.05"}));
    QVERIFY2(!warning->isVisible(), qPrintable(warning->text()));

    // An upgrade replaces the install's files; a link left to another
    // install's network is put right, and a deleted results.out made again.
    QVERIFY(QFile::setPermissions(install_->path(), writable));
    write_bytes(path("runs.info.new"), shipped_with_outputs("7 7", "8 8", ".5 .5"));
    QVERIFY(std::rename(QFile::encodeName(path("runs.info.new")).constData(),
                        QFile::encodeName(path("runs.info")).constData()) == 0);
    QVERIFY(QFile::setPermissions(install_->path(), read_only));
    QVERIFY(QFile::remove(own_path("TRAINING.WEIGHTS")));
    QVERIFY(QFile::link(elsewhere_.filePath(QStringLiteral("runs.info")),
                        own_path("TRAINING.WEIGHTS")));
    QVERIFY(QFile::remove(own_path("results.out")));
    run();
    QCOMPARE(boxes(), (QStringList{"7", "8", "0.5"}));

    // The lock is the own folder's: a window holding it there holds this one back.
    auto other = std::make_unique<OtherWindowLock>(own_path("query.info"));
    QVERIFY(other->held());
    QSignalSpy done(&form_->run_action(), &pavresp::RunAction::finished);
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTest::qWait(200);
    QCOMPARE(done.count(), 0);
    other.reset();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);

    QCOMPARE(read_bytes(path("query.info")), QByteArray());
    QCOMPARE(read_bytes(path("results.out")), QByteArray());
    QVERIFY(QFile::setPermissions(install_->path(), writable));

    // A data home that cannot hold the folder stops both buttons.
    write_bytes(data_home.filePath(QStringLiteral("file")), "");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_home.filePath(QStringLiteral("file"))));
    QVERIFY(QFile::setPermissions(install_->path(), read_only));
    open_form_with(pavresp::FrontEndSetup::for_install(install_->path()));
    QVERIFY(QFile::setPermissions(install_->path(), writable));
    set_inputs({"1", "2", "3", "4", "5", "6"});
    run();
    expect_one_message(QStringLiteral("The working folder cannot be created: ") +
                       data_home.filePath(QStringLiteral("file/pavresp")));
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    expect_one_message(QStringLiteral("The working folder cannot be created"));
    qunsetenv("XDG_DATA_HOME");
  }

  void gear_position_then_run() {
    set_inputs({"7", "8", "250", "20", "60", "70"});
    auto* gear = control<QComboBox>("Combo10");
    gear->setFocus();
    for (int i = 0; i < 2; ++i) QTest::keyClick(gear, Qt::Key_Down);
    run();
    QCOMPARE(read_bytes(path("query.info")), QByteArray("85\r\n115\r\n250\r\n20\r\n60\r\n70\r\n"));
    QVERIFY(boxes()[0] != QStringLiteral("X-Stress"));
  }
  // A run waits while another window holds the install folder, showing it
  // is busy, then writes and runs its own inputs.
  void waits_for_another_window_then_runs_its_own_inputs() {
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    auto other = std::make_unique<OtherWindowLock>(path("query.info"));
    QVERIFY(other->held());
    form_->set_input_text(0, QStringLiteral("85"));
    QSignalSpy done(&form_->run_action(), &pavresp::RunAction::finished);
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTest::qWait(300);
    QVERIFY(busy_cursor_shown());
    QCOMPARE(done.count(), 0);
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QCOMPARE(read_bytes(path("results.out")), QByteArray());
    // Meanwhile neither button starts anything, and the lists may change.
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    form_->set_input_text(0, QStringLiteral("10"));
    other.reset();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    QCOMPARE(read_bytes(path("query.info")), QByteArray("85\r\n50\r\n300\r\n15\r\n50\r\n50\r\n"));
    QVERIFY(boxes()[0] != QStringLiteral("X-Stress"));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // The typical values are written under the same lock, once it is free.
  void typical_values_wait_for_another_window() {
    set_inputs({"1", "2", "3", "4", "5", "6"});
    auto other = std::make_unique<OtherWindowLock>(path("query.info"));
    QVERIFY(other->held());
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QTest::qWait(200);
    QVERIFY(busy_cursor_shown());
    QCOMPARE(inputs(), (QStringList{"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(read_bytes(path("query.info")), QByteArray());
    other.reset();
    QTRY_COMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QCOMPARE(inputs(), (QStringList{"40", "50", "300", "15", "50", "50"}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // Neither a run nor the typical values wait longer than the engine's time
  // limit; then nothing changes but the message.
  void lock_not_had_within_the_time_limit() {
    open_form(std::chrono::milliseconds(700));
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    OtherWindowLock other(path("query.info"));
    QVERIFY(other.held());
    set_inputs({"1", "2", "3", "4", "5", "6"});
    run();
    expect_one_message(
        QStringLiteral("Another run has been using the files in %1 for 0.7 seconds; nothing was "
                       "changed.")
            .arg(install_->path()));
    QCOMPARE(boxes(), (QStringList{"X-Stress", "Y-Stress", "Deflection"}));
    QCOMPARE(read_bytes(path("query.info")), kTypicalQuery);
    QCOMPARE(read_bytes(path("results.out")), QByteArray());
    QVERIFY(QApplication::overrideCursor() == nullptr);

    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(catcher_->texts.size(), 1, 5000);
    expect_one_message(QStringLiteral("Another run has been using the files"));
    QCOMPARE(inputs(), (QStringList{"1", "2", "3", "4", "5", "6"}));
  }

  // The range comes from the install folder's runs.info, with the gear
  // distances turned back into inches; inputs on the bounds are inside.
  void trained_range_warning_data() {
    QTest::addColumn<QStringList>("lists");
    QTest::addColumn<QString>("warning");
    QTest::newRow("every input on a bound")
        << QStringList{"10", "100", "400", "13", "30", "80"} << "";
    QTest::newRow("one outside")
        << QStringList{"40", "50", "50", "15", "50", "50"}
        << "Outside the trained range: k = 50 (100\u2013400 psi/in.). The values shown are "
           "extrapolated.";
    QTest::newRow("several outside")
        << QStringList{"85", "-5", "300", "20.5", "50", "80.5"}
        << "Outside the trained range: x = 85 (10\u201380 in.), y = -5 (5\u2013100 in.), t = 20.5 "
           "(13\u201320 in.), "
           "LTE-y = 80.5 (30\u201380 %). The values shown are extrapolated.";
    QTest::newRow("not physically possible")
        << QStringList{"85", "50", "300", "15", "50", "1000"}
        << "Not physically possible: LTE-y = 1000 %. Outside the trained range: x = 85 (10\u201380 "
           "in.). The values "
           "shown mean nothing.";
  }
  void trained_range_warning() {
    QFETCH(QStringList, lists);
    QFETCH(QString, warning);
    write_bytes(path("runs.info"),
                shipped_runs_info({{RunsInfoLine::kInput, 1, gear_input_line(kXOffset, 10, 80)},
                                   {RunsInfoLine::kInput, 2, gear_input_line(kYOffset, 5, 100)},
                                   {RunsInfoLine::kInput, 3, "300 100 400"},
                                   {RunsInfoLine::kInput, 4, "15 13 20"},
                                   {RunsInfoLine::kInput, 5, "50 30 80"},
                                   {RunsInfoLine::kInput, 6, "50 30 80"}}));
    set_inputs(lists);
    run();
    QVERIFY(boxes()[0] != QStringLiteral("X-Stress"));
    auto* label = control<QLabel>("Label16");
    QCOMPARE(label->text(), warning);
    QCOMPARE(label->isVisible(), !warning.isEmpty());
    const QColor ordinary = QApplication::palette().color(QPalette::Text);
    for (const char* name : {"Text7", "Text8", "Text9"}) {
      QCOMPARE(control<QLineEdit>(name)->palette().color(QPalette::Text) != ordinary,
               !warning.isEmpty());
    }
  }

  // The warning describes the values in the boxes: only a run that sets
  // them sets or clears it, with the range runs.info holds at that run.
  void warning_changes_only_with_the_boxes() {
    auto* label = control<QLabel>("Label16");
    QVERIFY(!label->isVisible());
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    write_bytes(path("runs.info"), shipped_runs_info({{RunsInfoLine::kInput, 3, "300 310 400"}}));
    run();
    const QString warning = label->text();
    QVERIFY2(warning.startsWith(
                 QStringLiteral("Outside the trained range: k = 300 (310\u2013400 psi/in.).")),
             qPrintable(warning));
    const QStringList shown = boxes();

    // A failed run leaves the boxes as they were, but no longer current:
    // even with the inputs of their run back in the lists.
    form_->set_input_text(2, QStringLiteral("k?"));
    run();
    expect_one_message(QStringLiteral("Type mismatch"));
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
    QVERIFY(label->isVisible());
    QCOMPARE(
        label->text(),
        QStringLiteral("The last run failed. The values shown are from an earlier run for x = 40 "
                       "in., y = 50 in., k = 300 psi/in., t = 15 in., LTE-x = 50 %, LTE-y = 50 "
                       "%. Press \u201cRun ANN\u201d for the inputs shown."));
    QCOMPARE(boxes(), shown);

    write_bytes(path("runs.info"), shipped_runs_info({{RunsInfoLine::kInput, 3, "300 50 500"}}));
    run();
    QVERIFY(!label->isVisible());
    QCOMPARE(label->text(), QString());
    QCOMPARE(control<QLineEdit>("Text7")->palette().color(QPalette::Text),
             QApplication::palette().color(QPalette::Text));

    // A run description the engine reads but the front end cannot: the
    // values are shown, and so is that their range is unknown.
    write_bytes(path("runs.info"), shipped_runs_info({{RunsInfoLine::kInput, 5, "50 1*25 90"}}));
    run();
    QVERIFY(boxes()[0] != QStringLiteral("X-Stress"));
    QVERIFY2(
        label->text().startsWith(QStringLiteral("The trained range cannot be read from runs.info")),
        qPrintable(label->text()));
    QVERIFY(label->isVisible());
  }
};

QTEST_MAIN(TestRun)
#include "run_test.moc"
