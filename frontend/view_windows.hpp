#pragma once

#include "conversions.hpp"
#include "form_controls.hpp"
#include "front_end_setup.hpp"

#include <QObject>
#include <QPointer>

#include <array>
#include <variant>

class QWidget;

namespace pavresp {

class AssemblyWindow;
class GearWindow;
class PlotWindow;

// The windows the main window's gear, assembly and plot controls open:
// one of each, non-modal, brought forward when asked for again, and
// closed with the main window.
class ViewWindows : public QObject {
  Q_OBJECT

 public:
  ViewWindows(QWidget& form, const FormControls& controls, const FrontEndSetup& setup);

  void show_gear();
  void show_assembly();
  // Opens or brings forward the plot at this position of the plot list and
  // plots it through the inputs on screen.
  void show_plot(int position, const QString& title);
  // The inputs on screen changed: the assembly and the plots follow them.
  void inputs_changed();

  // The open windows; null when closed.
  GearWindow* gear() const;
  AssemblyWindow* assembly() const;
  PlotWindow* plot(int position) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::variant<InputVector, QString> inputs() const;
  void bring_forward(QWidget* window);

  QWidget& form_;
  const FormControls& controls_;
  const FrontEndSetup& setup_;
  QPointer<GearWindow> gear_;
  QPointer<AssemblyWindow> assembly_;
  std::array<QPointer<PlotWindow>, 8> plots_;
};

}  // namespace pavresp
