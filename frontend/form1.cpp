#include "form1.hpp"

#include "presets.hpp"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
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

QRect twips(int left, int top, int width, int height) {
  return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}

QFont make_font(const char* family, double point_size, bool bold = false) {
  QFont font{QLatin1String(family)};
  font.setPointSizeF(point_size);
  font.setBold(bold);
  return font;
}

// Fonts the system lacks are drawn with Liberation Sans, which has the
// metrics of Arial and the Greek letters the symbol labels show.
void substitute_missing_fonts() {
  for (const char* family : {"Arial", "MS Sans Serif", "Symbol"}) {
    QFont::insertSubstitution(QLatin1String(family), QStringLiteral("Liberation Sans"));
  }
}

const QColor kFormBlue(0, 0, 255);
const QColor kPromptOrange(255, 192, 128);
const QColor kLightCyan(192, 255, 255);
const QColor kCaptionCyan(128, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kButtonGrey(192, 192, 192);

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

struct LabelRow {
  const char* name;
  const char* caption;
  QRect geometry;
  QColor background;
  QFont font;
  std::optional<QColor> text_colour;
};

struct InputRow {
  const char* name;
  const char* initial_text;
  std::initializer_list<const char*> entries;
  QRect geometry;
};

struct ResultRow {
  const char* name;
  const char* initial_text;
  const char* tooltip;
  QRect geometry;
};

struct ButtonRow {
  const char* name;
  const char* caption;
  QRect geometry;
  QFont font;
  std::optional<QColor> background;
};

}  // namespace

FrontEndSetup FrontEndSetup::beside_program() {
  FrontEndSetup setup;
  setup.install_dir = QCoreApplication::applicationDirPath();
  return setup;
}

Form1::Form1(FrontEndSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), run_action_(*this, setup_) {
  substitute_missing_fonts();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral(
      "ANN Toolbox to Predict Critical Pavement Responses Based on the FEPLATE Finite Element Program Solutions"));
  setFont(make_font("Arial", 14.25));
  set_colour(this, QPalette::Window, kFormBlue);
  setAutoFillBackground(true);
  resize(11880 / kTwipsPerPixel, 8595 / kTwipsPerPixel);
  build_controls();
}

Form1::~Form1() = default;

