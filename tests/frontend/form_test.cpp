#include "form1.hpp"
#include "message_catcher.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct ControlRow {
  const char* name;
  const char* kind;
  int left, top, width, height;  // twips
  const char* text;
  QColor background;  // invalid: the system's colour
  QColor text_colour;
  const char* font_family;
  double point_size;
  bool bold;
};

const QColor kSystem;
const QColor kOrange(255, 192, 128), kLightCyan(192, 255, 255), kCyan(128, 255, 255), kYellow(255, 255, 0),
    kBlue(0, 0, 255), kGrey(192, 192, 192);

// Every control as the window shows it when it opens.
const ControlRow kControls[] = {
    {"Label1", "QLabel", 480, 240, 3165, 615,
     "   Enter the x, (horizontal) distance of the B-777 gear to the slab edge (in.)", kOrange, kSystem, "MS Sans Serif",
     9.75, false},
    {"Label2", "QLabel", 480, 1080, 3165, 615,
     "     Enter the y, (vertical) distance of the B-777 gear to the slab edge (in.)", kOrange, kSystem,
     "MS Sans Serif", 9.75, false},
    {"Label3", "QLabel", 480, 1920, 3165, 615, "   Enter the  k, Modulus of Subgrade Reaction, (50 - 500 psi/in.)",
     kOrange, kSystem, "MS Sans Serif", 9.75, false},
    {"Label4", "QLabel", 480, 2760, 3165, 615, "   Enter the t, Slab Thickness,  (12 - 24 in.)", kOrange, kSystem,
     "MS Sans Serif", 9.75, false},
    {"Label5", "QLabel", 480, 3600, 3165, 735,
     "   Enter the LTE-x, Load Transfer Efficiency in the x-direction,  (25 - 90 %)", kOrange, kSystem,
     "MS Sans Serif", 9.75, false},
    {"Label6", "QLabel", 480, 4560, 3165, 735,
     "   Enter the LTE-y, Load Transfer Efficiency in the y-direction, (25 - 90 %)", kOrange, kSystem,
     "MS Sans Serif", 9.75, false},
    {"Combo1", "QComboBox", 3840, 360, 1935, 450, "X-Distance", kLightCyan, kSystem, "Arial", 14.25, false},
    {"Combo2", "QComboBox", 3840, 1200, 1935, 450, "Y-Distance", kLightCyan, kSystem, "Arial", 14.25, false},
    {"Combo3", "QComboBox", 3840, 2040, 1935, 450, "k Subgrade", kLightCyan, kSystem, "Arial", 14.25, false},
    {"Combo4", "QComboBox", 3840, 2880, 1935, 450, "Thickness", kLightCyan, kSystem, "Arial", 14.25, false},
    {"Combo5", "QComboBox", 3840, 3840, 1935, 450, "LTE-x", kLightCyan, kSystem, "Arial", 14.25, false},
    {"Combo6", "QComboBox", 3840, 4800, 1935, 450, "LTE-y", kLightCyan, kSystem, "Arial", 14.25, false},
    {"Label15", "QLabel", 6240, 360, 1935, 735, "Boeing B-777 Gear Location", kLightCyan, kSystem, "Arial", 14.25,
     false},
    {"Combo10", "QComboBox", 6240, 1080, 1935, 450, "", kSystem, kSystem, "Arial", 14.25, false},
    {"Command2", "QPushButton", 6240, 1920, 1215, 975, "Run ANN", kGrey, kSystem, "Arial", 14.25, true},
    {"Command3", "QPushButton", 6240, 3360, 1215, 975, "Choose Typical Values", kSystem, kSystem, "Arial", 12, false},
    {"Command4", "QPushButton", 9120, 240, 2535, 975, "Boeing B-777 Main Gear Configuration", kSystem, kSystem,
     "Arial", 14.25, false},
    {"Command5", "QPushButton", 9120, 1800, 2535, 975, "FEPLATE Four Slab Assembly with FE Mesh", kSystem, kSystem,
     "Arial", 14.25, false},
    {"Label11", "QLabel", 7800, 4320, 1215, 495, "PLOTS:", kYellow, kSystem, "Arial", 14.25, false},
    {"Combo7", "QComboBox", 7080, 4920, 4695, 450, "", kSystem, kSystem, "Arial", 14.25, false},
    {"Label7", "QLabel", 480, 5880, 3135, 615, "   Maximum Sress in the x-direction, Stress-x max. (psi)", kCyan,
     kSystem, "MS Sans Serif", 9.75, false},
    {"Label8", "QLabel", 480, 6720, 3135, 615, "   Maximum Sress in the y-direction, Stress-y max. (psi)", kCyan,
     kSystem, "MS Sans Serif", 9.75, false},
    {"Label9", "QLabel", 480, 7560, 3135, 615, "   Maximum Deflection, Delta max. (in.)", kCyan, kSystem,
     "MS Sans Serif", 9.75, false},
    {"Label10", "QLabel", 3960, 5880, 375, 615, "\u03c3", kBlue, kYellow, "Symbol", 26.25, false},
    {"Label12", "QLabel", 3960, 6720, 375, 615, "\u03c3", kBlue, kYellow, "Symbol", 26.25, false},
    {"Label13", "QLabel", 3960, 7560, 375, 615, "\u03b4", kBlue, kYellow, "Symbol", 26.25, false},
    {"Label14_0", "QLabel", 4320, 6120, 255, 375, "x", kBlue, kYellow, "Arial", 15.75, false},
    {"Label14_1", "QLabel", 4320, 6960, 255, 375, "y", kBlue, kYellow, "Arial", 15.75, false},
    {"Text7", "QLineEdit", 4800, 5880, 1905, 615, "X-Stress", kYellow, kSystem, "MS Sans Serif", 18, true},
    {"Text8", "QLineEdit", 4800, 6720, 1905, 615, "Y-Stress", kYellow, kSystem, "MS Sans Serif", 18, true},
    {"Text9", "QLineEdit", 4800, 7560, 1905, 615, "Deflection", kYellow, kSystem, "MS Sans Serif", 18, true},
};

