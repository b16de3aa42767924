/*
 * Turns a plot choice and the current inputs into the input vectors for one engine run, and reads
 * the responses back as table cells and CSV. plan_plot puts the current inputs at index 0 and the
 * curve or map points after them, so the responses must keep that order. PlotTable holds a pointer
 * to the PlotData, not a copy, so its owner must call set_data again before that data goes away.
 * Table cells and CSV both come from text(), which keeps their numbers equal.
 */
#include "plot_data.hpp"

#include "slab_model_constants.hpp"

#include <cmath>

namespace pavresp {

namespace {

// Positions in an InputVector. text() also relies on x and y being 0 and 1: its first two map
// columns index the vector directly.
constexpr std::size_t kX = 0, kY = 1, kK = 2, kThickness = 3, kLteX = 4, kLteY = 5;

// Steps fine enough that a curve looks smooth, and few enough vectors that
// one engine run takes milliseconds.
constexpr double kKStep = 5;
constexpr double kThicknessStep = 0.125;
constexpr double kLteStep = 0.5;
constexpr double kGearStep = 1;

// Both ends are included: 0 to 1 by 0.5 gives a count of 2 and the values 0, 0.5 and 1. Each value
// is computed from its index, so rounding errors do not add up, and lround keeps a quotient such
// as 1.9999 from losing the last point.
std::vector<double> steps(double from, double to, double step) {
  std::vector<double> values;
  const int count = static_cast<int>(std::lround((to - from) / step));
  for (int i = 0; i <= count; ++i) values.push_back(from + i * step);
  return values;
}

const char* const kResponseNames[] = {"\u03c3x (psi)", "\u03c3y (psi)", "\u03b4 (in.)"};

// Appends one block of vectors, then one curve per response over it; both stresses share a block,
// since one engine answer holds both. If a block had 3 values, the LTE-x curves would start at
// vector 1 and the LTE-y curves at 4.
void add_curves(PlotPlan& plan, std::size_t input, const std::vector<double>& values,
                const QString& suffix) {
  const std::size_t first = plan.vectors.size();
  for (double value : values) {
    InputVector vector = plan.current;
    vector[input] = value;
    plan.vectors.push_back(vector);
  }
  const std::vector<std::size_t> responses = plan.kind.response == PlotResponse::kStress
                                                 ? std::vector<std::size_t>{0, 1}
                                                 : std::vector<std::size_t>{2};
  for (std::size_t response : responses) {
    plan.curves.push_back({QString::fromUtf8(kResponseNames[response]) + suffix, input, response,
                           first, values.size()});
  }
}

}  // namespace

// Position 6 is stress against LTE: 6 is not below 4, and 6 % 4 picks the third axis. The position
// must not be negative, as it indexes kAxes.
PlotKind plot_kind(int position) {
  constexpr PlotAxis kAxes[] = {PlotAxis::kGearLocation, PlotAxis::kK, PlotAxis::kLte,
                                PlotAxis::kThickness};
  return {position < 4 ? PlotResponse::kDeflection : PlotResponse::kStress, kAxes[position % 4]};
}

PlotPlan plan_plot(PlotKind kind, const InputVector& current) {
  using namespace pavement;
  PlotPlan plan{kind, current, {current}, {}, {}, {}};
  switch (kind.axis) {
    case PlotAxis::kK: add_curves(plan, kK, steps(kKMin, kKMax, kKStep), {}); break;
    case PlotAxis::kThickness:
      add_curves(plan, kThickness, steps(kThicknessMin, kThicknessMax, kThicknessStep), {});
      break;
    case PlotAxis::kLte:
      add_curves(plan, kLteX, steps(kLteMin, kLteMax, kLteStep), QStringLiteral(", LTE-x varied"));
      add_curves(plan, kLteY, steps(kLteMin, kLteMax, kLteStep), QStringLiteral(", LTE-y varied"));
      break;
    case PlotAxis::kGearLocation:
      plan.map_x = steps(kXMin, kXMax, kGearStep);
      plan.map_y = steps(kYMin, kYMax, kGearStep);
      // The vector for x index i and y index j is 1 + j * map_x.size() + i: with 10 x values, i =
      // 3 and j = 2 give vectors[24]. Swapping the loops would break that order.
      for (double y : plan.map_y) {
        for (double x : plan.map_x) {
          InputVector vector = current;
          vector[kX] = x;
          vector[kY] = y;
          plan.vectors.push_back(vector);
        }
      }
      break;
  }
  return plan;
}

void PlotTable::set_data(const PlotData* data) {
  beginResetModel();
  data_ = data;
  headers_.clear();
  if (data_ != nullptr) {
    const PlotPlan& plan = data_->plan;
    if (plan.kind.axis == PlotAxis::kGearLocation) {
      headers_ << QStringLiteral("x (in.)") << QStringLiteral("y (in.)");
      if (plan.kind.response == PlotResponse::kStress) {
        headers_ << QString::fromUtf8(kResponseNames[0]) << QString::fromUtf8(kResponseNames[1]);
      } else {
        headers_ << QString::fromUtf8(kResponseNames[2]);
      }
    } else {
      static const char* const kInputHeaders[] = {
          "", "", "k (psi/in.)", "thickness (in.)", "LTE (%)", "LTE (%)"};
      headers_ << QLatin1String(kInputHeaders[plan.curves.front().input]);
      for (const PlotCurve& curve : plan.curves) headers_ << curve.name;
    }
  }
  endResetModel();
}

int PlotTable::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || data_ == nullptr) return 0;
  const PlotPlan& plan = data_->plan;
  // The current point at vectors[0] is not part of the grid and gets no row.
  if (plan.kind.axis == PlotAxis::kGearLocation) return static_cast<int>(plan.vectors.size() - 1);
  return static_cast<int>(plan.curves.front().count);
}

