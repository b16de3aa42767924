/*
 * Paints a scale drawing of the landing gear and wraps it in a window with a text summary and a
 * Close button. Both the picture and the summary take their numbers from the slab model's
 * constants, so they change together when a constant does. The window builds the drawing and a
 * label holding the same summary the drawing offers to screen readers. Each repaint works out the
 * scale afresh from the widget's size and then draws back to front: joints, tires, measuring
 * edges, centre lines, dimensions and notes.
 */
#include "gear_window.hpp"

#include "slab_model_constants.hpp"

#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace pavresp {

namespace {

using namespace pavement;

QString inches(double value) { return QString::number(value, 'g', 6) + QStringLiteral(" in."); }

// A dimension line between two points with arrow heads and its text.
void dimension(QPainter& p, QPointF a, QPointF b, const QString& text) {
  // The saved state gives callers back their own pen and brush.
  p.save();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::black);
  p.drawLine(a, b);
  // Unit vector from a to b, in pixels. The two points must differ, or this divides by zero.
  const QPointF d = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
  const QPointF n(-d.y(), d.x());
  // At both ends dir points inwards along the line, so the tip touches the measured point and the
  // base lies 8 pixels inside, 7 pixels wide.
  for (const auto& [tip, dir] : {std::pair{a, d}, std::pair{b, -d}}) {
    QPolygonF head;
    head << tip << tip + dir * 8 + n * 3.5 << tip + dir * 8 - n * 3.5;
    p.drawPolygon(head);
  }
  const QPointF mid = (a + b) / 2;
  const QFontMetricsF metrics(p.font());
  const double width = metrics.horizontalAdvance(text);
  // A mostly horizontal line gets its text centred above it, a mostly vertical one to its right.
  const QPointF at = std::abs(d.x()) > std::abs(d.y())
                         ? QPointF(mid.x() - width / 2, mid.y() - 4)
                         : QPointF(mid.x() + 6, mid.y() + metrics.ascent() / 2);
  p.drawText(at, text);
  p.restore();
}

}  // namespace

// The nine values fill %1 to %9 by position, so a change to the sentence must keep the numbering
// and the argument order in step.
QString gear_summary() {
  return QStringLiteral(
             "Three axles %1 apart along x, the direction of travel; two wheels per axle %2 apart "
             "along y "
             "(centre to centre). Each tire is a %3 by %4 rectangle (%5 square in.) carrying %6 lb "
             "at a "
             "uniform contact pressure of %7 psi. The whole gear is %8 by %9 overall. The "
             "x-distance is measured "
             "from the joint normal to x to the tire edges of the axle nearest to it, the "
             "y-distance from "
             "the joint normal to y to the tire edges of the wheels nearest to it.")
      .arg(inches(kTandemSpacing), inches(kDualSpacing), inches(kTireLengthX), inches(kTireWidthY),
           QString::number(kTireArea, 'f', 1), QString::number(kWheelLoad, 'f', 0),
           QString::number(kTirePressure, 'f', 1), inches(kGearLengthX), inches(kGearWidthY));
}

GearDrawing::GearDrawing(QWidget* parent) : QWidget(parent) {
  // The minimum also keeps the scale in paintEvent positive: 640 - 330 leaves 310 pixels across
  // and 440 - 220 leaves 220 down.
  setMinimumSize(640, 440);
  setAccessibleName(QStringLiteral("Gear drawing"));
  // Painted text is invisible to a screen reader, so the same facts are given here in words.
  setAccessibleDescription(gear_summary());
}