QString text_of(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* list = qobject_cast<QComboBox*>(widget)) return list->currentText();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  return qobject_cast<QLineEdit*>(widget)->text();
}

// The colour role a control's background shows in: the edit field of lists
// and boxes, the face of buttons, the body of labels.
QPalette::ColorRole background_role(QWidget* widget) {
  if (qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget)) return QPalette::Base;
  return qobject_cast<QPushButton*>(widget) ? QPalette::Button : QPalette::Window;
}

QPalette::ColorRole text_role(QWidget* widget) {
  if (qobject_cast<QPushButton*>(widget)) return QPalette::ButtonText;
  return qobject_cast<QLabel*>(widget) ? QPalette::WindowText : QPalette::Text;
}

// The colour the control shows for the role: its own, or the system's.
void check_colour(QWidget* widget, QPalette::ColorRole role, const QColor& expected) {
  const QColor colour = expected.isValid() ? expected : QApplication::palette(widget).color(role);
  QCOMPARE(widget->palette().color(role), colour);
}

QStringList entries_of(QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  return entries;
}

}  // namespace

class TestForm : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir install_;
  std::unique_ptr<pavresp::Form1> form_;
  int office_lookups_ = 0;

  template <typename T>
  T* control(const char* name) {
    T* widget = form_->findChild<T*>(QLatin1String(name));
    if (widget == nullptr) qFatal("no control %s", name);
    return widget;
  }

  QStringList input_texts() {
    QStringList texts;
    for (std::size_t i = 0; i < pavresp::kInputCount; ++i) texts << form_->input_text(i);
    return texts;
  }

 private slots:
  void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

  void init() {
    pavresp::FrontEndSetup setup;
    setup.install_dir = install_.path();
    setup.find_office = [this]() -> std::optional<pavresp::OfficeProgram> {
      ++office_lookups_;
      return std::nullopt;
    };
    office_lookups_ = 0;
    form_ = std::make_unique<pavresp::Form1>(std::move(setup));
    form_->show();
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  void cleanup() { form_.reset(); }

  void window() {
    QCOMPARE(form_->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("ANN Toolbox to Predict Critical Pavement Responses Based on the "
                                                  "FEPLATE Finite Element Program Solutions"));
    QCOMPARE(form_->size(), QSize(792, 573));
    QCOMPARE(form_->palette().color(QPalette::Window), kBlue);
    QVERIFY(form_->autoFillBackground());
    QCOMPARE(form_->font().family(), QStringLiteral("Arial"));
    QCOMPARE(form_->font().pointSizeF(), 14.25);
    QVERIFY(!form_->font().bold());
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(!flags.testFlag(Qt::Dialog));
    QVERIFY(!flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
  }

  void controls_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(kControls)); ++i) QTest::newRow(kControls[i].name) << i;
  }
  void controls() {
    QFETCH(int, row);
    const ControlRow& expected = kControls[row];
    QWidget* widget = control<QWidget>(expected.name);
    QCOMPARE(widget->parentWidget(), form_.get());
    QCOMPARE(widget->metaObject()->className() == QByteArray(expected.kind) || widget->inherits(expected.kind), true);
    QCOMPARE(widget->geometry(),
             QRect(expected.left / 15, expected.top / 15, expected.width / 15, expected.height / 15));
    QCOMPARE(text_of(widget), QString::fromUtf8(expected.text));
    for (const QPalette::ColorRole role : {background_role(widget), widget->backgroundRole()}) {
      check_colour(widget, role, expected.background);
      if (QTest::currentTestFailed()) return;
    }
    check_colour(widget, text_role(widget), expected.text_colour);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(widget->font().family(), QLatin1String(expected.font_family));
    QCOMPARE(widget->font().pointSizeF(), expected.point_size);
    QCOMPARE(widget->font().bold(), expected.bold);
    if (qobject_cast<QLabel*>(widget)) {
      QVERIFY(widget->autoFillBackground());
      QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    }
  }

  // Every control stands inside the window, and the table holds them all.
  void no_other_controls() {
    QStringList names;
    for (QWidget* child : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) names << child->objectName();
    QStringList expected;
    for (const ControlRow& row : kControls) expected << QLatin1String(row.name);
    names.sort();
    expected.sort();
    QCOMPARE(names, expected);
    for (QWidget* child : form_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      QVERIFY2(form_->rect().contains(child->geometry()), qPrintable(child->objectName()));
    }
  }

  void label_array() {
    QCOMPARE(control<QLabel>("Label14_0")->property("index"), QVariant(0));
    QCOMPARE(control<QLabel>("Label14_1")->property("index"), QVariant(1));
  }

  // The Greek letters are drawn by a font that has them.
  void symbol_font_draws_greek() {
    for (const char* name : {"Label10", "Label12", "Label13"}) {
      QLabel* label = control<QLabel>(name);
      QVERIFY2(QFontMetrics(label->font()).inFont(label->text().at(0)), name);
    }
  }

  void lists_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("Combo1") << "Combo1" << true
                            << QStringList{"0", "10", "20", "30", "40", "50", "60", "70", "80", "85"} << "x-distance";
    QTest::newRow("Combo2") << "Combo2" << true
                            << QStringList{"0", "10", "20", "30", "40", "50", "70", "90", "100", "110", "115"}
                            << "y-distance";
    QTest::newRow("Combo3") << "Combo3" << true
                            << QStringList{"50", "100", "150", "200", "250", "300", "350", "400", "450", "500"}
                            << "modulus of subgrade";
    QTest::newRow("Combo4") << "Combo4" << true
                            << QStringList{"12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23",
                                           "24"}
                            << "slab thickness";
    QTest::newRow("Combo5") << "Combo5" << true << QStringList{"25", "30", "40", "50", "60", "70", "80", "90"}
                            << "load transfer efficiency in the x-direction";
    QTest::newRow("Combo6") << "Combo6" << true << QStringList{"25", "30", "40", "50", "60", "70", "80", "90"}
                            << "load transfer efficiency in the y-direction";
    QTest::newRow("Combo10") << "Combo10" << true << QStringList{"Edge", "Center", "Corner"} << "";
    QTest::newRow("Combo7") << "Combo7" << false
                            << QStringList{"Max. Deflection vs. Gear Location", "Max. Deflection vs. k Modulus",
                                           "Max. Deflection vs. LTE", "Max. Deflection vs. Slab Thickness",
                                           "Max. Stress vs. Gear Location", "Max. Stress vs. k Modulus",
                                           "Max. Stress vs. LTE", "Max. Stress vs. Slab Thickness"}
                            << "";
  }
  void lists() {
    QFETCH(QString, name);
    QFETCH(bool, editable);
    QFETCH(QStringList, entries);
    QFETCH(QString, tooltip);
    auto* list = control<QComboBox>(name.toLatin1().constData());
    QCOMPARE(list->isEditable(), editable);
    QCOMPARE(entries_of(list), entries);
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(list->toolTip(), tooltip);
  }

  void plot_list_sorted_without_case() {
    auto* plots = control<QComboBox>("Combo7");
    QStringList sorted = entries_of(plots);
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(entries_of(plots), sorted);
    QCOMPARE(plots->itemText(7), QStringLiteral("Max. Stress vs. Slab Thickness"));
    // Typing is no way into it: the text stays empty.
    plots->setFocus();
    QTest::keyClicks(plots, QStringLiteral("zz"));
    QCOMPARE(plots->currentText(), QString());
  }

  void result_boxes() {
    const char* tooltips[] = {"Stress-x max.", "Stress-y max.", "Maximum deflection"};
    const char* names[] = {"Text7", "Text8", "Text9"};
    for (int i = 0; i < 3; ++i) {
      auto* box = control<QLineEdit>(names[i]);
      QCOMPARE(box->toolTip(), QLatin1String(tooltips[i]));
      QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
      QVERIFY(!box->isReadOnly());
    }
  }

  void first_focus_and_tab_order() {
    QCOMPARE(QApplication::focusWidget(), control<QWidget>("Command2"));
    const QStringList order{"Text7",  "Text8",  "Text9",    "Command3", "Combo1", "Combo2",  "Combo3",  "Combo4",
                            "Combo5", "Combo6", "Command4", "Command5", "Combo7", "Combo10", "Command2"};
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      // An editable list's edit field has the focus on behalf of its list.
      if (qobject_cast<QLineEdit*>(focus) && qobject_cast<QComboBox*>(focus->parentWidget())) {
        focus = focus->parentWidget();
      }
      visited << focus->objectName();
    }
    QCOMPARE(visited, order);
  }

  // Enter, Return and Space press the focused button: at start that is
  // "Run ANN" on the lists' initial texts, which is the conversion failure.
  void keys_press_focused_button_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void keys_press_focused_button() {
    QFETCH(int, key);
    MessageCatcher catcher;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QTRY_COMPARE(catcher.texts.size(), 1);
    QVERIFY2(catcher.texts[0].contains(QStringLiteral("\"X-Distance\" is not a number")), qPrintable(catcher.texts[0]));
    QVERIFY(!QFile::exists(install_.filePath(QStringLiteral("query.info"))));
  }

  // Only choosing an entry applies a gear position: not typing it, not
  // Return in the edit field, not the wheel, not a change by code.
  void gear_position_only_when_chosen() {
    auto* gear = control<QComboBox>("Combo10");
    gear->setFocus();
    QTest::keyClicks(gear, QStringLiteral("Edge"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QWheelEvent wheel(QPointF(10, 10), gear->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(gear, &wheel);
    gear->setCurrentIndex(2);
    QCOMPARE(form_->input_text(0), QStringLiteral("X-Distance"));
    QCOMPARE(form_->input_text(1), QStringLiteral("Y-Distance"));
    QCOMPARE(gear->currentIndex(), 2);
    QCOMPARE(gear->count(), 3);
  }

  void gear_positions_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("x_distance");
    QTest::addColumn<QString>("y_distance");
    QTest::newRow("Edge") << 0 << "0" << "115";
    QTest::newRow("Center") << 1 << "85" << "115";
    QTest::newRow("Corner") << 2 << "0" << "0";
  }
  void gear_positions() {
    QFETCH(int, position);
    QFETCH(QString, x_distance);
    QFETCH(QString, y_distance);
    auto* gear = control<QComboBox>("Combo10");
    gear->setFocus();
    // Choosing by keyboard: Down from nothing selected lands on "Edge".
    for (int i = 0; i <= position; ++i) QTest::keyClick(gear, Qt::Key_Down);
    QCOMPARE(gear->currentIndex(), position);
    QCOMPARE(input_texts(), (QStringList{x_distance, y_distance, "k Subgrade", "Thickness", "LTE-x", "LTE-y"}));
    QCOMPARE(QDir(install_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
  }

  // The mouse chooses through the open list.
  void gear_position_chosen_by_mouse() {
    auto* gear = control<QComboBox>("Combo10");
    gear->showPopup();
    QAbstractItemView* view = gear->view();
    QTRY_VERIFY(view->isVisible());
    const QRect corner = view->visualRect(view->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, corner.center());
    QTRY_COMPARE(form_->input_text(0), QStringLiteral("0"));
    QCOMPARE(form_->input_text(1), QStringLiteral("0"));
  }

  // Only the last plot has a workbook; with no spreadsheet application
  // installed it gives the "cannot be created" failure.
  void plots_other_than_the_last_open_nothing() {
    auto* plots = control<QComboBox>("Combo7");
    MessageCatcher catcher;
    plots->setFocus();
    for (int i = 0; i < 7; ++i) QTest::keyClick(plots, Qt::Key_Down);
    QCOMPARE(plots->currentIndex(), 6);
    QCOMPARE(office_lookups_, 0);
    QTest::keyClick(plots, Qt::Key_Down);
    QCOMPARE(plots->currentIndex(), 7);
    QTRY_COMPARE(catcher.texts.size(), 1);
    QVERIFY2(catcher.texts[0].startsWith(QStringLiteral("The spreadsheet application cannot be created")),
             qPrintable(catcher.texts[0]));
    QCOMPARE(office_lookups_, 1);
    QCOMPARE(form_->spreadsheet(), nullptr);
    QVERIFY(form_->isVisible());
  }

  void buttons_without_action_change_nothing() {
    MessageCatcher catcher;
    QStringList results;
    for (const char* name : {"Text7", "Text8", "Text9"}) results << control<QLineEdit>(name)->text();
    for (const char* name : {"Command4", "Command5"}) QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
    QTest::qWait(20);
    QCOMPARE(catcher.texts, QStringList{});
    QCOMPARE(input_texts(), (QStringList{"X-Distance", "Y-Distance", "k Subgrade", "Thickness", "LTE-x", "LTE-y"}));
    QStringList after;
    for (const char* name : {"Text7", "Text8", "Text9"}) after << control<QLineEdit>(name)->text();
    QCOMPARE(after, results);
    QCOMPARE(QDir(install_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
  }

  // Resizing the window moves no control.
  void resizing_keeps_controls_in_place() {
    QWidget* run = control<QWidget>("Command2");
    const QRect before = run->geometry();
    form_->resize(400, 300);
    QCOMPARE(run->geometry(), before);
    form_->resize(1200, 900);
    QCOMPARE(run->geometry(), before);
  }
};

QTEST_MAIN(TestForm)
#include "form_test.moc"
