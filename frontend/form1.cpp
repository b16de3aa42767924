#include "form1.hpp"

#include "presets.hpp"
#include "trained_range.hpp"
#include "view_windows.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace pavresp {

namespace {

// The window is laid out in twips; 15 twips make one pixel at 96 dpi.
constexpr int kTwipsPerPixel = 15;

struct Twips {
  int left, top, width, height;
  QRect pixels() const {
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
            height / kTwipsPerPixel};
  }
};

struct Rgb {
  int red, green, blue;
  QColor colour() const { return {red, green, blue}; }
};

struct FontSpec {
  const char* family;
  double point_size;
  bool bold;
  QFont font() const {
    QFont font{QLatin1String(family)};
    font.setPointSizeF(point_size);
    font.setBold(bold);
    return font;
  }
};

constexpr Rgb kFormBlue{0, 0, 255};
constexpr Rgb kPromptOrange{255, 192, 128};
constexpr Rgb kLightCyan{192, 255, 255};
constexpr Rgb kCaptionCyan{128, 255, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kButtonGrey{192, 192, 192};
// The warning and the values it speaks of; white marks the focus, plainly
// visible on the blue between the controls.
constexpr Rgb kWarningRed{176, 0, 0};
// Values that are not for the inputs shown.
constexpr Rgb kOutdatedGrey{128, 128, 128};
constexpr Rgb kFocusWhite{255, 255, 255};
constexpr int kFocusFrameWidth = 3;

constexpr FontSpec kWindowFont{"Arial", 14.25, false};
constexpr FontSpec kPromptFont{"MS Sans Serif", 9.75, false};
constexpr FontSpec kSymbolFont{"Symbol", 26.25, false};
constexpr FontSpec kSubscriptFont{"Arial", 15.75, false};
constexpr FontSpec kResultFont{"MS Sans Serif", 18, true};
constexpr FontSpec kWarningFont{"Arial", 12, true};

// Fonts the system lacks are drawn with the Liberation families: Arial's
// metrics, the Greek letters the symbol labels show, and for the narrow
// system font of the prompts a narrow face, in which every prompt fits its
// label at its size.
struct FontStandIn {
  const char* family;
  const char* drawn_with;
};
constexpr FontStandIn kFontStandIns[] = {
    {"Arial", "Liberation Sans"},
    {"Symbol", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans Narrow"},
};

struct LabelRow {
  const char* name;
  const char* caption;
  Twips place;
  Rgb background;
  FontSpec font;
  std::optional<Rgb> text_colour;
};

constexpr LabelRow kLabels[] = {
    {"Label1",
     "   Enter the x, (horizontal) distance of the B-777 gear to the slab edge (in.)",
     {480, 240, 3165, 615},
     kPromptOrange,
     kPromptFont,
     {}},
    {"Label2",
     "     Enter the y, (vertical) distance of the B-777 gear to the slab edge (in.)",
     {480, 1080, 3165, 615},
     kPromptOrange,
     kPromptFont,
     {}},
    {"Label3",
     "   Enter the  k, Modulus of Subgrade Reaction, (50 - 500 psi/in.)",
     {480, 1920, 3165, 615},
     kPromptOrange,
     kPromptFont,
     {}},
    {"Label4",
     "   Enter the t, Slab Thickness,  (12 - 24 in.)",
     {480, 2760, 3165, 615},
     kPromptOrange,
     kPromptFont,
     {}},
    {"Label5",
     "   Enter the LTE-x, Load Transfer Efficiency in the x-direction,  (25 - 90 %)",
     {480, 3600, 3165, 735},
     kPromptOrange,
     kPromptFont,
     {}},
    {"Label6",
     "   Enter the LTE-y, Load Transfer Efficiency in the y-direction, (25 - 90 %)",
     {480, 4560, 3165, 735},
     kPromptOrange,
     kPromptFont,
     {}},
    {"Label15", "Boeing B-777 Gear Location", {6240, 360, 1935, 735}, kLightCyan, kWindowFont, {}},
    {"Label11", "PLOTS:", {7800, 4320, 1215, 495}, kYellow, kWindowFont, {}},
    {"Label7",
     "   Maximum Sress in the x-direction, Stress-x max. (psi)",
     {480, 5880, 3135, 615},
     kCaptionCyan,
     kPromptFont,
     {}},
    {"Label8",
     "   Maximum Sress in the y-direction, Stress-y max. (psi)",
     {480, 6720, 3135, 615},
     kCaptionCyan,
     kPromptFont,
     {}},
    {"Label9",
     "   Maximum Deflection, Delta max. (in.)",
     {480, 7560, 3135, 615},
     kCaptionCyan,
     kPromptFont,
     {}},
    {"Label10", "\u03c3", {3960, 5880, 375, 615}, kFormBlue, kSymbolFont, kYellow},
    {"Label12", "\u03c3", {3960, 6720, 375, 615}, kFormBlue, kSymbolFont, kYellow},
    {"Label13", "\u03b4", {3960, 7560, 375, 615}, kFormBlue, kSymbolFont, kYellow},
    {"Label14_0", "x", {4320, 6120, 255, 375}, kFormBlue, kSubscriptFont, kYellow},
    {"Label14_1", "y", {4320, 6960, 255, 375}, kFormBlue, kSubscriptFont, kYellow},
};

struct InputRow {
  const char* name;
  // What a screen reader names the list by, whatever it holds.
  const char* quantity;
  const char* initial_text;
  std::initializer_list<const char*> entries;
  Twips place;
};

const InputRow kInputRows[kInputCount] = {
    {"Combo1",
     "x-distance of the gear to the slab edge, in.",
     "X-Distance",
     {"0", "10", "20", "30", "40", "50", "60", "70", "80", "85"},
     {3840, 360, 1935, 450}},
    {"Combo2",
     "y-distance of the gear to the slab edge, in.",
     "Y-Distance",
     {"0", "10", "20", "30", "40", "50", "70", "90", "100", "110", "115"},
     {3840, 1200, 1935, 450}},
    {"Combo3",
     "modulus of subgrade reaction k, psi/in.",
     "k Subgrade",
     {"50", "100", "150", "200", "250", "300", "350", "400", "450", "500"},
     {3840, 2040, 1935, 450}},
    {"Combo4",
     "slab thickness, in.",
     "Thickness",
     {"12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24"},
     {3840, 2880, 1935, 450}},
    {"Combo5",
     "load transfer efficiency in x, %",
     "LTE-x",
     {"25", "30", "40", "50", "60", "70", "80", "90"},
     {3840, 3840, 1935, 450}},
    {"Combo6",
     "load transfer efficiency in y, %",
     "LTE-y",
     {"25", "30", "40", "50", "60", "70", "80", "90"},
     {3840, 4800, 1935, 450}},
};

constexpr Twips kGearListPlace{6240, 1080, 1935, 450};
constexpr Twips kPlotListPlace{7080, 4920, 4695, 450};
const std::initializer_list<const char*> kGearEntries{"Edge", "Center", "Corner"};
const std::initializer_list<const char*> kPlotEntries{"Max. Deflection vs. Gear Location",
                                                      "Max. Deflection vs. k Modulus",
                                                      "Max. Deflection vs. LTE",
                                                      "Max. Deflection vs. Slab Thickness",
                                                      "Max. Stress vs. Gear Location",
                                                      "Max. Stress vs. k Modulus",
                                                      "Max. Stress vs. LTE",
                                                      "Max. Stress vs. Slab Thickness"};

struct ButtonRow {
  const char* name;
  const char* caption;
  Twips place;
  FontSpec font;
  std::optional<Rgb> background;
};

constexpr ButtonRow kButtonRows[] = {
    {"Command2", "Run ANN", {6240, 1920, 1215, 975}, {"Arial", 14.25, true}, kButtonGrey},
    {"Command3", "Choose Typical Values", {6240, 3360, 1215, 975}, {"Arial", 12, false}, {}},
    {"Command4", "Boeing B-777 Main Gear Configuration", {9120, 240, 2535, 975}, kWindowFont, {}},
    {"Command5",
     "FEPLATE Four Slab Assembly with FE Mesh",
     {9120, 1800, 2535, 975},
     kWindowFont,
     {}},
};

struct ResultRow {
  const char* name;
  const char* initial_text;
  const char* tooltip;
  Twips place;
};

constexpr ResultRow kResultRows[kResultCount] = {
    {"Text7", "X-Stress", "Stress-x max.", {4800, 5880, 1905, 615}},
    {"Text8", "Y-Stress", "Stress-y max.", {4800, 6720, 1905, 615}},
    {"Text9", "Deflection", "Maximum deflection", {4800, 7560, 1905, 615}},
};

// The empty lower right, beside the result rows and below the plot list.
constexpr Twips kWarningPlace{6960, 5880, 4815, 2295};
// What a wait is for: a strip across the blue between the inputs and the
// result rows, so that it covers neither a control nor the warning.
constexpr Twips kWaitPlace{480, 5430, 11295, 390};
// The button that ends a wait, at the strip's right end.
constexpr int kCancelWidth = 80;
constexpr FontSpec kWaitFont{"Arial", 10, true};

QStringList to_list(std::initializer_list<const char*> entries) {
  QStringList list;
  for (const char* entry : entries) list << QLatin1String(entry);
  return list;
}

// Children inherit the form's blue; controls in system colours get the
// system's window colour back.
void use_system_window_colour(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
  widget->setPalette(palette);
}

void set_colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// An edit field's background: its text area and the body around it.
void set_field_colour(QWidget* widget, const QColor& colour) {
  set_colour(widget, QPalette::Base, colour);
  set_colour(widget, QPalette::Window, colour);
}

// A button whose caption wraps onto several lines when it is too wide.
class CaptionButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(), caption,
                         QPalette::ButtonText);
  }
};

