#include "form1.hpp"

#include "presets.hpp"
#include "view_windows.hpp"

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
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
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
    {"Label1", "   Enter the x, (horizontal) distance of the B-777 gear to the slab edge (in.)", {480, 240, 3165, 615},
     kPromptOrange, kPromptFont, {}},
    {"Label2", "     Enter the y, (vertical) distance of the B-777 gear to the slab edge (in.)", {480, 1080, 3165, 615},
     kPromptOrange, kPromptFont, {}},
    {"Label3", "   Enter the  k, Modulus of Subgrade Reaction, (50 - 500 psi/in.)", {480, 1920, 3165, 615},
     kPromptOrange, kPromptFont, {}},
    {"Label4", "   Enter the t, Slab Thickness,  (12 - 24 in.)", {480, 2760, 3165, 615}, kPromptOrange, kPromptFont,
     {}},
    {"Label5", "   Enter the LTE-x, Load Transfer Efficiency in the x-direction,  (25 - 90 %)", {480, 3600, 3165, 735},
     kPromptOrange, kPromptFont, {}},
    {"Label6", "   Enter the LTE-y, Load Transfer Efficiency in the y-direction, (25 - 90 %)", {480, 4560, 3165, 735},
     kPromptOrange, kPromptFont, {}},
    {"Label15", "Boeing B-777 Gear Location", {6240, 360, 1935, 735}, kLightCyan, kWindowFont, {}},
    {"Label11", "PLOTS:", {7800, 4320, 1215, 495}, kYellow, kWindowFont, {}},
    {"Label7", "   Maximum Sress in the x-direction, Stress-x max. (psi)", {480, 5880, 3135, 615}, kCaptionCyan,
     kPromptFont, {}},
    {"Label8", "   Maximum Sress in the y-direction, Stress-y max. (psi)", {480, 6720, 3135, 615}, kCaptionCyan,
     kPromptFont, {}},
    {"Label9", "   Maximum Deflection, Delta max. (in.)", {480, 7560, 3135, 615}, kCaptionCyan, kPromptFont, {}},
    {"Label10", "\u03c3", {3960, 5880, 375, 615}, kFormBlue, kSymbolFont, kYellow},
    {"Label12", "\u03c3", {3960, 6720, 375, 615}, kFormBlue, kSymbolFont, kYellow},
    {"Label13", "\u03b4", {3960, 7560, 375, 615}, kFormBlue, kSymbolFont, kYellow},
    {"Label14_0", "x", {4320, 6120, 255, 375}, kFormBlue, kSubscriptFont, kYellow},
    {"Label14_1", "y", {4320, 6960, 255, 375}, kFormBlue, kSubscriptFont, kYellow},
};

struct InputRow {
  const char* name;
  const char* initial_text;
  std::initializer_list<const char*> entries;
  Twips place;
};

const InputRow kInputRows[kInputCount] = {
    {"Combo1", "X-Distance", {"0", "10", "20", "30", "40", "50", "60", "70", "80", "85"}, {3840, 360, 1935, 450}},
    {"Combo2", "Y-Distance", {"0", "10", "20", "30", "40", "50", "70", "90", "100", "110", "115"},
     {3840, 1200, 1935, 450}},
    {"Combo3", "k Subgrade", {"50", "100", "150", "200", "250", "300", "350", "400", "450", "500"},
     {3840, 2040, 1935, 450}},
    {"Combo4", "Thickness", {"12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24"},
     {3840, 2880, 1935, 450}},
    {"Combo5", "LTE-x", {"25", "30", "40", "50", "60", "70", "80", "90"}, {3840, 3840, 1935, 450}},
    {"Combo6", "LTE-y", {"25", "30", "40", "50", "60", "70", "80", "90"}, {3840, 4800, 1935, 450}},
};

constexpr Twips kGearListPlace{6240, 1080, 1935, 450};
constexpr Twips kPlotListPlace{7080, 4920, 4695, 450};
const std::initializer_list<const char*> kGearEntries{"Edge", "Center", "Corner"};
const std::initializer_list<const char*> kPlotEntries{
    "Max. Deflection vs. Gear Location", "Max. Deflection vs. k Modulus",  "Max. Deflection vs. LTE",
    "Max. Deflection vs. Slab Thickness", "Max. Stress vs. Gear Location", "Max. Stress vs. k Modulus",
    "Max. Stress vs. LTE",               "Max. Stress vs. Slab Thickness"};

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
    {"Command5", "FEPLATE Four Slab Assembly with FE Mesh", {9120, 1800, 2535, 975}, kWindowFont, {}},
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

QComboBox* make_list(QWidget* form, QObject* choice_only, const char* name, bool editable, const QStringList& entries,
                     const Twips& place) {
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
  if (focus != nullptr && focus->parentWidget() != form && qobject_cast<QComboBox*>(focus->parentWidget())) {
    focus = focus->parentWidget();
  }
  return focus != nullptr && focus->parentWidget() == form ? focus : nullptr;
}

}  // namespace