void GearDrawing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  p.setFont(font);
  // Inches to pixels, the gear centred with room for the joints and the
  // dimensions around it; y upwards as in the slab model.
  const double scale = std::min((width() - 330.0) / kGearLengthX, (height() - 220.0) / kGearWidthY);
  const QPointF origin(150, height() - 110);  // the gear's outer tire edges nearest the joints
  // From inches in the gear's axes to pixels. Widget y grows downwards, hence the minus sign.
  const auto at = [&](double x, double y) {
    return QPointF(origin.x() + x * scale, origin.y() - y * scale);
  };

  // The two joints the distances are measured from, a distance away.
  constexpr double kShownGap = 20;  // in., only for the drawing
  // The joint normal to x is the upright line, since x is measured across it. Both lines run 10
  // in. past their crossing.
  p.setPen(QPen(QColor(90, 90, 90), 3, Qt::DashLine));
  p.drawLine(at(-kShownGap, -kShownGap - 10), at(-kShownGap, kGearWidthY + 20));
  p.drawLine(at(-kShownGap - 10, -kShownGap), at(kGearLengthX + 20, -kShownGap));
  p.setPen(Qt::black);
  p.drawText(at(-kShownGap, kGearWidthY + 24) - QPointF(40, 0),
             QStringLiteral("joint normal to x"));
  p.drawText(at(kGearLengthX + 22, -kShownGap) + QPointF(0, 4),
             QStringLiteral("joint normal to y"));
  dimension(p, at(-kShownGap, kGearWidthY / 2), at(0, kGearWidthY / 2), QStringLiteral("x"));
  dimension(p, at(kGearLengthX / 2, -kShownGap), at(kGearLengthX / 2, 0), QStringLiteral("y"));

  // The tires, with the edges x and y are measured to drawn heavier.
  for (int axle = 0; axle < kAxleCount; ++axle) {
    for (int wheel = 0; wheel < kWheelsPerAxle; ++wheel) {
      const double x0 = axle * kTandemSpacing, y0 = wheel * kDualSpacing;
      // The corners are top left and bottom right on screen. The top one has the larger y in
      // inches, which keeps the rectangle's height positive.
      const QRectF tire(at(x0, y0 + kTireWidthY), at(x0 + kTireLengthX, y0));
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(70, 70, 70));
      p.drawRect(tire);
      p.setPen(Qt::white);
      p.drawText(tire, Qt::AlignCenter,
                 QString::number(kWheelLoad, 'f', 0) + QStringLiteral("\nlb"));
    }
  }
  // Drawn after the tires, so that their fill does not cover the red edges.
  p.setPen(QPen(QColor(176, 0, 0), 3));
  p.drawLine(at(0, 0), at(0, kGearWidthY));
  p.drawLine(at(0, 0), at(kGearLengthX, 0));

  // Axle lines and the gear's centre.
  p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
  for (int axle = 0; axle < kAxleCount; ++axle) {
    const double cx = axle * kTandemSpacing + kTireLengthX / 2;
    p.drawLine(at(cx, -4), at(cx, kGearWidthY + 4));
  }
  for (int wheel = 0; wheel < kWheelsPerAxle; ++wheel) {
    const double cy = wheel * kDualSpacing + kTireWidthY / 2;
    p.drawLine(at(-4, cy), at(kGearLengthX + 4, cy));
  }

  // Dimensions above and to the right.
  const double top = kGearWidthY + 8, right = kGearLengthX + 8;
  // One dimension for each gap between neighbouring axles: three axles give two.
  for (int axle = 0; axle + 1 < kAxleCount; ++axle) {
    const double cx = axle * kTandemSpacing + kTireLengthX / 2;
    dimension(p, at(cx, top), at(cx + kTandemSpacing, top), inches(kTandemSpacing));
  }
  // Set 9 in. further out than the axle spacings, so the two rows of dimensions do not run into
  // each other.
  dimension(p, at(0, top + 9), at(kGearLengthX, top + 9), inches(kGearLengthX));
  dimension(p, at(right, kTireWidthY / 2), at(right, kTireWidthY / 2 + kDualSpacing),
            inches(kDualSpacing));
  dimension(p, at(right + 14, 0), at(right + 14, kGearWidthY), inches(kGearWidthY));
  dimension(p, at(0, -6), at(kTireLengthX, -6), inches(kTireLengthX));
  // The tire width's text goes below its short dimension line.
  dimension(p, at(kGearLengthX + 3, 0), at(kGearLengthX + 3, kTireWidthY), QString());
  p.drawText(at(kGearLengthX + 4, -3), inches(kTireWidthY));

  // Direction of travel, along x.
  p.setPen(QPen(QColor(0, 90, 200), 2));
  p.setBrush(QColor(0, 90, 200));
  // The shaft is placed in gear inches and scales with the window, while the arrow head below is a
  // fixed 10 pixels long.
  const QPointF from = at(kGearLengthX * 0.25, kGearWidthY + 30),
                to = at(kGearLengthX * 0.6, kGearWidthY + 30);
  p.drawLine(from, to);
  QPolygonF head;
  head << to << to + QPointF(-10, -5) << to + QPointF(-10, 5);
  p.drawPolygon(head);
  p.drawText(to + QPointF(14, 4), QStringLiteral("direction of travel (x)"));

  p.setPen(Qt::black);
  p.drawText(QRectF(10, 8, width() - 20, 40), Qt::AlignLeft | Qt::TextWordWrap,
             QStringLiteral("Load per tire %1 lb, contact pressure %2 psi over %3 square in.; "
                            "red: the tire edges x and y are measured to.")
                 .arg(QString::number(kWheelLoad, 'f', 0), QString::number(kTirePressure, 'f', 1),
                      QString::number(kTireArea, 'f', 1)));
}

// Qt::Window makes this a window of its own even with a parent, which still owns it.
GearWindow::GearWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("GearWindow"));
  const QString title = QStringLiteral("Boeing B-777 Main Gear Configuration");
  setWindowTitle(title);
  setAccessibleName(title);
  auto* drawing = new GearDrawing(this);
  auto* summary = new QLabel(gear_summary(), this);
  summary->setWordWrap(true);
  // Plain text keeps Qt from guessing whether the summary is markup.
  summary->setTextFormat(Qt::PlainText);
  summary->setAccessibleName(QStringLiteral("Gear dimensions"));
  summary->setAccessibleDescription(gear_summary());
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  // Outside a dialog a push button does not answer to Enter unless this is set.
  close->setAutoDefault(true);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          &QWidget::close);
  auto* layout = new QVBoxLayout(this);
  // The stretch factor gives the drawing the spare height when the window grows.
  layout->addWidget(drawing, 1);
  layout->addWidget(summary);
  layout->addWidget(close, 0, Qt::AlignRight);
  close->setFocus();
}

}  // namespace pavresp