// A list raises its action only when the user chooses an entry: Return in
// the edit field and the mouse wheel over a closed list choose nothing.
class ChoiceOnly : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel) return true;
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// A list keeps its accessible name (an input list its quantity) whatever it
// holds; the built-in interface names a list by its text on this platform.
class ListAccessible : public QAccessibleWidget {
 public:
  explicit ListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    const auto* list = static_cast<const QComboBox*>(widget());
    if (kind == QAccessible::Name) return list->accessibleName();
    if (kind == QAccessible::Value) return list->currentText();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = static_cast<const QComboBox*>(widget())->isEditable();
    state.expandable = true;
    return state;
  }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << QAccessibleActionInterface::showMenuAction();
  }
  void doAction(const QString& action) override {
    if (action == QAccessibleActionInterface::showMenuAction()) {
      static_cast<QComboBox*>(widget())->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// The lower-right label and the wait strip's text are notifications:
// screen readers say them as they appear, by name and with the whole text
// as description.
class NoteAccessible : public QAccessibleWidget {
 public:
  explicit NoteAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}
};

// The lower-right label, and the text of the wait strip.
constexpr char kNoteName[] = "Label16";
constexpr char kWaitTextName[] = "WaitText";
// The gear-location list and the plot list.
constexpr char kGearListName[] = "Combo10";
constexpr char kPlotListName[] = "Combo7";

// Known by name, which they have before anything asks for their interface.
QAccessibleInterface* form_accessible(const QString&, QObject* object) {
  if (auto* label = qobject_cast<QLabel*>(object);
      label && (label->objectName() == QLatin1String(kNoteName) ||
                label->objectName() == QLatin1String(kWaitTextName))) {
    return new NoteAccessible(label);
  }
  auto* list = qobject_cast<QComboBox*>(object);
  if (list == nullptr) return nullptr;
  const auto is_input = [list](const InputRow& row) {
    return list->objectName() == QLatin1String(row.name);
  };
  if (std::none_of(std::begin(kInputRows), std::end(kInputRows), is_input) &&
      list->objectName() != QLatin1String(kGearListName) &&
      list->objectName() != QLatin1String(kPlotListName))
    return nullptr;
  return new ListAccessible(list);
}

// An input's edit field shows the start of its text whenever it is not
// being edited: a sign or the leading digits must never be scrolled away.
// The list, not its edit field, gets the focus events.
class ShowsStart : public QObject {
 public:
  using QObject::QObject;

  static void home_unless_edited(QComboBox* list) {
    if (!list->hasFocus()) list->lineEdit()->setCursorPosition(0);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      // After the list's own handling of the focus change.
      QMetaObject::invokeMethod(
          watched, [list = static_cast<QComboBox*>(watched)] { home_unless_edited(list); },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }
};

QComboBox* make_list(QWidget* form, QObject* choice_only, const char* name, bool editable,
                     const QStringList& entries, const Twips& place) {
  auto* list = new QComboBox(form);
  list->setObjectName(QLatin1String(name));
  list->setEditable(editable);
  list->setInsertPolicy(QComboBox::NoInsert);
  list->addItems(entries);
  list->setCurrentIndex(-1);
  list->setGeometry(place.pixels());
  use_system_window_colour(list);
  list->installEventFilter(choice_only);
  if (editable) {
    // Typing must not complete to an entry: only choosing one selects it.
    list->setCompleter(nullptr);
    list->lineEdit()->installEventFilter(choice_only);
  }
  return list;
}

// The control that owns the keyboard focus: an editable list's edit field
// has it on behalf of its list.
QWidget* focused_control(QWidget* form) {
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && focus->parentWidget() != form &&
      qobject_cast<QComboBox*>(focus->parentWidget())) {
    focus = focus->parentWidget();
  }
  return focus != nullptr && focus->parentWidget() == form ? focus : nullptr;
}

}  // namespace