void Form1::build_controls() {
  const QFont window_font = font();
  const QFont prompt_font = make_font("MS Sans Serif", 9.75);

  const LabelRow labels[] = {
      {"Label1", "   Enter the x, (horizontal) distance of the B-777 gear to the slab edge (in.)",
       twips(480, 240, 3165, 615), kPromptOrange, prompt_font, {}},
      {"Label2", "     Enter the y, (vertical) distance of the B-777 gear to the slab edge (in.)",
       twips(480, 1080, 3165, 615), kPromptOrange, prompt_font, {}},
      {"Label3", "   Enter the  k, Modulus of Subgrade Reaction, (50 - 500 psi/in.)", twips(480, 1920, 3165, 615),
       kPromptOrange, prompt_font, {}},
      {"Label4", "   Enter the t, Slab Thickness,  (12 - 24 in.)", twips(480, 2760, 3165, 615), kPromptOrange,
       prompt_font, {}},
      {"Label5", "   Enter the LTE-x, Load Transfer Efficiency in the x-direction,  (25 - 90 %)",
       twips(480, 3600, 3165, 735), kPromptOrange, prompt_font, {}},
      {"Label6", "   Enter the LTE-y, Load Transfer Efficiency in the y-direction, (25 - 90 %)",
       twips(480, 4560, 3165, 735), kPromptOrange, prompt_font, {}},
      {"Label15", "Boeing B-777 Gear Location", twips(6240, 360, 1935, 735), kLightCyan, window_font, {}},
      {"Label11", "PLOTS:", twips(7800, 4320, 1215, 495), kYellow, window_font, {}},
      {"Label7", "   Maximum Sress in the x-direction, Stress-x max. (psi)", twips(480, 5880, 3135, 615), kCaptionCyan,
       prompt_font, {}},
      {"Label8", "   Maximum Sress in the y-direction, Stress-y max. (psi)", twips(480, 6720, 3135, 615), kCaptionCyan,
       prompt_font, {}},
      {"Label9", "   Maximum Deflection, Delta max. (in.)", twips(480, 7560, 3135, 615), kCaptionCyan, prompt_font, {}},
      {"Label10", "\u03c3", twips(3960, 5880, 375, 615), kFormBlue, make_font("Symbol", 26.25), kYellow},
      {"Label12", "\u03c3", twips(3960, 6720, 375, 615), kFormBlue, make_font("Symbol", 26.25), kYellow},
      {"Label13", "\u03b4", twips(3960, 7560, 375, 615), kFormBlue, make_font("Symbol", 26.25), kYellow},
      {"Label14_0", "x", twips(4320, 6120, 255, 375), kFormBlue, make_font("Arial", 15.75), kYellow},
      {"Label14_1", "y", twips(4320, 6960, 255, 375), kFormBlue, make_font("Arial", 15.75), kYellow},
  };
  for (const LabelRow& row : labels) {
    auto* label = new QLabel(QString::fromUtf8(row.caption), this);
    label->setObjectName(QLatin1String(row.name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setGeometry(row.geometry);
    label->setFont(row.font);
    label->setAutoFillBackground(true);
    set_colour(label, QPalette::Window, row.background);
    if (row.text_colour) set_colour(label, QPalette::WindowText, *row.text_colour);
  }
  // The two subscripts form one control array, Label14, with elements 0 and 1.
  for (int index : {0, 1}) {
    auto* element = findChild<QLabel*>(QStringLiteral("Label14_%1").arg(index));
    element->setProperty("index", index);
  }

  auto* choice_only = new ChoiceOnly(this);
  const auto make_list = [&](const char* name, bool editable, const QStringList& entries, const QRect& geometry) {
    auto* list = new QComboBox(this);
    list->setObjectName(QLatin1String(name));
    list->setEditable(editable);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->addItems(entries);
    list->setCurrentIndex(-1);
    list->setGeometry(geometry);
    use_system_window_colour(list);
    list->installEventFilter(choice_only);
    if (editable) {
      // Typing must not complete to an entry: only choosing one selects it.
      list->setCompleter(nullptr);
      list->lineEdit()->installEventFilter(choice_only);
    }
    return list;
  };
  const auto to_list = [](std::initializer_list<const char*> entries) {
    QStringList list;
    for (const char* entry : entries) list << QLatin1String(entry);
    return list;
  };

  const InputRow input_rows[kInputCount] = {
      {"Combo1", "X-Distance", {"0", "10", "20", "30", "40", "50", "60", "70", "80", "85"}, twips(3840, 360, 1935, 450)},
      {"Combo2",
       "Y-Distance",
       {"0", "10", "20", "30", "40", "50", "70", "90", "100", "110", "115"},
       twips(3840, 1200, 1935, 450)},
      {"Combo3",
       "k Subgrade",
       {"50", "100", "150", "200", "250", "300", "350", "400", "450", "500"},
       twips(3840, 2040, 1935, 450)},
      {"Combo4",
       "Thickness",
       {"12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24"},
       twips(3840, 2880, 1935, 450)},
      {"Combo5", "LTE-x", {"25", "30", "40", "50", "60", "70", "80", "90"}, twips(3840, 3840, 1935, 450)},
      {"Combo6", "LTE-y", {"25", "30", "40", "50", "60", "70", "80", "90"}, twips(3840, 4800, 1935, 450)},
  };
  for (std::size_t i = 0; i < kInputCount; ++i) {
    const InputRow& row = input_rows[i];
    QComboBox* list = make_list(row.name, true, to_list(row.entries), row.geometry);
    list->setEditText(QLatin1String(row.initial_text));
    list->setToolTip(QLatin1String(kInputNames[i]));
    set_field_colour(list, kLightCyan);
    inputs_[i] = list;
  }

  QComboBox* gear_list = make_list("Combo10", true, to_list({"Edge", "Center", "Corner"}), twips(6240, 1080, 1935, 450));
  gear_list->setEditText(QString());

  // The plot list is sorted without regard to case.
  QStringList plots = to_list({"Max. Deflection vs. Gear Location", "Max. Deflection vs. k Modulus",
                               "Max. Deflection vs. LTE", "Max. Deflection vs. Slab Thickness",
                               "Max. Stress vs. Gear Location", "Max. Stress vs. k Modulus", "Max. Stress vs. LTE",
                               "Max. Stress vs. Slab Thickness"});
  std::stable_sort(plots.begin(), plots.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  QComboBox* plot_list = make_list("Combo7", false, plots, twips(7080, 4920, 4695, 450));

  const ButtonRow button_rows[] = {
      {"Command2", "Run ANN", twips(6240, 1920, 1215, 975), make_font("Arial", 14.25, true), kButtonGrey},
      {"Command3", "Choose Typical Values", twips(6240, 3360, 1215, 975), make_font("Arial", 12), {}},
      {"Command4", "Boeing B-777 Main Gear Configuration", twips(9120, 240, 2535, 975), window_font, {}},
      {"Command5", "FEPLATE Four Slab Assembly with FE Mesh", twips(9120, 1800, 2535, 975), window_font, {}},
  };
  std::array<QPushButton*, std::size(button_rows)> buttons{};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const ButtonRow& row = button_rows[i];
    auto* button = new CaptionButton(QLatin1String(row.caption), this);
    button->setObjectName(QLatin1String(row.name));
    button->setGeometry(row.geometry);
    button->setFont(row.font);
    // Return and Enter press the focused button as Space does.
    button->setAutoDefault(true);
    use_system_window_colour(button);
    if (row.background) set_colour(button, QPalette::Button, *row.background);
    buttons[i] = button;
  }
  QPushButton* run_button = buttons[0];
  QPushButton* typical_button = buttons[1];

  const ResultRow result_rows[kResultCount] = {
      {"Text7", "X-Stress", "Stress-x max.", twips(4800, 5880, 1905, 615)},
      {"Text8", "Y-Stress", "Stress-y max.", twips(4800, 6720, 1905, 615)},
      {"Text9", "Deflection", "Maximum deflection", twips(4800, 7560, 1905, 615)},
  };
  for (std::size_t i = 0; i < kResultCount; ++i) {
    const ResultRow& row = result_rows[i];
    auto* box = new QLineEdit(QLatin1String(row.initial_text), this);
    box->setObjectName(QLatin1String(row.name));
    box->setGeometry(row.geometry);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFont(make_font("MS Sans Serif", 18, true));
    box->setToolTip(QLatin1String(row.tooltip));
    set_field_colour(box, kYellow);
    box->setCursorPosition(0);
    results_[i] = box;
  }

  QWidget* const focus_order[] = {run_button,  results_[0], results_[1], results_[2], typical_button,
                                  inputs_[0],  inputs_[1],  inputs_[2],  inputs_[3],  inputs_[4],
                                  inputs_[5],  buttons[2],  buttons[3],  plot_list,   gear_list};
  for (std::size_t i = 1; i < std::size(focus_order); ++i) {
    setTabOrder(focus_order[i - 1], focus_order[i]);
  }
  run_button->setFocus();

  connect(run_button, &QPushButton::clicked, &run_action_, &RunAction::run);
  connect(typical_button, &QPushButton::clicked, this, &Form1::choose_typical_values_unless_running);
  connect(gear_list, &QComboBox::activated, this, [this](int position) { choose_gear_position(*this, position); });
  connect(plot_list, &QComboBox::activated, this, &Form1::open_plot);
}

QString Form1::input_text(std::size_t index) const { return inputs_.at(index)->currentText(); }

void Form1::set_input_text(std::size_t index, const QString& text) { inputs_.at(index)->setEditText(text); }

void Form1::set_result_text(std::size_t index, const QString& text) { results_.at(index)->setText(text); }

void Form1::show_failure(const QString& message) {
  QMessageBox::critical(this, QStringLiteral("PAVRESP"), message);
}

void Form1::choose_typical_values_unless_running() {
  // query.info belongs to the engine while it runs.
  if (run_action_.engine_running()) return;
  choose_typical_values(*this, setup_);
}

void Form1::open_plot(int position) {
  if (auto application = open_plot_workbook(*this, setup_, position)) spreadsheet_ = std::move(application);
}

}  // namespace pavresp
