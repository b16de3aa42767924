#include "form1.hpp"
#include "message_catcher.hpp"
#include "trained_range.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QColor kBlue(0, 0, 255);

// Every control of the window, hidden ones included.
QList<QWidget*> controls_of(QWidget* form) {
  return form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

// The layout's own overlaps: the gear-location caption reaches one pixel
// into its list, and each subscript one pixel into its sigma.
const QStringList kIntendedOverlaps{"Combo10+Label15", "Label10+Label14_0", "Label12+Label14_1"};

// What the control draws as its caption, where and how: the captions of
// the labels and the text of the result boxes.
struct Caption {
  QString text;
  QRect area;
  int flags;
};

std::optional<Caption> caption_of(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const int margin = label->margin();
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    return Caption{label->text(), label->contentsRect().adjusted(margin, margin, -margin, -margin),
                   flags};
  }
  if (auto* box = qobject_cast<QLineEdit*>(widget)) {
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QRect field = box->style()
                            ->subElementRect(QStyle::SE_LineEditContents, &option, box)
                            .marginsRemoved(box->textMargins());
    return Caption{box->text(), field, int(box->alignment())};
  }
  return std::nullopt;
}

// Each caption needs no more room than its control gives it, measured with
// the font the control actually draws with.
QStringList captions_that_do_not_fit(const QList<QWidget*>& controls) {
  QStringList failures;
  for (QWidget* widget : controls) {
    if (const std::optional<Caption> caption = caption_of(widget)) {
      const QRect needed =
          QFontMetrics(widget->font()).boundingRect(caption->area, caption->flags, caption->text);
      if (!caption->area.contains(needed)) {
        failures << QStringLiteral("%1 \"%2\" needs %3x%4 in %5x%6")
                        .arg(widget->objectName(), caption->text)
                        .arg(needed.width())
                        .arg(needed.height())
                        .arg(caption->area.width())
                        .arg(caption->area.height());
      }
    }
  }
  return failures;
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
    QCOMPARE(form_->windowTitle(),
             QStringLiteral("ANN Toolbox to Predict Critical Pavement Responses Based on the "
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

  // Every control lies inside the window, and none covers another except
  // where the layout means it to.
  void controls_inside_the_window_without_overlaps() {
    const QList<QWidget*> controls = controls_of(form_.get());
    QVERIFY(controls.size() >= 31);
    QStringList overlaps;
    for (qsizetype i = 0; i < controls.size(); ++i) {
      QVERIFY2(form_->rect().contains(controls[i]->geometry()),
               qPrintable(controls[i]->objectName()));
      for (qsizetype j = i + 1; j < controls.size(); ++j) {
        if (!controls[i]->geometry().intersects(controls[j]->geometry())) continue;
        QStringList pair{controls[i]->objectName(), controls[j]->objectName()};
        pair.sort();
        overlaps << pair.join(QLatin1Char('+'));
      }
    }
    overlaps.sort();
    QCOMPARE(overlaps, kIntendedOverlaps);
  }

  // Each font is drawn by the stand-in chosen for it at the size asked
  // for, not by whatever the system falls back to.
  void fonts_resolve() {
    for (QWidget* widget : controls_of(form_.get())) {
      const QFont font = widget->font();
      const QFontInfo drawn(font);
      QVERIFY2(drawn.family().compare(QFont::substitute(font.family()), Qt::CaseInsensitive) == 0,
               qPrintable(widget->objectName() + QStringLiteral(": ") + font.family() +
                          QStringLiteral(" drawn as ") + drawn.family()));
      QCOMPARE(drawn.pixelSize(), QFontInfo(font).pixelSize());
      QVERIFY2(qAbs(drawn.pointSizeF() - font.pointSizeF()) < 0.5,
               qPrintable(widget->objectName()));
      QCOMPARE(drawn.bold(), font.bold());
    }
  }

  // The warning names at most six inputs, the note on values that are not
  // for the inputs shown all six: a search over the widest forms a value
  // can take, alone or with the others, finds the longest text each can
  // get, and it must fit the label, measured with the font it draws with.
  void captions_fit() {
    QStringList failures = captions_that_do_not_fit(controls_of(form_.get()));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    const pavresp::TrainedRange range{{0, 85}, {0, 115}, {50, 500}, {12, 24}, {25, 90}, {25, 90}};
    // The widest short forms: an exponent with three digits, either sign;
    // four digits after three zeros; seven characters without a point;
    // and a value inside the range, which the warning leaves out.
    const double widest[] = {-8.888e+307, 8.888e+307, -0.0008888, -888888, 50};
    auto* label = control<QLabel>("Label16");
    const std::optional<Caption> place = caption_of(label);
    const QFontMetrics metrics(label->font());
    int tallest = 0;
    QString longest;
    pavresp::InputVector longest_for{};
    const auto measure = [&](const QString& text, const pavresp::InputVector& inputs) {
      const QRect needed = metrics.boundingRect(place->area, place->flags, text);
      if (!place->area.contains(needed) && failures.size() < 5) failures << text;
      if (needed.height() > tallest)
        tallest = needed.height(), longest = text, longest_for = inputs;
    };
    std::array<std::size_t, pavresp::kInputCount> choice{};
    for (;;) {
      pavresp::InputVector inputs{};
      for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i] = widest[choice[i]];
      measure(pavresp::extrapolation_warning(inputs, range, QLocale::c()), inputs);
      // With the longest reason the range reader gives.
      measure(pavresp::unknown_range_warning(
                  inputs,
                  QStringLiteral("its network description is not in a form the front end reads"),
                  QLocale::c()),
              inputs);
      measure(pavresp::outdated_note(inputs, true, QLocale::c()), inputs);
      std::size_t i = 0;
      while (i < choice.size() && ++choice[i] == std::size(widest)) choice[i++] = 0;
      if (i == choice.size()) break;
    }
    qInfo("longest note, %d of %d pixels high: %s", tallest, place->area.height(),
          qPrintable(longest));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    // Shown as the window shows it, for the inputs in the lists.
    for (std::size_t i = 0; i < pavresp::kInputCount; ++i) {
      form_->set_input_text(i, QString::number(longest_for[i], 'g', 17));
    }
    form_->show_results(
        {QStringLiteral("-32768"), QStringLiteral("-32768"), QStringLiteral("-0.12345")},
        longest_for, longest);
    QCOMPARE(label->text(), longest);
    QVERIFY(captions_that_do_not_fit(controls_of(form_.get())).isEmpty());
    if (const QByteArray shot = qgetenv("PAVRESP_SHOT"); !shot.isEmpty())
      form_->grab().save(QString::fromLocal8Bit(shot));
  }

  // Each colour is on the role the control paints its background with, so
  // the window shows it; controls left in system colours show no blue.
  void colours_on_their_roles() {
    const QImage image = form_->grab().toImage();
    const auto shown = [&](const char* name) {
      QWidget* widget = control<QWidget>(name);
      QPoint inside = widget->geometry().bottomRight() - QPoint(2, 2);
      // Text in a list's edit field starts at its left, in a box at its right.
      if (qobject_cast<QLineEdit*>(widget))
        inside = widget->geometry().topLeft() + QPoint(5, widget->height() / 2);
      if (auto* list = qobject_cast<QComboBox*>(widget); list && list->isEditable()) {
        inside = widget->mapToParent(list->lineEdit()->geometry().topRight() +
                                     QPoint(-2, list->lineEdit()->height() / 2));
      }
      return image.pixelColor(inside);
    };
    const QColor orange(255, 192, 128), light_cyan(192, 255, 255), cyan(128, 255, 255),
        yellow(255, 255, 0);
    const std::pair<const char*, QColor> expected[] = {
        {"Label1", orange},
        {"Label6", orange},
        {"Label15", light_cyan},
        {"Label11", yellow},
        {"Label7", cyan},
        {"Label9", cyan},
        {"Label10", kBlue},
        {"Label14_1", kBlue},
        {"Combo1", light_cyan},
        {"Combo6", light_cyan},
        {"Text7", yellow},
        {"Text9", yellow},
        {"Combo10", QApplication::palette().color(QPalette::Base)},
    };
    for (const auto& [name, colour] : expected) QCOMPARE(shown(name), colour);
    QCOMPARE(image.pixelColor(2, 2), kBlue);
    for (const char* name : {"Combo7", "Command3", "Command4"})
      QVERIFY2(shown(name) != kBlue, name);
  }

  // A white frame around the focused control, on the blue around it.
  void focus_frame_plainly_visible() {
    const auto beside = [&](const char* name) {
      const QRect place = control<QWidget>(name)->geometry();
      return form_->grab().toImage().pixelColor(place.left() - 2, place.center().y());
    };
    QCOMPARE(beside("Command2"), QColor(Qt::white));
    QCOMPARE(beside("Text7"), kBlue);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(beside("Command2"), kBlue);
    QCOMPARE(beside("Text7"), QColor(Qt::white));
  }

  // Screen readers and accessibility-driven tests find every control by a
  // name of its own.
  void accessible_names() {
    QStringList names;
    for (QWidget* widget : controls_of(form_.get())) {
      const QString name = QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
      QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
      if (widget->focusPolicy() != Qt::NoFocus) names << name;
    }
    const qsizetype focusable = names.size();
    names.removeDuplicates();
    QCOMPARE(names.size(), focusable);
    // A list's name stays its own whatever it holds, and only a list that
    // takes typing is said to.
    control<QComboBox>("Combo10")->setCurrentIndex(1);
    control<QComboBox>("Combo7")->setCurrentIndex(2);
    for (const char* name : {"Combo1", "Combo10", "Combo7"}) {
      auto* list = control<QComboBox>(name);
      const QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
      QCOMPARE(face->text(QAccessible::Name), list->accessibleName());
      QCOMPARE(face->text(QAccessible::Value), list->currentText());
      QCOMPARE(face->state().editable, list->isEditable());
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
    QTest::newRow("Combo1") << "Combo1" << true << QStringList{"0",  "10", "20", "30", "40",
                                                               "50", "60", "70", "80", "85"}
                            << "x-distance";
    QTest::newRow("Combo2") << "Combo2" << true << QStringList{"0",  "10", "20",  "30",  "40", "50",
                                                               "70", "90", "100", "110", "115"}
                            << "y-distance";
    QTest::newRow("Combo3") << "Combo3" << true << QStringList{"50",  "100", "150", "200", "250",
                                                               "300", "350", "400", "450", "500"}
                            << "modulus of subgrade";
    QTest::newRow("Combo4") << "Combo4" << true
                            << QStringList{"12", "13", "14", "15", "16", "17", "18",
                                           "19", "20", "21", "22", "23", "24"}
                            << "slab thickness";
    QTest::newRow("Combo5") << "Combo5" << true
                            << QStringList{"25", "30", "40", "50", "60", "70", "80", "90"}
                            << "load transfer efficiency in the x-direction";
    QTest::newRow("Combo6") << "Combo6" << true
                            << QStringList{"25", "30", "40", "50", "60", "70", "80", "90"}
                            << "load transfer efficiency in the y-direction";
    QTest::newRow("Combo10") << "Combo10" << true << QStringList{"Edge", "Center", "Corner"} << "";
    QTest::newRow("Combo7") << "Combo7" << false
                            << QStringList{"Max. Deflection vs. Gear Location",
                                           "Max. Deflection vs. k Modulus",
                                           "Max. Deflection vs. LTE",
                                           "Max. Deflection vs. Slab Thickness",
                                           "Max. Stress vs. Gear Location",
                                           "Max. Stress vs. k Modulus",
                                           "Max. Stress vs. LTE",
                                           "Max. Stress vs. Slab Thickness"}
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
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
      return a.compare(b, Qt::CaseInsensitive) < 0;
    });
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
      QVERIFY(box->isReadOnly());
      QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
    }
    // Nor does the accessibility interface write into them (voice control,
    // a screen reader's editing commands): a written digit would look
    // computed.
    form_->show_results({QStringLiteral("308"), QStringLiteral("408"), QStringLiteral("0.04")},
                        {40, 50, 300, 15, 50, 50}, QString());
    for (const char* name : names) {
      auto* box = control<QLineEdit>(name);
      const QString shown = box->text();
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
      QVERIFY(accessible != nullptr);
      accessible->setText(QAccessible::Value, QStringLiteral("9999"));
      QCOMPARE(box->text(), shown);
      QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
      QVERIFY(editable != nullptr);
      editable->insertText(shown.size(), QStringLiteral("9"));
      QCOMPARE(box->text(), shown);
      editable->replaceText(0, 1, QStringLiteral("7"));
      QCOMPARE(box->text(), shown);
      editable->deleteText(0, 1);
      QCOMPARE(box->text(), shown);
    }
  }

  void first_focus_and_tab_order() {
    QCOMPARE(QApplication::focusWidget(), control<QWidget>("Command2"));
    const QStringList order{"Text7",    "Text8",    "Text9",  "Command3", "Combo1",
                            "Combo2",   "Combo3",   "Combo4", "Combo5",   "Combo6",
                            "Command4", "Command5", "Combo7", "Combo10",  "Command2"};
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
    QVERIFY2(catcher.texts[0].contains(QStringLiteral("\"X-Distance\" is not a number")),
             qPrintable(catcher.texts[0]));
    QVERIFY(!QFile::exists(install_.filePath(QStringLiteral("query.info"))));
    // The focus comes back to the button, as a window manager would give it.
    QTRY_COMPARE(QApplication::focusWidget(), control<QWidget>("Command2"));
  }

  // Only choosing an entry applies a gear position: not typing it, not
  // Return in the edit field, not the wheel, not a change by code.
  void gear_position_only_when_chosen() {
    auto* gear = control<QComboBox>("Combo10");
    gear->setFocus();
    QTest::keyClicks(gear, QStringLiteral("Edge"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QWheelEvent wheel(QPointF(10, 10), gear->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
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
    QTest::newRow("Edge") << 0 << "0"
                          << "115";
    QTest::newRow("Center") << 1 << "85"
                            << "115";
    QTest::newRow("Corner") << 2 << "0"
                            << "0";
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
    QCOMPARE(input_texts(),
             (QStringList{x_distance, y_distance, "k Subgrade", "Thickness", "LTE-x", "LTE-y"}));
    QCOMPARE(QDir(install_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{});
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
    QVERIFY2(catcher.texts[0].startsWith(
                 QStringLiteral("The spreadsheet application cannot be created")),
             qPrintable(catcher.texts[0]));
    QCOMPARE(office_lookups_, 1);
    QCOMPARE(form_->spreadsheet(), nullptr);
    QVERIFY(form_->isVisible());
  }

  void buttons_without_action_change_nothing() {
    MessageCatcher catcher;
    QStringList results;
    for (const char* name : {"Text7", "Text8", "Text9"})
      results << control<QLineEdit>(name)->text();
    for (const char* name : {"Command4", "Command5"})
      QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
    QTest::qWait(20);
    QCOMPARE(catcher.texts, QStringList{});
    QCOMPARE(input_texts(), (QStringList{"X-Distance", "Y-Distance", "k Subgrade", "Thickness",
                                         "LTE-x", "LTE-y"}));
    QStringList after;
    for (const char* name : {"Text7", "Text8", "Text9"}) after << control<QLineEdit>(name)->text();
    QCOMPARE(after, results);
    QCOMPARE(QDir(install_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{});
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