// A result box shows what the form puts in it and nothing else. Read-only
// stops typing, pasting and dropping, but the accessibility interface
// (voice control, a screen reader's editing commands) still sets the text;
// such a change is undone at once, since a written digit would look
// computed.
class ResultBox : public QLineEdit {
 public:
  ResultBox(const QString& initial, QWidget* parent) : QLineEdit(initial, parent), shown_(initial) {
    setReadOnly(true);
    connect(this, &QLineEdit::textChanged, this, [this] {
      if (text() != shown_) setText(shown_);
    });
  }

  void show_value(const QString& text) {
    shown_ = text;
    setText(text);
  }

 private:
  QString shown_;
};

Form1::Form1(FrontEndSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), lock_(setup_), run_action_(*this, setup_, lock_) {
  for (const FontStandIn& stand_in : kFontStandIns) {
    QFont::insertSubstitution(QLatin1String(stand_in.family), QLatin1String(stand_in.drawn_with));
  }
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(
      QStringLiteral("ANN Toolbox to Predict Critical Pavement Responses Based on the FEPLATE "
                     "Finite Element Program Solutions"));
  setFont(kWindowFont.font());
  set_colour(this, QPalette::Window, kFormBlue.colour());
  setAutoFillBackground(true);
  // Its controls never move, so a larger window would show only blue.
  setFixedSize(11880 / kTwipsPerPixel, 8595 / kTwipsPerPixel);
  choice_only_ = new ChoiceOnly(this);
  QAccessible::installFactory(form_accessible);
  views_ = new ViewWindows(*this, *this, setup_);

  add_labels();
  add_input_lists();
  add_gear_and_plot_lists();
  add_buttons();
  add_result_boxes();
  add_warning();
  add_wait_panel();
  set_focus_order();
  connect_events();
}

