/*
 * Opens the gear, assembly and plot windows on request, at most one of each, and hands the form's
 * inputs to the assembly and the plots. The windows delete themselves on closing, which turns
 * their QPointer null, so the next request builds a new one. The inputs are read afresh from the
 * form each time and travel either as numbers or as a sentence that says why they cannot be used.
 */
#include "view_windows.hpp"

#include "assembly_window.hpp"
#include "gear_window.hpp"
#include "plot_window.hpp"

#include <QEvent>
#include <QLocale>

namespace pavresp {

ViewWindows::ViewWindows(QWidget& form, const FormControls& controls, const FrontEndSetup& setup)
    : QObject(&form), form_(form), controls_(controls), setup_(setup) {
  form_.installEventFilter(this);
}

bool ViewWindows::eventFilter(QObject* watched, QEvent* event) {
  // The main window's own windows go with it: left open they would keep
  // the program running.
  if (watched == &form_ && event->type() == QEvent::Close) {
    for (QWidget* window : std::initializer_list<QWidget*>{gear_, assembly_}) {
      if (window != nullptr) window->close();
    }
    for (const auto& window : plots_) {
      if (window != nullptr) window->close();
    }
  }
  // The close event is only observed, not consumed, so the form still closes in the usual way.
  return QObject::eventFilter(watched, event);
}

std::variant<InputVector, QString> ViewWindows::inputs() const {
  const QLocale locale;
  InputVector inputs{};
  for (std::size_t i = 0; i < kInputCount; ++i) {
    const QString text = controls_.input_text(i);
    const std::optional<double> value = convert_input(text, locale);
    // The first input that cannot be converted ends the reading: its sentence stands for the whole
    // set, and later inputs are not looked at.
    if (!value) {
      QString sentence = input_failure(kInputNames[i], text, locale).sentence;
      sentence[0] = sentence[0].toUpper();
      return sentence + QLatin1Char('.');
    }
    inputs[i] = *value;
  }
  return inputs;
}

void ViewWindows::bring_forward(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

void ViewWindows::show_gear() {
  if (gear_ == nullptr) {
    gear_ = new GearWindow(&form_);
    gear_->setAttribute(Qt::WA_DeleteOnClose);
  }
  bring_forward(gear_);
}

void ViewWindows::show_assembly() {
  if (assembly_ == nullptr) {
    assembly_ = new AssemblyWindow(setup_, &form_);
    assembly_->setAttribute(Qt::WA_DeleteOnClose);
  }
  assembly_->follow(inputs());
  bring_forward(assembly_);
}

void ViewWindows::show_plot(int position, const QString& title) {
  // With eight plots, positions 0 to 7 pass; -1 or 8 opens nothing.
  if (position < 0 || position >= static_cast<int>(plots_.size())) return;
  QPointer<PlotWindow>& window = plots_[static_cast<std::size_t>(position)];
  if (window == nullptr) {
    window = new PlotWindow(position, title, setup_, &form_);
    window->setAttribute(Qt::WA_DeleteOnClose);
  }
  window->plot(inputs());
  bring_forward(window);
}

GearWindow* ViewWindows::gear() const { return gear_; }

AssemblyWindow* ViewWindows::assembly() const { return assembly_; }

// Unlike show_plot, a position out of range throws here: at() checks it, and -1 turns into a huge
// index.
PlotWindow* ViewWindows::plot(int position) const {
  return plots_.at(static_cast<std::size_t>(position));
}

void ViewWindows::inputs_changed() {
  const auto now = inputs();
  if (assembly_ != nullptr) assembly_->follow(now);
  for (const auto& window : plots_) {
    if (window != nullptr) window->follow(now);
  }
}

}  // namespace pavresp
