/*
 * Draws network responses either as curves over a varied input or as a coloured map over gear
 * locations, and shows the result in a widget. draw_plot paints the title and picks one of the two
 * forms; both build a Frame that turns plot values into pixels, then share the axes and the marker
 * for the current inputs. Response 0 belongs to the current inputs, and the curves or map cells
 * index the responses after the plan's layout. PlotCanvas keeps a pointer to the data and repaints
 * from it, in washed-out grey while it is marked stale.
 */
#include "plot_canvas.hpp"

#include "colour_scale.hpp"
#include "slab_model_constants.hpp"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pavresp {

namespace {

const QColor kSigmaXColour(0, 90, 200);
const QColor kSigmaYColour(215, 90, 0);
const QColor kDeflectionColour(0, 130, 60);
// Partly transparent, so the trained range shows through the band.
const QColor kGoverningColour(255, 215, 0, 150);
const QColor kTrainedColour(225, 240, 225);
const QColor kOutsideRed(176, 0, 0);

// Starts inside out, so the first value taken becomes both ends. A NaN fails both comparisons and
// leaves the span as it was.
struct Span {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void take(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  double width() const { return hi - lo; }
};

// Tick spacing of 1, 2 or 5 times a power of ten, about `count` ticks.
double tick_step(const Span& span, int count) {
  // The floor keeps the logarithm defined for a span of no width. For a width of 100 and 8 ticks,
  // raw is 12.5 and power 10; 10 is too small, so the step is 20.
  const double raw = std::max(span.width(), 1e-12) / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) return m * power;
  }
  // Reached when raw lies above 5 times the power: 7 gives a step of 10.
  return 10 * power;
}

QString tick_text(double value, double step) {
  // As many decimals as the step needs: 0.02 gives 2, while 20 gives none. The small addition
  // stops a logarithm that falls just short of a whole number from costing an extra digit.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  // Repeated adding of the step can leave a tiny remainder where zero is meant; it is shown as 0
  // rather than as a negative zero.
  return local_fixed(std::abs(value) < step / 2 ? 0.0 : value, decimals, QLocale());
}

// The limits themselves count as inside. The negated test makes a NaN input count as outside, and
// an empty range puts no limit on anything.
bool inside(const TrainedRange& range, const InputVector& inputs) {
  for (std::size_t i = 0; i < range.size() && i < inputs.size(); ++i) {
    if (!(inputs[i] >= range[i].min && inputs[i] <= range[i].max)) return false;
  }
  return true;
}

// Maps plot values to the frame's pixels.
struct Frame {
  // Pixels for the box, plot values for the spans. Both spans must have a width above zero,
  // because at() divides by them.
  QRectF box;
  Span x, y;
  QPointF at(double vx, double vy) const {
    return {box.left() + (vx - x.lo) / x.width() * box.width(),
            box.bottom() - (vy - y.lo) / y.width() * box.height()};
  }
};

void draw_axes(QPainter& p, const Frame& f, const QString& x_name, const QString& y_name) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(f.box);
  const QFontMetricsF metrics(p.font());
  const double x_step = tick_step(f.x, 8), y_step = tick_step(f.y, 6);
  // Starts at the first multiple of the step within the span: from 13 with a step of 20, at 20.
  // The tolerance keeps a last tick that rounding has pushed just past the end.
  for (double v = std::ceil(f.x.lo / x_step) * x_step; v <= f.x.hi + 1e-9; v += x_step) {
    const QPointF at = f.at(v, f.y.lo);
    p.drawLine(at, at + QPointF(0, 5));
    const QString text = tick_text(v, x_step);
    p.drawText(QPointF(at.x() - metrics.horizontalAdvance(text) / 2, at.y() + 6 + metrics.ascent()),
               text);
  }
  for (double v = std::ceil(f.y.lo / y_step) * y_step; v <= f.y.hi + 1e-9; v += y_step) {
    const QPointF at = f.at(f.x.lo, v);
    p.drawLine(at, at - QPointF(5, 0));
    const QString text = tick_text(v, y_step);
    p.drawText(
        QPointF(at.x() - 8 - metrics.horizontalAdvance(text), at.y() + metrics.ascent() / 2 - 1),
        text);
  }
  p.drawText(QRectF(f.box.left(), f.box.bottom() + 8 + metrics.height(), f.box.width(),
                    metrics.height() + 4),
             Qt::AlignCenter, x_name);
  // Turned a quarter to the left about a point beside the box, so the name reads upwards. The
  // rectangle's width is therefore the box's height. Name and tick labels use the 80 pixels that
  // both callers leave at the left.
  p.save();
  p.translate(f.box.left() - 62, f.box.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-f.box.height() / 2, -metrics.height(), f.box.height(), metrics.height() + 4),
             Qt::AlignCenter, y_name);
  p.restore();
}

