// The gear, assembly and plot windows on a real install folder: the
// engine and the slab model run for real, and every number the windows
// show is checked against a run of those programs made here.
#include "assembly_window.hpp"
#include "form1.hpp"
#include "gear_window.hpp"
#include "message_catcher.hpp"
#include "plot_window.hpp"
#include "view_windows.hpp"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <charconv>
#include <cmath>
#include <set>

namespace {

QByteArray read_bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

QString dist_file(const char* name) {
  return QStringLiteral(PAVRESP_DIST_DIR "/") + QLatin1String(name);
}

// PAVNET's records for these vectors, from a folder of their own with this
// run description: three per vector, the default pass left out.
std::vector<double> engine_records(const std::vector<pavresp::InputVector>& vectors,
                                   const QByteArray& runs_info) {
  QTemporaryDir folder;
  write_bytes(folder.filePath(QStringLiteral("runs.info")), runs_info);
  write_bytes(folder.filePath(QStringLiteral("TRAINING.WEIGHTS")),
              read_bytes(dist_file("TRAINING.WEIGHTS")));
  QByteArray query;
  for (const auto& vector : vectors) query += pavresp::format_query(vector);
  write_bytes(folder.filePath(QStringLiteral("query.info")), query);
  write_bytes(folder.filePath(QStringLiteral("results.out")), {});
  QProcess engine;
  engine.setWorkingDirectory(folder.path());
  engine.start(QStringLiteral(PAVRESP_ENGINE), {});
  engine.waitForFinished(60000);
  std::vector<double> records;
  for (const QByteArray& line :
       read_bytes(folder.filePath(QStringLiteral("results.out"))).split('\n')) {
    if (!line.trimmed().isEmpty()) records.push_back(line.trimmed().toDouble());
  }
  records.erase(records.begin(), records.begin() + std::min<std::size_t>(3, records.size()));
  return records;
}

// The shipped run description with the deflection's output range in
// thousandths of an inch, made here line by line.
QByteArray runs_info_in_thousandths() {
  QList<QByteArray> lines = read_bytes(dist_file("runs.info")).split('\n');
  qsizetype last = lines.size() - 1;
  while (lines[last].trimmed().isEmpty()) --last;
  const QList<QByteArray> range = lines[last].simplified().split(' ');
  const auto thousandths = [](const QByteArray& inches) {
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, float(double(inches.toFloat()) * 1000)).ptr;
    return QByteArray(text, end - text);
  };
  lines[last] = thousandths(range[0]) + ' ' + thousandths(range[1]) + '\r';
  return lines.join('\n');
}

QStringList slab_model(const QStringList& arguments) {
  QProcess program;
  program.start(QStringLiteral(PAVRESP_SLABFE), arguments);
  program.waitForFinished(300000);
  return QString::fromLatin1(program.readAllStandardOutput()).split(QLatin1Char('\n'));
}

}  // namespace

