#pragma once

#include "conversions.hpp"
#include "engine_sweep.hpp"
#include "trained_range.hpp"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <vector>

namespace pavresp {

enum class PlotResponse { kDeflection, kStress };
enum class PlotAxis { kGearLocation, kK, kLte, kThickness };

struct PlotKind {
  PlotResponse response;
  PlotAxis axis;
};

// The plot at a position of the plot list, whose entries are sorted:
// deflection before stress, and in each gear location, k, LTE, thickness.
PlotKind plot_kind(int position);

// One curve: a response against one input, the others held at the current
// inputs; points[i] is vectors[first + i] of its plan.
struct PlotCurve {
  QString name;
  std::size_t input;
  std::size_t response;  // 0 sigma x, 1 sigma y, 2 deflection
  std::size_t first;
  std::size_t count;
};

// The input vectors of one plot for one engine run, the current inputs
// first, and how the plot reads their responses.
struct PlotPlan {
  PlotKind kind;
  InputVector current;
  std::vector<InputVector> vectors;
  // Curves against the input of `kind`; for the gear-location map, the grid
  // of x (fastest) and y values instead, from vectors[1] on.
  std::vector<PlotCurve> curves;
  std::vector<double> map_x, map_y;
};

PlotPlan plan_plot(PlotKind kind, const InputVector& current);

// What is drawn over the plan's engine run: the responses in the plan's
// order, the trained range and the warning the main window would show.
struct PlotData {
  PlotPlan plan;
  std::vector<NetworkResponses> responses;
  TrainedRange range;  // empty when it cannot be read
  QString warning;
};

// The numbers of a plot, a row per point: the varied input (x and y for the
// map), then each curve's response. Stresses with the records' three
// decimals, deflections with the six of the finer run.
class PlotTable : public QAbstractTableModel {
 public:
  explicit PlotTable(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void set_data(const PlotData* data);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Comma-separated, a header line, then one line per row, ended by LF.
  QByteArray csv() const;

 private:
  QString text(int row, int column) const;
  const PlotData* data_ = nullptr;
  QStringList headers_;
};

}  // namespace pavresp