// Outside the trained range the dot is hollow as well as red, so the difference does not rest on
// colour alone.
void draw_current_point(QPainter& p, const QPointF& at, bool outside) {
  const QColor colour = outside ? kOutsideRed : QColor(Qt::black);
  p.setPen(QPen(colour, 2));
  p.setBrush(outside ? QBrush(Qt::white) : QBrush(colour));
  p.drawEllipse(at, 5, 5);
}

struct LegendEntry {
  QString name;
  QPen pen;
};

void draw_legend(QPainter& p, const QRectF& box, const std::vector<LegendEntry>& entries) {
  const QFontMetricsF metrics(p.font());
  double width = 0;
  for (const LegendEntry& e : entries) width = std::max(width, metrics.horizontalAdvance(e.name));
  const double line = metrics.height() + 2;
  // Ends 6 pixels inside the box's right edge. The 44 pixels beyond the widest name hold the
  // 26-pixel line sample, starting at 6, and the name, starting at 38, with 6 to spare.
  QRectF frame(box.right() - width - 50, box.top() + 6, width + 44, line * entries.size() + 8);
  p.setPen(QPen(Qt::gray, 1));
  p.setBrush(QColor(255, 255, 255, 230));
  p.drawRect(frame);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double y = frame.top() + 4 + line * (i + 0.5);
    p.setPen(entries[i].pen);
    p.drawLine(QPointF(frame.left() + 6, y), QPointF(frame.left() + 32, y));
    p.setPen(Qt::black);
    p.drawText(QPointF(frame.left() + 38, y + metrics.ascent() / 2 - 1), entries[i].name);
  }
}

// Inputs 4 and 5 have the same name because their curves can share one axis. The index must be
// below 6.
QString input_axis_name(std::size_t input) {
  static const char* const kNames[] = {
      "x-distance (in.)",     "y-distance (in.)", "k, modulus of subgrade reaction (psi/in.)",
      "slab thickness (in.)", "LTE (%)",          "LTE (%)"};
  return QString::fromUtf8(kNames[input]);
}

