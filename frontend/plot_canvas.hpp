#pragma once

#include "plot_data.hpp"

#include <QWidget>

class QPainter;

namespace pavresp {

// Draws a plot onto any painter: the window, an image or a vector file.
// The current point is marked, the trained range shaded (a dashed frame on
// the map), and a current point outside it drawn in dark red.
void draw_plot(QPainter& painter, const QRectF& area, const PlotData& data, const QString& title);

// The plot's own widget; it draws nothing until it has data, and draws it
// greyed while it is not for the inputs on screen.
class PlotCanvas : public QWidget {
 public:
  explicit PlotCanvas(QWidget* parent = nullptr);

  void set_data(const PlotData* data, const QString& title);
  void set_stale(bool stale);
  QSize sizeHint() const override { return {720, 480}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PlotData* data_ = nullptr;
  QString title_;
  bool stale_ = false;
};

}  // namespace pavresp