Form1::Form1(FrontEndSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), lock_(setup_), run_action_(*this, setup_, lock_) {
  for (const FontStandIn& stand_in : kFontStandIns) {
    QFont::insertSubstitution(QLatin1String(stand_in.family), QLatin1String(stand_in.drawn_with));
  }
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral(
      "ANN Toolbox to Predict Critical Pavement Responses Based on the FEPLATE Finite Element Program Solutions"));
  setFont(kWindowFont.font());
  set_colour(this, QPalette::Window, kFormBlue.colour());
  setAutoFillBackground(true);
  resize(11880 / kTwipsPerPixel, 8595 / kTwipsPerPixel);
  choice_only_ = new ChoiceOnly(this);
  views_ = new ViewWindows(*this, *this, setup_);

  add_labels();
  add_input_lists();
  add_gear_and_plot_lists();
  add_buttons();
  add_result_boxes();
  add_warning();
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
  for (std::size_t i = 0; i < kInputCount; ++i) {
    const InputRow& row = kInputRows[i];
    QComboBox* list = make_list(this, choice_only_, row.name, true, to_list(row.entries), row.place);
    list->setEditText(QLatin1String(row.initial_text));
    list->setToolTip(QLatin1String(kInputNames[i]));
    list->setAccessibleName(QLatin1String(kInputNames[i]));
    set_field_colour(list, kLightCyan.colour());
    inputs_[i] = list;
  }
}

void Form1::add_gear_and_plot_lists() {
  gear_list_ = make_list(this, choice_only_, "Combo10", true, to_list(kGearEntries), kGearListPlace);
  gear_list_->setEditText(QString());
  gear_list_->setAccessibleName(QStringLiteral("Boeing B-777 Gear Location"));

  // The plot list is sorted without regard to case.
  QStringList plots = to_list(kPlotEntries);
  std::stable_sort(plots.begin(), plots.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  plot_list_ = make_list(this, choice_only_, "Combo7", false, plots, kPlotListPlace);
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
    auto* box = new QLineEdit(QLatin1String(row.initial_text), this);
    box->setObjectName(QLatin1String(row.name));
    box->setGeometry(row.place.pixels());
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFont(kResultFont.font());
    box->setToolTip(QLatin1String(row.tooltip));
    box->setAccessibleName(QLatin1String(row.tooltip));
    set_field_colour(box, kYellow.colour());
    box->setCursorPosition(0);
    results_[i] = box;
  }
}

// Hidden, and so no part of the window, while the values shown come from
// inputs inside the range the network was trained on.
void Form1::add_warning() {
  warning_ = new QLabel(this);
  warning_->setObjectName(QStringLiteral("Label16"));
  warning_->setAccessibleName(QStringLiteral("Trained range warning"));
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
  for (QComboBox* input : inputs_) connect(input, &QComboBox::editTextChanged, views_, &ViewWindows::inputs_changed);
  connect(&lock_, &FolderLock::busy_changed, this, &Form1::show_busy);
  connect(qApp, &QApplication::focusChanged, this, qOverload<>(&QWidget::update));
}

void Form1::Command2_Click() { run_action_.run(); }

void Form1::Command3_Click() {
  // query.info is written under the same lock as a run's.
  lock_.acquire(
      [this] {
        const auto failure = choose_typical_values(*this, setup_);
        lock_.release();
        if (failure) show_failure(*failure);
      },
      [this](const QString& message) { show_failure(message); });
}

void Form1::Combo10_Click(int position) { choose_gear_position(*this, position); }

void Form1::Combo7_Click(int position) {
  if (auto application = open_plot_workbook(*this, setup_, position)) spreadsheet_ = std::move(application);
  views_->show_plot(position, plot_list_->itemText(position));
}

QString Form1::input_text(std::size_t index) const { return inputs_.at(index)->currentText(); }

void Form1::set_input_text(std::size_t index, const QString& text) { inputs_.at(index)->setEditText(text); }

void Form1::show_results(const ResultTexts& texts, const QString& warning) {
  const QColor text_colour = warning.isEmpty() ? QApplication::palette().color(QPalette::Text) : kWarningRed.colour();
  for (std::size_t i = 0; i < kResultCount; ++i) {
    results_[i]->setText(texts[i]);
    set_colour(results_[i], QPalette::Text, text_colour);
  }
  warning_->setText(warning);
  warning_->setVisible(!warning.isEmpty());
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
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void Form1::paintEvent(QPaintEvent*) {
  QWidget* focus = focused_control(this);
  if (focus == nullptr) return;
  const QRect inner = focus->geometry();
  const QRect outer = inner.adjusted(-kFocusFrameWidth, -kFocusFrameWidth, kFocusFrameWidth, kFocusFrameWidth);
  QPainter painter(this);
  painter.setClipRegion(QRegion(outer) - QRegion(inner));
  painter.fillRect(outer, kFocusWhite.colour());
}

}  // namespace pavresp