// Needs at least one curve, at least one point in each, and a response for the current inputs at
// the front.
void draw_curves(QPainter& p, const QRectF& area, const PlotData& data) {
  const PlotPlan& plan = data.plan;
  const bool stress = plan.kind.response == PlotResponse::kStress;
  const NetworkResponses& now = data.responses.front();
  Span xs, ys;
  for (const PlotCurve& c : plan.curves) {
    // The first and last points stand for the whole curve, so the varied input must run in order
    // along it. The current value is taken too, so that its marker falls within the frame.
    xs.take(plan.vectors[c.first][c.input]);
    xs.take(plan.vectors[c.first + c.count - 1][c.input]);
    xs.take(plan.current[c.input]);
    for (std::size_t i = 0; i < c.count; ++i)
      ys.take(response_value(data.responses[c.first + i], c.response));
    ys.take(response_value(now, c.response));
  }
  // The margin is 8% of the height. The second term serves flat curves: at a constant 200 it gives
  // about 0.2, so the axis runs from 199.8 to 200.2 and the frame never divides by zero.
  const double pad = std::max(ys.width() * 0.08, std::abs(ys.hi) * 1e-3 + 1e-9);
  ys.lo -= pad;
  ys.hi += pad;
  Frame f{area.adjusted(80, 10, -20, -58), xs, ys};

  // The trained range of the varied input.
  const std::size_t input = plan.curves.front().input;
  if (input < data.range.size()) {
    // The range is cut to the visible span: 10 to 50 on an axis from 20 to 80 shades 20 to 50.
    // Without overlap hi is not above lo and nothing is shaded.
    const double lo = std::max(data.range[input].min, xs.lo),
                 hi = std::min(data.range[input].max, xs.hi);
    if (hi > lo) {
      p.fillRect(QRectF(f.at(lo, ys.hi), f.at(hi, ys.lo)), kTrainedColour);
    }
  }
  p.save();
  // Keeps the broad strokes from spilling over the frame.
  p.setClipRect(f.box);
  p.setRenderHint(QPainter::Antialiasing);
  // Each pair of stress curves under one varied input: the larger of the
  // two, the one that governs the design, drawn as a broad band beneath.
  std::vector<LegendEntry> legend;
  if (stress) {
    // Relies on the two stress curves of one input standing next to each other with the same
    // points. Each response holds both stresses, so the first curve's indices suffice for the
    // pair.
    for (std::size_t c = 0; c + 1 < plan.curves.size(); c += 2) {
      const PlotCurve& a = plan.curves[c];
      QPainterPath path;
      for (std::size_t i = 0; i < a.count; ++i) {
        const NetworkResponses& r = data.responses[a.first + i];
        // The larger stress is taken at the sampled points; where the curves cross between two
        // samples, the band runs straight from one to the other.
        const QPointF at = f.at(plan.vectors[a.first + i][a.input], std::max(r.sigma_x, r.sigma_y));
        i == 0 ? path.moveTo(at) : path.lineTo(at);
      }
      p.strokePath(path, QPen(kGoverningColour, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    legend.push_back({QStringLiteral("governing (the larger \u03c3)"), QPen(kGoverningColour, 9)});
  }
  for (const PlotCurve& c : plan.curves) {
    QPainterPath path;
    for (std::size_t i = 0; i < c.count; ++i) {
      const QPointF at = f.at(plan.vectors[c.first + i][c.input],
                              response_value(data.responses[c.first + i], c.response));
      i == 0 ? path.moveTo(at) : path.lineTo(at);
    }
    const QColor colour = c.response == 0   ? kSigmaXColour
                          : c.response == 1 ? kSigmaYColour
                                            : kDeflectionColour;
    // Dashes tell input 5 from input 4, whose curves have the same colours on the same axis.
    const bool second_input = c.input == 5;
    QPen pen(colour, 2, second_input ? Qt::DashLine : Qt::SolidLine);
    p.strokePath(path, pen);
    legend.push_back({c.name, pen});
  }
  // Lifts the clip, so a marker at the frame's edge is drawn whole. It also drops the
  // antialiasing, which is why that is set again.
  p.restore();
  p.setRenderHint(QPainter::Antialiasing);
  // Tests all the inputs, not just the varied one, so a red marker may well stand within the green
  // band.
  const bool outside = !inside(data.range, plan.current);
  for (const PlotCurve& c : plan.curves) {
    draw_current_point(p, f.at(plan.current[c.input], response_value(now, c.response)), outside);
  }
  legend.push_back(
      {outside ? QStringLiteral("current inputs (outside the trained range)")
               : QStringLiteral("current inputs"),
       QPen(outside ? kOutsideRed : QColor(Qt::black), 6, Qt::SolidLine, Qt::RoundCap)});
  if (input < data.range.size())
    legend.push_back({QStringLiteral("trained range"), QPen(kTrainedColour.darker(115), 9)});
  p.setRenderHint(QPainter::Antialiasing, false);
  // The axes come after the fills and curves, so that the frame line stays visible.
  draw_axes(
      p, f, input_axis_name(input),
      stress ? QStringLiteral("maximum stress (psi)") : QStringLiteral("maximum deflection (in.)"));
  draw_legend(p, f.box, legend);
}

void draw_map(QPainter& p, const QRectF& area, const PlotData& data) {
  const PlotPlan& plan = data.plan;
  const bool stress = plan.kind.response == PlotResponse::kStress;
  const auto governing = [stress](const NetworkResponses& r) {
    return stress ? std::max(r.sigma_x, r.sigma_y) : r.deflection;
  };
  Span xs, ys, values;
  // The map's positions are cell centres and each cell is one inch wide, hence the half inch at
  // both ends: centres from 0 to 30 span -0.5 to 30.5. The positions must be in ascending order,
  // one inch apart, for the cells to meet.
  xs.take(plan.map_x.front() - 0.5);
  xs.take(plan.map_x.back() + 0.5);
  ys.take(plan.map_y.front() - 0.5);
  ys.take(plan.map_y.back() + 0.5);
  // The current gear may stand off the grid; the frame then widens to include it and the added
  // part stays white.
  xs.take(plan.current[0]);
  ys.take(plan.current[1]);
  // Starts at 1 because response 0 is the current gear, which has no cell and must not stretch the
  // colour scale.
  for (std::size_t i = 1; i < data.responses.size(); ++i) values.take(governing(data.responses[i]));
  // Equal scales in x and y, the colour bar at the right.
  QRectF room = area.adjusted(80, 10, -150, -58);
  // The tighter direction sets the scale: 600 by 400 pixels for 30 by 40 in. gives 10 pixels per
  // inch and a box of 300 by 400.
  const double scale = std::min(room.width() / xs.width(), room.height() / ys.width());
  Frame f{QRectF(room.left(), room.top(), xs.width() * scale, ys.width() * scale), xs, ys};
  const std::size_t nx = plan.map_x.size();
  for (std::size_t j = 0; j < plan.map_y.size(); ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      // Rows of constant y with x running fastest, after the current gear's entry. With nx = 31, i
      // = 2 and j = 1 read response 34.
      const NetworkResponses& r = data.responses[1 + j * nx + i];
      const QRectF cell(f.at(plan.map_x[i] - 0.5, plan.map_y[j] + 0.5),
                        f.at(plan.map_x[i] + 0.5, plan.map_y[j] - 0.5));
      // Scaled to 0 at the lowest value and 1 at the highest. On a map of equal values the floor
      // avoids dividing zero by zero, and each cell gets the colour for 0.
      p.fillRect(cell, colour_scale((governing(r) - values.lo) / std::max(values.width(), 1e-12)));
      if (stress && r.sigma_x > r.sigma_y)
        p.fillRect(cell, QBrush(QColor(0, 0, 0, 90), Qt::BDiagPattern));
    }
  }
  if (data.range.size() >= 2) {
    p.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(f.at(data.range[0].min, data.range[1].max),
                      f.at(data.range[0].max, data.range[1].min)));
  }
  const bool outside = !inside(data.range, plan.current);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF now = f.at(plan.current[0], plan.current[1]);
  // A white cross beneath the dot makes it stand out against dark cells.
  p.setPen(QPen(Qt::white, 4));
  p.drawLine(now - QPointF(9, 0), now + QPointF(9, 0));
  p.drawLine(now - QPointF(0, 9), now + QPointF(0, 9));
  draw_current_point(p, now, outside);
  p.setRenderHint(QPainter::Antialiasing, false);
  draw_axes(p, f, QStringLiteral("x-distance to the joint normal to x (in.)"),
            QStringLiteral("y-distance to the joint normal to y (in.)"));

  // Colour bar with its range, and what the hatching and frame mean.
  const QFontMetricsF metrics(p.font());
  const QRectF bar(f.box.right() + 24, f.box.top(), 18, std::min(f.box.height(), 240.0));
  // One pixel row at a time from the bottom up, with the same scale as the cells: in a bar of 240
  // pixels, row 120 has the colour for 0.5.
  for (int k = 0; k < static_cast<int>(bar.height()); ++k) {
    p.fillRect(QRectF(bar.left(), bar.bottom() - k - 1, bar.width(), 1),
               colour_scale(k / bar.height()));
  }
  p.setPen(Qt::black);
  p.drawRect(bar);
  // Stresses in psi are shown whole, while deflections are small fractions of an inch and need
  // four decimals.
  const auto value_text = [stress](double v) { return local_fixed(v, stress ? 0 : 4, QLocale()); };
  p.drawText(QPointF(bar.right() + 4, bar.top() + metrics.ascent()), value_text(values.hi));
  p.drawText(QPointF(bar.right() + 4, bar.bottom()), value_text(values.lo));
  QStringList notes;
  notes << (stress ? QStringLiteral("governing stress (psi)") : QStringLiteral("deflection (in.)"));
  if (stress)
    notes << QStringLiteral("hatched: \u03c3x governs") << QStringLiteral("plain: \u03c3y governs");
  notes << QStringLiteral("dashed: trained range");
  notes << (outside ? QStringLiteral("dot: current gear (outside the trained range)")
                    : QStringLiteral("dot: current gear"));
  p.drawText(QRectF(bar.left(), bar.bottom() + 8, area.right() - bar.left() - 4,
                    area.bottom() - bar.bottom()),
             Qt::TextWordWrap, notes.join(QLatin1Char('\n')));
}

}  // namespace