int PlotTable::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QString PlotTable::text(int row, int column) const {
  const PlotPlan& plan = data_->plan;
  const auto number = [](double value, std::size_t response) {
    return QString::number(value, 'f', response == 2 ? 6 : 3);
  };
  const auto input = [](double value) { return shortest_decimal(value, QStringLiteral(".")); };
  if (plan.kind.axis == PlotAxis::kGearLocation) {
    const std::size_t at = static_cast<std::size_t>(row) + 1;
    if (column < 2) return input(plan.vectors[at][static_cast<std::size_t>(column)]);
    // For stress, columns 2 and 3 are responses 0 and 1; deflection has column 2 alone, which is
    // response 2.
    const std::size_t response =
        plan.kind.response == PlotResponse::kStress ? static_cast<std::size_t>(column - 2) : 2;
    return number(response_value(data_->responses[at], response), response);
  }
  const PlotCurve& first = plan.curves.front();
  // One input column serves both LTE inputs, because their blocks hold the same values row by row.
  if (column == 0)
    return input(plan.vectors[first.first + static_cast<std::size_t>(row)][first.input]);
  const PlotCurve& curve = plan.curves[static_cast<std::size_t>(column - 1)];
  return number(
      response_value(data_->responses[curve.first + static_cast<std::size_t>(row)], curve.response),
      curve.response);
}

QVariant PlotTable::data(const QModelIndex& index, int role) const {
  if (data_ == nullptr || !index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return text(index.row(), index.column());
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant PlotTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= headers_.size()) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return headers_[section];
}

QByteArray PlotTable::csv() const {
  QByteArray bytes;
  // Header names hold commas ("σx, LTE-x varied"): quoted.
  QStringList quoted;
  for (const QString& header : headers_) quoted << QLatin1Char('"') + header + QLatin1Char('"');
  bytes += quoted.join(QLatin1Char(',')).toUtf8() + '\n';
  // Without data there are no rows, so text() is not reached with a null data_.
  for (int row = 0; row < rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < columnCount(); ++column) cells << text(row, column);
    bytes += cells.join(QLatin1Char(',')).toUtf8() + '\n';
  }
  return bytes;
}

}  // namespace pavresp
