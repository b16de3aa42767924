#pragma once

#include "engine_sweep.hpp"
#include "plot_data.hpp"

#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QTableView;

namespace pavresp {

class PlotCanvas;

// One entry of the plot list: its response against its input through the
// inputs on screen, from one engine run, as a plot and as a table, with
// the plot saved as PNG or SVG and the numbers as CSV. It follows the
// inputs while open; until the curves for new inputs have come, those
// drawn are greyed and said to be for the inputs they were drawn for.
class PlotWindow : public QWidget {
  Q_OBJECT

 public:
  PlotWindow(int position, const QString& title, const FrontEndSetup& setup,
             QWidget* parent = nullptr);

  // Plots through these inputs: the list texts, or the message naming the
  // one that is not a number.
  void plot(const std::variant<InputVector, QString>& inputs);
  // The inputs on screen changed: plots through them once they have
  // settled for a moment.
  void follow(const std::variant<InputVector, QString>& inputs);

  // Curves are drawn, but not for the inputs on screen.
  bool stale() const;

  // The drawn plot's numbers; null until a run has succeeded.
  const PlotData* data() const { return data_ ? &*data_ : nullptr; }
  const PlotTable& table() const { return *table_; }

  // Each returns the reason when the file cannot be written.
  std::optional<QString> save_png(const QString& path) const;
  std::optional<QString> save_svg(const QString& path) const;
  std::optional<QString> save_csv(const QString& path) const;

 signals:
  // After every run, drawn or failed.
  void plotted();

 private:
  void run(const InputVector& inputs);
  void show_outcome(const PlotPlan& plan, const SweepOutcome& outcome);
  void show_state();
  QString stale_text() const;
  void ask_and_save(const QString& filter, const QString& suffix,
                    std::optional<QString> (PlotWindow::*save)(const QString&) const);
  // Why nothing may be saved now, if so.
  std::optional<QString> unsaveable() const;
  QSize image_size() const;

  const FrontEndSetup& setup_;
  QString title_;
  PlotKind kind_;
  EngineSweep sweep_;
  std::optional<PlotData> data_;
  // The last run's message when it failed.
  QString failure_;
  // The inputs on screen as last told, and those of the latest run asked
  // of the engine.
  std::variant<InputVector, QString> latest_;
  std::optional<InputVector> requested_;
  QTimer follow_delay_;
  PlotTable* table_ = nullptr;
  PlotCanvas* canvas_ = nullptr;
  QTableView* table_view_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* current_ = nullptr;
  QPushButton* save_buttons_[3] = {};
};

// What the window shows of the current point: the values as the main
// window shows them, stresses rounded to whole psi, the deflection to the
// finer run's millionths; `current` when they are for the inputs on screen.
QString current_point_text(const PlotData& data, bool current);

}  // namespace pavresp