class TestViews : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> install_;
  std::unique_ptr<pavresp::Form1> form_;
  // No window here may end in a modal message.
  std::unique_ptr<MessageCatcher> catcher_;

  QString path(const char* name) const { return install_->filePath(QLatin1String(name)); }

  template <typename T>
  T* control(const char* name) {
    return form_->findChild<T*>(QLatin1String(name));
  }

  // Types the texts into the six lists as a user would.
  // As a user types: into the list that has the focus, in the main window.
  void type_input(int index, const QString& text) {
    auto* list = control<QComboBox>(qPrintable(QStringLiteral("Combo%1").arg(index + 1)));
    form_->activateWindow();
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), text);
  }
  void type_inputs(const QStringList& texts) {
    for (int i = 0; i < 6; ++i) type_input(i, texts[i]);
  }

  pavresp::InputVector typed(const QStringList& texts) {
    pavresp::InputVector v{};
    for (int i = 0; i < 6; ++i) v[std::size_t(i)] = texts[i].toDouble();
    return v;
  }

  // Chooses the plot at this position with the keyboard and waits for it.
  pavresp::PlotWindow* choose_plot(int position) {
    auto* plots = control<QComboBox>("Combo7");
    plots->setFocus();
    plots->setCurrentIndex(position == 0 ? 1 : position - 1);
    QTest::keyClick(plots, position == 0 ? Qt::Key_Up : Qt::Key_Down);
    pavresp::PlotWindow* window = form_->views().plot(position);
    if (window == nullptr) return nullptr;
    // A run that cannot start ends at once; one that runs replaces this text.
    auto* status = window->findChild<QLabel*>(QStringLiteral("PlotStatus"));
    const bool ended = QTest::qWaitFor(
        [status] { return status->text() != QStringLiteral("Running the network..."); }, 30000);
    return ended ? window : nullptr;
  }

  // The window's table holds PAVNET's records for its vectors through
  // these inputs, the deflection from a run whose records step by a
  // millionth of an inch, and its current point what "Run ANN" shows.
  void check_plot(pavresp::PlotWindow* window, const pavresp::InputVector& current,
                  const QStringList& shown) {
    const pavresp::PlotData* data = window->data();
    QVERIFY(data != nullptr);
    QVERIFY(data->plan.current == current);
    const QString entry = window->accessibleName();
    const QByteArray finer = runs_info_in_thousandths();
    const QByteArray plain = read_bytes(dist_file("runs.info"));
    // The vectors as the table names them, the held inputs those on screen.
    const pavresp::PlotTable& table = window->table();
    const bool map = data->plan.kind.axis == pavresp::PlotAxis::kGearLocation;
    const auto cell = [&](int row, int column) {
      return table.data(table.index(row, column), Qt::DisplayRole).toString();
    };
    std::vector<pavresp::InputVector> vectors{current};
    std::vector<std::pair<int, int>> cells;  // (vector, column) per response column
    const int responses = table.columnCount() - (map ? 2 : 1);
    for (int row = 0; row < table.rowCount(); ++row) {
      if (map) {
        pavresp::InputVector v = current;
        v[0] = cell(row, 0).toDouble();
        v[1] = cell(row, 1).toDouble();
        vectors.push_back(v);
      } else {
        for (int c = 0; c < responses; ++c) {
          const pavresp::PlotCurve& curve = data->plan.curves[std::size_t(c)];
          pavresp::InputVector v = current;
          v[curve.input] = cell(row, 0).toDouble();
          vectors.push_back(v);
        }
      }
    }
    QVERIFY(table.rowCount() > 80);
    const std::vector<double> records = engine_records(vectors, plain);
    const std::vector<double> fine = engine_records(vectors, finer);
    QCOMPARE(records.size(), 3 * vectors.size());
    QCOMPARE(fine.size(), 3 * vectors.size());
    std::set<QString> deflections;
    std::set<double> plain_deflections;
    for (int row = 0; row < table.rowCount(); ++row) {
      for (int c = 0; c < responses; ++c) {
        const std::size_t vector =
            map ? std::size_t(row) + 1 : std::size_t(row * responses + c) + 1;
        std::size_t response = 2;
        if (data->plan.kind.response == pavresp::PlotResponse::kStress) {
          response = map ? std::size_t(c) : data->plan.curves[std::size_t(c)].response;
        }
        const QString text = cell(row, (map ? 2 : 1) + c);
        const double record = records[3 * vector + response];
        if (response == 2) {
          QVERIFY2(text == QString::number(fine[3 * vector + 2] / 1000, 'f', 6),
                   qPrintable(QStringLiteral("%1 row %2: %3 against %4")
                                  .arg(entry)
                                  .arg(row)
                                  .arg(text, QString::number(fine[3 * vector + 2], 'f', 3)) +
                              QString()));
          QVERIFY2(std::abs(text.toDouble() - record) <= 0.0005 + 1e-9, qPrintable(text));
          deflections.insert(text);
          plain_deflections.insert(record);
        } else {
          QCOMPARE(text.toDouble(), record);
        }
      }
    }
    // Finer than the records' thousandths: no staircase.
    QVERIFY2(deflections.empty() || deflections.size() > plain_deflections.size(),
             qPrintable(entry));
    const QString point = window->findChild<QLabel*>(QStringLiteral("CurrentPoint"))->text();
    if (data->plan.kind.response == pavresp::PlotResponse::kStress) {
      QVERIFY2(point.contains(QStringLiteral("\u03c3x = %1 psi").arg(shown[0])), qPrintable(point));
      QVERIFY2(point.contains(QStringLiteral("\u03c3y = %1 psi").arg(shown[1])), qPrintable(point));
    } else {
      const double value =
          point.section(QStringLiteral("= "), 1).section(QLatin1Char(' '), 0, 0).toDouble();
      QVERIFY2(std::abs(value - shown[2].toDouble()) <= 0.0005 + 1e-9, qPrintable(point));
    }
  }

  pavresp::InputVector on_screen() {
    QStringList texts;
    for (int i = 1; i <= 6; ++i)
      texts << control<QComboBox>(qPrintable(QStringLiteral("Combo%1").arg(i)))->currentText();
    return typed(texts);
  }

  // Pixels of the drawn plot whose colour is not a grey.
  static int coloured_pixels(pavresp::PlotWindow* window) {
    QWidget* canvas = nullptr;
    for (QWidget* child : window->findChildren<QWidget*>()) {
      if (child->accessibleName() == window->accessibleName() + QStringLiteral(" plot"))
        canvas = child;
    }
    const QImage image = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        coloured += qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel);
      }
    }
    return coloured;
  }

  QStringList main_boxes() {
    QStringList texts;
    for (const char* name : {"Text7", "Text8", "Text9"}) texts << control<QLineEdit>(name)->text();
    return texts;
  }

 private slots:
  void init() {
    catcher_ = std::make_unique<MessageCatcher>();
    install_ = std::make_unique<QTemporaryDir>();
    for (const char* name : {"runs.info", "TRAINING.WEIGHTS", "Sample.xls"})
      QFile::copy(dist_file(name), path(name));
    QFile::copy(QStringLiteral(PAVRESP_ENGINE), path("PAVNET"));
    QFile::copy(QStringLiteral(PAVRESP_SLABFE), path("slabfe"));
    write_bytes(path("query.info"), {});
    write_bytes(path("results.out"), {});
    pavresp::FrontEndSetup setup;
    setup.install_dir = install_->path();
    // The workbook entry's application is not what these tests look at.
    setup.find_office = [] {
      return pavresp::OfficeProgram{pavresp::OfficeKind::kGnumeric, QStringLiteral("/bin/true")};
    };
    form_ = std::make_unique<pavresp::Form1>(std::move(setup));
    form_->show();
    QTest::mouseClick(control<QPushButton>("Command3"), Qt::LeftButton);
  }
  void cleanup() {
    QVERIFY2(catcher_->texts.isEmpty(), qPrintable(catcher_->texts.join(QLatin1Char('\n'))));
    form_.reset();
    install_.reset();
  }

  // Every plot's table holds PAVNET's records for its vectors, the
  // deflection from a run whose records step by a millionth of an inch,
  // and its current point holds what "Run ANN" shows.
  void plots_hold_the_engines_records() {
    const QStringList texts{QStringLiteral("33.5"), QStringLiteral("47"), QStringLiteral("215"),
                            QStringLiteral("16.5"), QStringLiteral("62"), QStringLiteral("41")};
    type_inputs(texts);
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->run_action().findChild<QProcess*>(), 10000);
    QTRY_VERIFY(main_boxes()[0] != QStringLiteral("X-Stress"));
    const QStringList shown = main_boxes();
    const pavresp::InputVector current = typed(texts);
    for (int position = 0; position < 8; ++position) {
      pavresp::PlotWindow* window = choose_plot(position);
      QVERIFY2(window != nullptr, qPrintable(QString::number(position)));
      const QString entry = control<QComboBox>("Combo7")->itemText(position);
      QCOMPARE(window->accessibleName(), entry);
      QVERIFY(window->isVisible());
      const pavresp::PlotData* data = window->data();
      QVERIFY2(data != nullptr,
               qPrintable(window->findChild<QLabel*>(QStringLiteral("PlotStatus"))->text()));

      check_plot(window, current, shown);
      if (QTest::currentTestFailed()) return;
    }
    // The workbook entry still opens the workbook as well.
    QVERIFY(form_->spreadsheet() != nullptr);
  }

  // A plot's engine runs in a folder of its own: only the copy of the
  // network waits for, and holds up, runs on the working folder, so a slow
  // plot holds up no "Run ANN" of its window.
  void a_slow_plot_holds_up_no_run() {
    QVERIFY(QFile::rename(path("PAVNET"), path("PAVNET.real")));
    write_bytes(path("install-folder"), {});
    write_bytes(path("PAVNET"),
                "#!/bin/sh\n[ -e install-folder ] && exec ./PAVNET.real\nexec sleep 20\n");
    QVERIFY(QFile::setPermissions(path("PAVNET"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    auto* plots = control<QComboBox>("Combo7");
    plots->setFocus();
    plots->setCurrentIndex(4);
    QTest::keyClick(plots, Qt::Key_Down);
    pavresp::PlotWindow* window = form_->views().plot(5);
    QVERIFY(window != nullptr);
    auto* status = window->findChild<QLabel*>(QStringLiteral("PlotStatus"));
    QCOMPARE(status->text(), QStringLiteral("Running the network..."));
    QCOMPARE(status->accessibleDescription(), status->text());

    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(main_boxes()[0] != QStringLiteral("X-Stress"), 5000);
    QCOMPARE(status->text(), QStringLiteral("Running the network..."));

    // Before its first curves, the window says why the inputs on screen
    // cannot be run, and then that it runs again.
    type_input(3, QStringLiteral("1x5"));
    QTRY_COMPARE(status->text(), QStringLiteral("The slab thickness \"1x5\" is not a number."));
    QCOMPARE(status->accessibleDescription(), status->text());
    type_input(3, QStringLiteral("15"));
    QTRY_COMPARE(status->text(), QStringLiteral("Running the network..."));
    QCOMPARE(status->accessibleDescription(), status->text());
  }

  // A plot that cannot run names the input on screen that is no number,
  // not one that was.
  void a_plot_names_the_input_that_keeps_it_from_running() {
    type_input(3, QStringLiteral("1e400"));
    pavresp::PlotWindow* window = choose_plot(5);
    QVERIFY(window != nullptr);
    auto* status = window->findChild<QLabel*>(QStringLiteral("PlotStatus"));
    QCOMPARE(status->text(),
             QStringLiteral("The slab thickness \"1e400\" lies beyond the range of a number."));
    type_input(0, QStringLiteral("abc"));
    type_input(3, QStringLiteral("15"));
    QTRY_COMPARE(status->text(), QStringLiteral("The x-distance \"abc\" is not a number."));
    QCOMPARE(status->accessibleDescription(), status->text());
  }

  // An engine that fails shows its message and no curve, never an
  // earlier one; the next good run draws again.
  void engine_failure_shows_its_message_and_no_curve() {
    pavresp::PlotWindow* window = choose_plot(5);
    QVERIFY(window != nullptr && window->data() != nullptr);
    QVERIFY(window->table().rowCount() > 0);
    const QByteArray runs_info = read_bytes(path("runs.info"));
    const QByteArray query = read_bytes(path("query.info"));
    write_bytes(path("runs.info"), "4\r\n");
    window = choose_plot(5);
    QVERIFY(window != nullptr);
    QCOMPARE(window->data(), nullptr);
    QCOMPARE(window->table().rowCount(), 0);
    const QString status = window->findChild<QLabel*>(QStringLiteral("PlotStatus"))->text();
    QVERIFY2(status.contains(QStringLiteral("cannot be used for a plot")), qPrintable(status));
    QVERIFY(window->save_csv(install_->filePath(QStringLiteral("x.csv"))).has_value());

    write_bytes(path("runs.info"), runs_info);
    QFile::remove(path("PAVNET"));
    window = choose_plot(5);
    QCOMPARE(window->data(), nullptr);
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("PlotStatus"))
                ->text()
                .startsWith(QStringLiteral("The engine cannot be started")));

    QFile::copy(QStringLiteral(PAVRESP_ENGINE), path("PAVNET"));
    // A stop of the engine itself: a limit it reports.
    QList<QByteArray> lines = runs_info.split('\n');
    lines[2] = "60\r";
    write_bytes(path("runs.info"), lines.join('\n'));
    window = choose_plot(5);
    QCOMPARE(window->data(), nullptr);
    const QString stopped = window->findChild<QLabel*>(QStringLiteral("PlotStatus"))->text();
    QVERIFY2(stopped.startsWith(QStringLiteral("The engine stopped")), qPrintable(stopped));
    // A network of five inputs would read the vectors' numbers five at a time.
    lines = runs_info.split('\n');
    lines[1] = "5\r";
    write_bytes(path("runs.info"), lines.join('\n'));
    window = choose_plot(5);
    QCOMPARE(window->data(), nullptr);
    const QString foreign = window->findChild<QLabel*>(QStringLiteral("PlotStatus"))->text();
    QVERIFY2(foreign.startsWith(QStringLiteral("The engine's network is not one for these inputs")),
             qPrintable(foreign));

    write_bytes(path("runs.info"), runs_info);
    window = choose_plot(5);
    QVERIFY(window->data() != nullptr);
    // The user's own exchange files were never touched.
    QCOMPARE(read_bytes(path("query.info")), query);
    QCOMPARE(read_bytes(path("results.out")), QByteArray());
  }

  // Open plots follow the inputs: until one run for the settled inputs has
  // drawn them again, the curves are greyed and said, on screen and to a
  // screen reader, to be for the previous inputs; a list that is not a
  // number leaves them so, and no run ever passes for current what is not
  // on screen.
  void open_plots_follow_the_inputs() {
    QStringList texts{QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("150"),
                      QStringLiteral("15"), QStringLiteral("60"), QStringLiteral("45")};
    type_inputs(texts);
    std::vector<pavresp::PlotWindow*> windows;
    for (int position : {1, 6}) {
      pavresp::PlotWindow* window = choose_plot(position);
      QVERIFY(window != nullptr && window->data() != nullptr && !window->stale());
      QVERIFY(coloured_pixels(window) > 0);
      windows.push_back(window);
    }
    QStringList passed_as_current;
    for (pavresp::PlotWindow* window : windows) {
      connect(window, &pavresp::PlotWindow::plotted, this, [&, window] {
        if (window->data() && !window->stale() && window->data()->plan.current != on_screen())
          passed_as_current << window->accessibleName();
      });
    }
    const auto status = [](pavresp::PlotWindow* window) {
      return window->findChild<QLabel*>(QStringLiteral("PlotStatus"))->text();
    };
    const auto point = [](pavresp::PlotWindow* window) {
      return window->findChild<QLabel*>(QStringLiteral("CurrentPoint"))->text();
    };

    type_input(0, QStringLiteral("28"));
    for (pavresp::PlotWindow* window : windows) {
      QVERIFY(window->stale());
      QVERIFY2(status(window).startsWith(QStringLiteral("For the previous inputs")) &&
                   status(window).contains(QStringLiteral("x-distance 20, y-distance 30")),
               qPrintable(status(window)));
      QCOMPARE(window->accessibleDescription(), status(window));
      QVERIFY2(point(window).startsWith(QStringLiteral("At the inputs drawn, not those on screen")),
               qPrintable(point(window)));
      QCOMPARE(coloured_pixels(window), 0);
      QVERIFY(window->save_csv(install_->filePath(QStringLiteral("x.csv"))).has_value());
    }
    // A change while that run may be under way: only the last one is drawn.
    QTest::qWait(400);
    type_input(1, QStringLiteral("52"));
    texts[0] = QStringLiteral("28");
    texts[1] = QStringLiteral("52");
    for (pavresp::PlotWindow* window : windows) QTRY_VERIFY_WITH_TIMEOUT(!window->stale(), 60000);
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->run_action().findChild<QProcess*>(), 10000);
    QTRY_VERIFY(main_boxes()[0] != QStringLiteral("X-Stress"));
    const QStringList shown = main_boxes();
    for (pavresp::PlotWindow* window : windows) {
      QVERIFY(!window->stale());
      QCOMPARE(window->accessibleDescription(), QString());
      QVERIFY(coloured_pixels(window) > 0);
      check_plot(window, typed(texts), shown);
      if (QTest::currentTestFailed()) return;
    }

    type_input(3, QStringLiteral("1x5"));
    QTest::qWait(700);
    for (pavresp::PlotWindow* window : windows) {
      QVERIFY(window->stale());
      QVERIFY(window->data() != nullptr && window->data()->plan.current == typed(texts));
      QVERIFY2(
          status(window).startsWith(QStringLiteral("Not for the inputs on screen")) &&
              status(window).contains(QStringLiteral("x-distance 28, y-distance 52")) &&
              status(window).contains(QStringLiteral("slab thickness \"1x5\" is not a number")),
          qPrintable(status(window)));
      QCOMPARE(window->accessibleDescription(), status(window));
      QCOMPARE(coloured_pixels(window), 0);
    }
    type_input(3, QStringLiteral("16"));
    texts[3] = QStringLiteral("16");
    for (pavresp::PlotWindow* window : windows) {
      QTRY_VERIFY_WITH_TIMEOUT(!window->stale(), 60000);
      QVERIFY(window->data()->plan.current == typed(texts));
    }
    QVERIFY2(passed_as_current.isEmpty(), qPrintable(passed_as_current.join(QLatin1Char('\n'))));
  }

  void plot_saves_png_svg_and_csv() {
    pavresp::PlotWindow* window = choose_plot(0);
    QVERIFY(window != nullptr && window->data() != nullptr);
    QTemporaryDir out;
    const QString png = out.filePath(QStringLiteral("p.png")),
                  svg = out.filePath(QStringLiteral("p.svg")),
                  csv = out.filePath(QStringLiteral("p.csv"));
    QCOMPARE(window->save_png(png), std::nullopt);
    QCOMPARE(window->save_svg(svg), std::nullopt);
    QCOMPARE(window->save_csv(csv), std::nullopt);
    QImage image(png);
    QVERIFY(!image.isNull() && image.width() >= 720);
    const QByteArray drawing = read_bytes(svg);
    QVERIFY(drawing.contains("<svg") && drawing.contains("</svg>"));
    const QList<QByteArray> lines = read_bytes(csv).split('\n');
    const pavresp::PlotTable& table = window->table();
    QCOMPARE(lines.size(),
             table.rowCount() + 2);  // header, rows, the empty piece after the last LF
    QCOMPARE(lines[0], QByteArray("\"x (in.)\",\"y (in.)\",\"\u03b4 (in.)\""));
    QCOMPARE(lines[5], (QStringList{table.data(table.index(4, 0), Qt::DisplayRole).toString(),
                                    table.data(table.index(4, 1), Qt::DisplayRole).toString(),
                                    table.data(table.index(4, 2), Qt::DisplayRole).toString()}
                            .join(QLatin1Char(','))
                            .toUtf8()));
    QVERIFY(window->save_png(out.filePath(QStringLiteral("missing/p.png"))).has_value());
  }

  // The assembly shows the slab model's own mesh for the inputs on screen,
  // follows them, and its solve shows slabfe's responses beside PAVNET's.
  void assembly_shows_the_slab_models_mesh_and_values() {
    const QStringList texts{QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("120"),
                            QStringLiteral("14"), QStringLiteral("70"), QStringLiteral("35")};
    type_inputs(texts);
    QTest::mouseClick(control<QPushButton>("Command5"), Qt::LeftButton);
    pavresp::AssemblyWindow* window = form_->views().assembly();
    QVERIFY(window != nullptr && window->isVisible());
    QCOMPARE(window->accessibleName(), QStringLiteral("FEPLATE Four Slab Assembly with FE Mesh"));
    QTRY_VERIFY_WITH_TIMEOUT(window->view().mesh.has_value(), 10000);
    const QStringList mesh = slab_model(QStringList{QStringLiteral("mesh")} + texts);
    const auto lines_of = [](const std::vector<double>& lines) {
      QStringList words;
      for (double v : lines) words << QString::number(v, 'g', 17);
      return words;
    };
    const auto words_of = [](const QString& line) {
      QStringList words = line.split(QLatin1Char(' '));
      words.removeFirst();
      for (QString& w : words) w = QString::number(w.toDouble(), 'g', 17);
      return words;
    };
    QCOMPARE(lines_of(window->view().mesh->xs), words_of(mesh[0]));
    QCOMPARE(lines_of(window->view().mesh->ys), words_of(mesh[1]));

    // It follows a new x, and a later solve replaces an earlier one.
    type_input(0, QStringLiteral("25"));
    QStringList now = texts;
    now[0] = QStringLiteral("25");
    QTRY_VERIFY_WITH_TIMEOUT(
        window->view().inputs && (*window->view().inputs)[0] == 25 && window->view().mesh, 10000);
    QCOMPARE(lines_of(window->view().mesh->xs),
             words_of(slab_model(QStringList{QStringLiteral("mesh")} + now)[0]));

    auto* solve = window->findChild<QPushButton*>();
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("Solve with the slab model")) solve = button;
    }
    QSignalSpy solved(window, &pavresp::AssemblyWindow::solved);
    QTest::mouseClick(solve, Qt::LeftButton);
    QTest::mouseClick(solve, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->view().solution.has_value(), 300000);
    QTRY_VERIFY_WITH_TIMEOUT(!solved.isEmpty(), 30000);
    QCOMPARE(solved.size(), 1);
    const QStringList first =
        slab_model(QStringList{QStringLiteral("solve")} + now)[0].split(QLatin1Char(' '));
    const std::vector<double> network = engine_records({typed(now)}, runs_info_in_thousandths());
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("Comparison"));
    for (int r = 0; r < 3; ++r) {
      const int decimals = r == 2 ? 5 : 1;
      const double model = first[r].toDouble();
      const double net = r == 2 ? network[2] / 1000 : network[std::size_t(r)];
      QCOMPARE(window->view().solution->responses[r], model);
      QCOMPARE(table->item(r, 1)->text(), QString::number(model, 'f', decimals));
      QCOMPARE(table->item(r, 2)->text(), QString::number(net, 'f', decimals));
      QCOMPARE(table->item(r, 3)->text(),
               QString::number(100 * (net - model) / model, 'f', 2) + QStringLiteral(" %"));
    }
    // A cancelled solve shows nothing.
    QTest::mouseClick(solve, Qt::LeftButton);
    QTRY_VERIFY(window->view().solution == std::nullopt);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      if (button->accessibleName() == QStringLiteral("Cancel the slab model"))
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTest::qWait(200);
    QVERIFY(!window->view().solution.has_value());
    QVERIFY(table->item(0, 1)->text().isEmpty() ||
            table->item(0, 1)->text() == QString::number(first[0].toDouble(), 'f', 1));
  }

  // Outside the slab: the model's refusal is shown, the gear still drawn.
  void assembly_shows_what_the_slab_model_refuses() {
    type_inputs({QStringLiteral("200"), QStringLiteral("30"), QStringLiteral("300"),
                 QStringLiteral("15"), QStringLiteral("50"), QStringLiteral("50")});
    QTest::mouseClick(control<QPushButton>("Command5"), Qt::LeftButton);
    pavresp::AssemblyWindow* window = form_->views().assembly();
    QSignalSpy meshed(window, &pavresp::AssemblyWindow::meshed);
    QVERIFY(meshed.wait(10000));
    QVERIFY(!window->view().mesh.has_value());
    QVERIFY(window->view().inputs.has_value());
    QVERIFY(window->view().outside_trained_range);
    const auto* label = window->findChild<QLabel*>(QStringLiteral("AssemblyStatus"));
    QVERIFY2(label->text().contains(QStringLiteral("x must be between")),
             qPrintable(label->text()));
    QCOMPARE(label->accessibleDescription(), label->text());
  }

  // A solve cancelled by new inputs says so, for the eye and a screen
  // reader, until something else is to be said: the new mesh does not wipe
  // it. The window's numbers take the user's decimal separator.
  void assembly_keeps_the_cancel_notice_in_the_users_form() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    type_inputs({QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("120"),
                 QStringLiteral("14"), QStringLiteral("70,5"), QStringLiteral("35")});
    QTest::mouseClick(control<QPushButton>("Command5"), Qt::LeftButton);
    pavresp::AssemblyWindow* window = form_->views().assembly();
    QTRY_VERIFY_WITH_TIMEOUT(window->view().mesh.has_value(), 10000);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("Solve with the slab model"))
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QSignalSpy meshed(window, &pavresp::AssemblyWindow::meshed);
    type_input(0, QStringLiteral("25"));
    QVERIFY(meshed.wait(10000));
    QVERIFY(window->view().mesh.has_value());
    const auto* label = window->findChild<QLabel*>(QStringLiteral("AssemblyStatus"));
    const QString notice = QStringLiteral("The inputs changed: the slab model was cancelled.");
    QCOMPARE(label->text(), notice);
    QCOMPARE(label->accessibleDescription(), label->text());
    // Through an empty list and back.
    type_input(3, QStringLiteral("1"));
    QTest::keyClick(control<QComboBox>("Combo4")->lineEdit(), Qt::Key_Backspace);
    QTRY_COMPARE(label->text(),
                 notice + QStringLiteral(" The slab thickness \"\" is not a number."));
    type_input(3, QStringLiteral("14"));
    QTRY_COMPARE(label->text(), notice);
    QCOMPARE(label->accessibleDescription(), label->text());

    pavresp::PlotWindow* plot = nullptr;
    for (int position = 0; position < 8 && plot == nullptr; ++position) {
      pavresp::PlotWindow* candidate = choose_plot(position);
      QVERIFY(candidate != nullptr);
      if (candidate->findChild<QLabel*>(QStringLiteral("CurrentPoint"))
              ->text()
              .contains(QStringLiteral("\u03b4 =")))
        plot = candidate;
    }
    QLocale::setDefault(before);
    QVERIFY(plot != nullptr);
    const QString current = plot->findChild<QLabel*>(QStringLiteral("CurrentPoint"))->text();
    QVERIFY2(current.contains(QRegularExpression(QStringLiteral("\u03b4 = 0,\\d{6} in\\."))),
             qPrintable(current));
  }

  // From the keyboard alone: Return on a focused button opens its window,
  // Escape closes it, and the main window keeps working meanwhile.
  void windows_work_from_the_keyboard() {
    for (const char* name : {"Command4", "Command5"}) {
      form_->activateWindow();
      control<QPushButton>(name)->setFocus();
      QTest::keyClick(control<QPushButton>(name), Qt::Key_Return);
    }
    QWidget* gear = form_->views().gear();
    QWidget* assembly = form_->views().assembly();
    QVERIFY(gear != nullptr && gear->isVisible() && assembly != nullptr && assembly->isVisible());
    pavresp::PlotWindow* plot = choose_plot(1);
    QVERIFY(plot != nullptr && plot->data() != nullptr);
    for (QWidget* window : {static_cast<QWidget*>(plot), assembly, gear}) {
      window->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(window));
      QTest::keyClick(window, Qt::Key_Escape);
    }
    QTRY_VERIFY(form_->views().gear() == nullptr && form_->views().assembly() == nullptr &&
                form_->views().plot(1) == nullptr);
    QTest::mouseClick(control<QPushButton>("Command2"), Qt::LeftButton);
    QTRY_VERIFY(control<QLineEdit>("Text7")->text() != QStringLiteral("X-Stress"));
  }

  void windows_open_once_and_close_with_the_main_window() {
    QTest::mouseClick(control<QPushButton>("Command4"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("Command4"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>("Command5"), Qt::LeftButton);
    QVERIFY(choose_plot(6) != nullptr);
    const QList<QWidget*> windows{form_->views().gear(), form_->views().assembly(),
                                  form_->views().plot(6)};
    QCOMPARE(windows[0]->accessibleName(), QStringLiteral("Boeing B-777 Main Gear Configuration"));
    QCOMPARE(form_->findChildren<pavresp::GearWindow*>().size(), 1);
    for (QWidget* window : windows) QVERIFY(window->isVisible() && !window->isModal());
    QVERIFY(form_->close());
    QTRY_VERIFY(form_->views().gear() == nullptr && form_->views().assembly() == nullptr &&
                form_->views().plot(6) == nullptr);
  }
};

QTEST_MAIN(TestViews)
#include "views_test.moc"
