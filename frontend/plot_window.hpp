#pragma once

#include "engine_sweep.hpp"
#include "plot_data.hpp"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QTableView;

namespace pavresp {

class PlotCanvas;

// One entry of the plot list: its response against its input through the
// inputs on screen, from one engine run, as a plot and as a table, with
// the plot saved as PNG or SVG and the numbers as CSV.
class PlotWindow : public QWidget {
  Q_OBJECT

 public:
  PlotWindow(int position, const QString& title, const FrontEndSetup& setup,
             QWidget* parent = nullptr);

  // Plots through these inputs: the list texts, or the message naming the
  // one that is not a number.
  void plot(const std::variant<InputVector, QString>& inputs);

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
  void show_outcome(const PlotPlan& plan, const SweepOutcome& outcome);
  void ask_and_save(const QString& filter, const QString& suffix,
                    std::optional<QString> (PlotWindow::*save)(const QString&) const);
  QSize image_size() const;

  const FrontEndSetup& setup_;
  QString title_;
  PlotKind kind_;
  EngineSweep sweep_;
  std::optional<PlotData> data_;
  PlotTable* table_ = nullptr;
  PlotCanvas* canvas_ = nullptr;
  QTableView* table_view_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* current_ = nullptr;
  QPushButton* save_buttons_[3] = {};
};

// What the window shows of the current point: the values as the main
// window shows them, stresses rounded to whole psi, the deflection to the
// finer run's millionths.
QString current_point_text(const PlotData& data);

}  // namespace pavresp