Form1::~Form1() {
  if (lock_.busy()) QApplication::restoreOverrideCursor();
}

void Form1::add_labels() {
  for (const LabelRow& row : kLabels) {
    auto* label = new QLabel(QString::fromUtf8(row.caption), this);
    label->setObjectName(QLatin1String(row.name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setGeometry(row.place.pixels());
    label->setFont(row.font.font());
    label->setAutoFillBackground(true);
    set_colour(label, QPalette::Window, row.background.colour());
    if (row.text_colour) set_colour(label, QPalette::WindowText, row.text_colour->colour());
  }
  // The two subscripts form one control array, Label14, with elements 0 and 1.
  for (int index : {0, 1}) {
    auto* element = findChild<QLabel*>(QStringLiteral("Label14_%1").arg(index));
    element->setProperty("index", index);
  }
}

void Form1::add_input_lists() {
  auto* shows_start = new ShowsStart(this);
  for (std::size_t i = 0; i < kInputCount; ++i) {
    const InputRow& row = kInputRows[i];
    QComboBox* list =
        make_list(this, choice_only_, row.name, true, to_list(row.entries), row.place);
    list->setEditText(QLatin1String(row.initial_text));
    list->setToolTip(QLatin1String(kInputNames[i]));
    list->setAccessibleName(QLatin1String(row.quantity));
    list->setAccessibleDescription(QLatin1String(kInputNames[i]));
    set_field_colour(list, kLightCyan.colour());
    list->installEventFilter(shows_start);
    inputs_[i] = list;
  }
}

void Form1::add_gear_and_plot_lists() {
  gear_list_ =
      make_list(this, choice_only_, kGearListName, true, to_list(kGearEntries), kGearListPlace);
  gear_list_->setEditText(QString());
  gear_list_->setAccessibleName(QStringLiteral("Boeing B-777 Gear Location"));

  // The plot list is sorted without regard to case.
  QStringList plots = to_list(kPlotEntries);
  std::stable_sort(plots.begin(), plots.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  plot_list_ = make_list(this, choice_only_, kPlotListName, false, plots, kPlotListPlace);
  plot_list_->setAccessibleName(QStringLiteral("Plots"));
}

void Form1::add_buttons() {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const ButtonRow& row = kButtonRows[i];
    auto* button = new CaptionButton(QLatin1String(row.caption), this);
    button->setObjectName(QLatin1String(row.name));
    button->setGeometry(row.place.pixels());
    button->setFont(row.font.font());
    button->setAccessibleName(QLatin1String(row.caption));
    // Return and Enter press the focused button as Space does.
    button->setAutoDefault(true);
    use_system_window_colour(button);
    if (row.background) set_colour(button, QPalette::Button, row.background->colour());
    buttons_[i] = button;
  }
}

void Form1::add_result_boxes() {
  for (std::size_t i = 0; i < kResultCount; ++i) {
    const ResultRow& row = kResultRows[i];
    auto* box = new ResultBox(QLatin1String(row.initial_text), this);
    box->setObjectName(QLatin1String(row.name));
    box->setGeometry(row.place.pixels());
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFont(kResultFont.font());
    box->setToolTip(QLatin1String(row.tooltip));
    box->setAccessibleName(QLatin1String(row.tooltip));
    set_field_colour(box, kYellow.colour());
    // Focusable, selectable and copyable, but never typed into.
    box->setCursorPosition(0);
    results_[i] = box;
  }
}

// Hidden, and so no part of the window, while the values shown are for the
// inputs shown and these lie inside the range the network was trained on.
void Form1::add_warning() {
  warning_ = new QLabel(this);
  warning_->setObjectName(QLatin1String(kNoteName));
  warning_->setAccessibleName(QStringLiteral("Note on the values shown"));
  warning_->setTextFormat(Qt::PlainText);
  warning_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  warning_->setWordWrap(true);
  warning_->setMargin(4);
  warning_->setGeometry(kWarningPlace.pixels());
  warning_->setFont(kWarningFont.font());
  warning_->setAutoFillBackground(true);
  set_colour(warning_, QPalette::Window, kYellow.colour());
  set_colour(warning_, QPalette::WindowText, kWarningRed.colour());
  warning_->hide();
}

// Shown while a wait lasts; hidden otherwise.
void Form1::add_wait_panel() {
  wait_panel_ = new QWidget(this);
  wait_panel_->setObjectName(QStringLiteral("WaitPanel"));
  wait_panel_->setAccessibleName(QStringLiteral("Wait"));
  const QRect panel = kWaitPlace.pixels();
  wait_panel_->setGeometry(panel);
  wait_panel_->setAutoFillBackground(true);
  use_system_window_colour(wait_panel_);
  wait_text_ = new QLabel(wait_panel_);
  wait_text_->setObjectName(QLatin1String(kWaitTextName));
  wait_text_->setTextFormat(Qt::PlainText);
  wait_text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  wait_text_->setMargin(4);
  wait_text_->setFont(kWaitFont.font());
  const QRect cancel(panel.width() - kCancelWidth, 0, kCancelWidth, panel.height());
  wait_text_->setGeometry(0, 0, cancel.left(), panel.height());
  auto* cancel_button = new QPushButton(QStringLiteral("Cancel"), wait_panel_);
  cancel_button->setObjectName(QStringLiteral("CancelWait"));
  cancel_button->setGeometry(cancel);
  cancel_button->setAutoDefault(true);
  connect(cancel_button, &QPushButton::clicked, this, &Form1::cancel_wait);
  wait_panel_->hide();
  wait_delay_ = new QTimer(this);
  wait_delay_->setSingleShot(true);
  // A coarse timer may fire up to 5 % early: the strip would flash over runs
  // shorter than the delay promises.
  wait_delay_->setTimerType(Qt::PreciseTimer);
  wait_delay_->setInterval(kWaitShownAfter);
  connect(wait_delay_, &QTimer::timeout, this, [this] { show_wait(); });
}

void Form1::set_focus_order() {
  QWidget* const order[] = {buttons_[0], results_[0], results_[1], results_[2], buttons_[1],
                            inputs_[0],  inputs_[1],  inputs_[2],  inputs_[3],  inputs_[4],
                            inputs_[5],  buttons_[2], buttons_[3], plot_list_,  gear_list_};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  buttons_[0]->setFocus();
}

void Form1::connect_events() {
  connect(buttons_[0], &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(buttons_[1], &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(gear_list_, &QComboBox::activated, this, &Form1::Combo10_Click);
  connect(plot_list_, &QComboBox::activated, this, &Form1::Combo7_Click);
  connect(buttons_[2], &QPushButton::clicked, views_, &ViewWindows::show_gear);
  connect(buttons_[3], &QPushButton::clicked, views_, &ViewWindows::show_assembly);
  for (QComboBox* input : inputs_)
    connect(input, &QComboBox::editTextChanged, views_, &ViewWindows::inputs_changed);
  connect(&lock_, &FolderLock::busy_changed, this, &Form1::show_busy);
  // The wait's text follows what is waited for, once it shows.
  const auto follow = [this] {
    if (wait_panel_->isVisible()) show_wait();
  };
  connect(&lock_, &FolderLock::waiting_changed, this, follow);
  connect(&run_action_, &RunAction::engine_started, this, follow);
  connect(qApp, &QApplication::focusChanged, this, qOverload<>(&QWidget::update));
  for (QComboBox* list : inputs_) {
    connect(list, &QComboBox::editTextChanged, this, [this, list] {
      ShowsStart::home_unless_edited(list);
      show_result_state();
    });
  }
}

void Form1::Command2_Click() {
  if (lock_.busy()) {
    refuse_while_busy();
    return;
  }
  run_action_.run();
}

void Form1::Command3_Click() {
  if (lock_.busy()) {
    refuse_while_busy();
    return;
  }
  // query.info is written under the same lock as a run's.
  lock_.acquire(
      [this] {
        const auto failure = choose_typical_values(*this, lock_);
        lock_.release();
        if (failure) show_failure(*failure);
      },
      [this](const QString& message) { show_failure(message); });
}

void Form1::Combo10_Click(int position) { choose_gear_position(*this, position); }

void Form1::Combo7_Click(int position) {
  if (auto application = open_plot_workbook(*this, setup_, position))
    spreadsheet_ = std::move(application);
  views_->show_plot(position, plot_list_->itemText(position));
}

QString Form1::input_text(std::size_t index) const { return inputs_.at(index)->currentText(); }

void Form1::set_input_text(std::size_t index, const QString& text) {
  inputs_.at(index)->setEditText(text);
}

void Form1::show_results(const ResultTexts& texts, const InputVector& inputs,
                         const QString& warning) {
  for (std::size_t i = 0; i < kResultCount; ++i) results_[i]->show_value(texts[i]);
  shown_ = ShownValues{inputs, warning, false};
  show_result_state();
}

void Form1::show_run_failure(const QString& message) {
  if (shown_) shown_->run_failed_since = true;
  show_result_state();
  show_failure(message);
}

void Form1::show_result_state() {
  QColor text_colour = QApplication::palette().color(QPalette::Text);
  QString description;
  if (shown_) {
    const QLocale locale;
    bool current = !shown_->run_failed_since;
    for (std::size_t i = 0; current && i < kInputCount; ++i) {
      current = convert_input(inputs_[i]->currentText(), locale) == shown_->inputs[i];
    }
    if (current) {
      if (!shown_->warning.isEmpty()) text_colour = kWarningRed.colour();
      description = shown_->warning;
      set_note(QStringLiteral("Trained range warning"), shown_->warning);
    } else {
      text_colour = kOutdatedGrey.colour();
      description = outdated_note(shown_->inputs, shown_->run_failed_since, locale);
      set_note(QStringLiteral("Values not for the inputs shown"), description);
    }
  }
  for (QLineEdit* box : results_) {
    set_colour(box, QPalette::Text, text_colour);
    if (box->accessibleDescription() != description) box->setAccessibleDescription(description);
  }
}

void Form1::set_note(const QString& name, const QString& text) {
  if (warning_->text() != text) show_notification(warning_, name, text);
}

void Form1::show_notification(QLabel* label, const QString& name, const QString& text) {
  // Hidden first, so that a new text appears anew and is said again.
  label->hide();
  label->setText(text);
  label->setAccessibleName(name);
  label->setAccessibleDescription(text);
  if (text.isEmpty()) return;
  label->show();
  QAccessibleEvent alert(label, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void Form1::show_failure(const QString& message) {
  const QPointer<QWidget> had_focus = QApplication::focusWidget();
  QMessageBox::critical(this, QStringLiteral("PAVRESP"), message);
  // Without a window manager nothing gives the window its focus back.
  activateWindow();
  if (had_focus) had_focus->setFocus(Qt::ActiveWindowFocusReason);
}

void Form1::show_busy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    wait_delay_->start();
  } else {
    QApplication::restoreOverrideCursor();
    wait_delay_->stop();
    wait_panel_->hide();
  }
}

void Form1::show_wait(const QString& extra) {
  if (!lock_.busy()) return;
  QString text = lock_.waiting()
                     ? QStringLiteral("Waiting for the other PAVRESP window on this folder\u2026")
                 : run_action_.engine_running() ? QStringLiteral("PAVNET is running\u2026")
                                                : QStringLiteral("Working on the files\u2026");
  if (!extra.isEmpty()) text += QLatin1Char(' ') + extra;
  if (wait_text_->text() != text) show_notification(wait_text_, QStringLiteral("Wait"), text);
  wait_panel_->show();
  wait_panel_->raise();
}

void Form1::refuse_while_busy() {
  QApplication::beep();
  // Short enough that the strip shows it whole after the longest wait text.
  show_wait(QStringLiteral("The press was ignored: one run at a time."));
}

void Form1::cancel_wait() {
  run_action_.cancel();
  // A wait of "Choose Typical Values".
  lock_.cancel_wait();
}

void Form1::paintEvent(QPaintEvent*) {
  QWidget* focus = focused_control(this);
  if (focus == nullptr) return;
  const QRect inner = focus->geometry();
  const QRect outer =
      inner.adjusted(-kFocusFrameWidth, -kFocusFrameWidth, kFocusFrameWidth, kFocusFrameWidth);
  QPainter painter(this);
  painter.setClipRegion(QRegion(outer) - QRegion(inner));
  painter.fillRect(outer, kFocusWhite.colour());
}

}  // namespace pavresp