// Needs at least one response, since both forms read the plan's results without checking. The
// painter's state is restored at the end, so the caller's font and pen survive.
void draw_plot(QPainter& painter, const QRectF& area, const PlotData& data, const QString& title) {
  painter.save();
  painter.fillRect(area, Qt::white);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  painter.setFont(font);
  QFont title_font = font;
  title_font.setPixelSize(15);
  title_font.setBold(true);
  painter.setFont(title_font);
  painter.setPen(Qt::black);
  const QRectF title_box(area.left(), area.top() + 4, area.width(), 22);
  painter.drawText(title_box, Qt::AlignCenter, title);
  painter.setFont(font);
  const QRectF body = area.adjusted(0, 30, 0, 0);
  if (data.plan.kind.axis == PlotAxis::kGearLocation) {
    draw_map(painter, body, data);
  } else {
    draw_curves(painter, body, data);
  }
  painter.restore();
}

PlotCanvas::PlotCanvas(QWidget* parent) : QWidget(parent) {
  setMinimumSize(480, 320);
  setFocusPolicy(Qt::NoFocus);
}

// Keeps the pointer, not a copy: the data must outlive its use here, and a change made in place
// needs another call to be repainted. Null clears the canvas. The stale mark is left as it was.
void PlotCanvas::set_data(const PlotData* data, const QString& title) {
  data_ = data;
  title_ = title;
  update();
}

void PlotCanvas::set_stale(bool stale) {
  if (stale == stale_) return;
  stale_ = stale;
  update();
}

void PlotCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // This check protects the drawing functions, which take the first response unasked.
  if (data_ == nullptr || data_->responses.empty()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  if (!stale_) {
    draw_plot(painter, rect(), *data_, title_);
    return;
  }
  // No colour left and washed out, so that no curve passes for current.
  const qreal ratio = devicePixelRatioF();
  // Sized in device pixels to stay sharp on dense screens: 600 by 400 at a ratio of 2 becomes 1200
  // by 800. With the ratio set on the image, drawing still uses widget coordinates.
  QImage image(size() * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  {
    // The inner scope ends this painter before the image is converted below.
    QPainter offscreen(&image);
    draw_plot(offscreen, QRectF(QPointF(0, 0), QSizeF(size())), *data_, title_);
  }
  painter.drawImage(rect(), image.convertToFormat(QImage::Format_Grayscale8));
  // A veil of white at 120 of 255 lightens the grey picture: black rises to about 120, and white
  // stays white.
  painter.fillRect(rect(), QColor(255, 255, 255, 120));
}

}  // namespace pavresp
