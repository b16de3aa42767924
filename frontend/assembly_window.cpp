/*
 * Draws a plan of four slabs about the origin, with mesh, stresses, tires and maxima, and compares
 * a slab model's responses with a network's for the same inputs. New inputs clear whatever was
 * derived from the old ones and start a short delay, after which a background run fetches the
 * mesh. A solve starts the slab model and the network side by side; their callbacks store the
 * results, and the comparison is filled once both are there. The canvas reads the window's view
 * through a reference, so a change to the view shows after the canvas is told to update.
 */
#include "assembly_window.hpp"

#include "colour_scale.hpp"
#include "exchange_files.hpp"
#include "slab_model_constants.hpp"
#include "spoken_label.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pavresp {

namespace {

using namespace pavement;

// Shared by the canvas figures and the warning label, so both show the same red.
const QColor kOutsideRed(176, 0, 0);
// The inputs settle before the mesh is asked for: one run, not one per key.
constexpr int kMeshDelayMs = 150;

// Fixed decimals in the default locale without group separators: 1234.5 at one decimal has no mark
// after the 1.
QString number(double value, int decimals) { return local_fixed(value, decimals, QLocale()); }

}  // namespace

// Holds a reference to the view, not a copy: the view must stay alive as long as the canvas can be
// painted.
AssemblyCanvas::AssemblyCanvas(const AssemblyView& view, QWidget* parent)
    : QWidget(parent), view_(view) {
  setMinimumSize(520, 520);
  setAccessibleName(QStringLiteral("Four slab assembly drawing"));
}

// Paints in layers, later ones covering earlier: stresses, mesh, outlines, figures, tires, then
// the maxima. What the view does not hold is left out.
void AssemblyCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  p.setFont(font);
  // Leaves a margin of 30 pixels at the left and top. At the minimum size of 520 the side is 460
  // and the centre lies at 260.
  const double side = std::min(width(), height()) - 60.0;
  const double scale = side / (2 * kSlabSize);
  const QPointF centre(30 + side / 2, 30 + side / 2);
  // Maps slab coordinates to pixels. The origin is where the joints cross, and y is subtracted
  // because it grows upwards in the model but downwards on the widget.
  const auto at = [&](double x, double y) {
    return QPointF(centre.x() + x * scale, centre.y() - y * scale);
  };
  const QRectF all(at(-kSlabSize, kSlabSize), at(kSlabSize, -kSlabSize));

  // Bottom-surface stress, the larger of the two directions, per element.
  if (view_.solution) {
    const SlabSolution& s = *view_.solution;
    // Starting both at 0 keeps zero stress inside the range: values from 20 to 80 are coloured
    // over 0 to 80, so 20 falls at 0.25, not at the blue end.
    double lo = 0, hi = 0;
    for (const SlabNodes& slab : s.slabs) {
      for (std::size_t q = 0; q < slab.sigma_x.size(); ++q) {
        const double v = std::max(slab.sigma_x[q], slab.sigma_y[q]);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    for (const SlabNodes& slab : s.slabs) {
      const std::size_t nx = slab.xs.size();
      // Node values lie row by row with x running fastest: with nx = 5, node (2, 3) is at 3 * 5 +
      // 2 = 17.
      const auto value = [&](std::size_t i, std::size_t j) {
        return std::max(slab.sigma_x[j * nx + i], slab.sigma_y[j * nx + i]);
      };
      // There is one cell fewer than nodes each way. Adding 1 on the left avoids size() - 1, which
      // would wrap to a huge unsigned number for an empty slab.
      for (std::size_t j = 0; j + 1 < slab.ys.size(); ++j) {
        for (std::size_t i = 0; i + 1 < nx; ++i) {
          // A cell gets one flat colour, from the mean of its four corners, so a peak at a single
          // node looks weaker here than in the maxima below.
          const double mean =
              (value(i, j) + value(i + 1, j) + value(i, j + 1) + value(i + 1, j + 1)) / 4;
          // The 1e-9 floor prevents 0 / 0 in a field without stress, which then takes the lowest
          // colour.
          p.fillRect(
              QRectF(at(slab.xs[i], slab.ys[j + 1]), at(slab.xs[i + 1], slab.ys[j])).normalized(),
              colour_scale((mean - lo) / std::max(hi - lo, 1e-9)));
        }
      }
    }
  } else {
    p.fillRect(all, QColor(236, 236, 236));
  }

  // The mesh, then the slabs' outlines and the two joints.
  if (view_.mesh) {
    // A pen of width 0 is one pixel wide at any scale, and the low alpha lets the stress colours
    // show through a dense mesh.
    p.setPen(QPen(QColor(0, 0, 0, 70), 0));
    for (double x : view_.mesh->xs) p.drawLine(at(x, -kSlabSize), at(x, kSlabSize));
    for (double y : view_.mesh->ys) p.drawLine(at(-kSlabSize, y), at(kSlabSize, y));
  }
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(all);
  p.setPen(QPen(QColor(40, 40, 40), 4));
  p.drawLine(at(0, -kSlabSize), at(0, kSlabSize));
  p.drawLine(at(-kSlabSize, 0), at(kSlabSize, 0));
  p.setPen(Qt::black);
  p.drawText(all.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("300 in. slabs"));

  // Returning here loses no maxima, since follow() drops the solution whenever it drops the
  // inputs.
  if (!view_.inputs) return;
  const InputVector& in = *view_.inputs;
  const QColor text_colour = view_.outside_trained_range ? kOutsideRed : QColor(Qt::black);
  // LTEs written on their joints.
  p.setPen(text_colour);
  // The rotation must not reach the later drawing, hence save and restore. In the turned frame x
  // points up the widget, so the text starts 40 pixels below the chosen point and 6 pixels left of
  // the joint.
  p.save();
  p.translate(at(0, -kSlabSize * 0.55));
  p.rotate(-90);
  p.drawText(QPointF(-40, -6),
             QStringLiteral("LTE-x = %1 %").arg(shortest_decimal(in[4], QLocale().decimalPoint())));
  p.restore();
  p.drawText(at(-kSlabSize * 0.8, 0) + QPointF(0, -6),
             QStringLiteral("LTE-y = %1 %").arg(shortest_decimal(in[5], QLocale().decimalPoint())));

  // The tires at the inputs.
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(QColor(30, 30, 30));
  for (int axle = 0; axle < kAxleCount; ++axle) {
    for (int wheel = 0; wheel < kWheelsPerAxle; ++wheel) {
      // Inputs 0 and 1 place the lower left corner of the first tire; the other tires are offset
      // from it by the axle and wheel spacings.
      const double x0 = in[0] + axle * kTandemSpacing, y0 = in[1] + wheel * kDualSpacing;
      p.drawRect(QRectF(at(x0, y0 + kTireWidthY), at(x0 + kTireLengthX, y0)));
    }
  }
  // The two distances, from the joints to the outer tire edges.
  p.setPen(QPen(text_colour, 1));
  // The lines run through the middle of the gear, and each stops at the near tire edge, which is
  // the input itself.
  const double mid_y = in[1] + kGearWidthY / 2, mid_x = in[0] + kGearLengthX / 2;
  p.drawLine(at(0, mid_y), at(in[0], mid_y));
  p.drawLine(at(mid_x, 0), at(mid_x, in[1]));
  // For a negative input the label stays at the joint: x = -12 puts it at 0, where it does not run
  // back over the tires.
  p.drawText(at(std::max(in[0], 0.0), mid_y) + QPointF(4, -4),
             QStringLiteral("x = %1 in.").arg(shortest_decimal(in[0], QLocale().decimalPoint())));
  p.drawText(at(mid_x, std::max(in[1], 0.0)) + QPointF(4, 14),
             QStringLiteral("y = %1 in.").arg(shortest_decimal(in[1], QLocale().decimalPoint())));

  // Where the slab model's maxima lie, with a key in the corner: the
  // maxima often share a node.
  if (view_.solution) {
    // Names, colours and radii share the index of the solution's maxima, so the order of these
    // arrays must follow that one.
    const char* const names[] = {"\u03c3x max. %1 psi", "\u03c3y max. %1 psi",
                                 "\u03b4 max. %1 in."};
    const QColor colours[] = {QColor(0, 200, 255), QColor(255, 0, 255), QColor(0, 230, 0)};
    // Falling radii leave a ring of each earlier dot visible when the next one is drawn on the
    // same node.
    const double radius[] = {9, 6, 3};
    p.setRenderHint(QPainter::Antialiasing);
    // The key's rows are 15 pixels apart. The last dot ends 45 pixels below the top of the box,
    // which is 50 high.
    const QPointF key = all.bottomLeft() + QPointF(14, -52);
    p.fillRect(QRectF(key - QPointF(8, 10), QSizeF(170, 50)), QColor(255, 255, 255, 220));
    for (int r = 0; r < 3; ++r) {
      const SlabMaximum& m = view_.solution->maxima[r];
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(colours[r]);
      p.drawEllipse(at(m.x, m.y), radius[r], radius[r]);
      const QPointF row = key + QPointF(0, 15 * r);
      p.drawEllipse(row, 5, 5);
      p.setPen(Qt::black);
      p.drawText(row + QPointF(10, 4),
                 QString::fromUtf8(names[r]).arg(number(m.value, r == 2 ? 5 : 1)));
    }
  }
}

// The setup is kept by reference and read again on later input changes, so it must outlive the
// window.
AssemblyWindow::AssemblyWindow(const FrontEndSetup& setup, QWidget* parent)
    : QWidget(parent, Qt::Window),
      setup_(setup),
      mesh_run_(setup),
      solve_run_(setup),
      network_(setup) {
  setObjectName(QStringLiteral("AssemblyWindow"));
  const QString title = QStringLiteral("FEPLATE Four Slab Assembly with FE Mesh");
  setWindowTitle(title);
  setAccessibleName(title);
  resize(1080, 700);

  canvas_ = new AssemblyCanvas(view_, this);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("AssemblyStatus"));
  status_->setWordWrap(true);
  status_->setAccessibleName(QStringLiteral("Slab model status"));
  warning_ = new QLabel(this);
  warning_->setWordWrap(true);
  warning_->setAccessibleName(QStringLiteral("Trained range warning"));
  QPalette red = warning_->palette();
  red.setColor(QPalette::WindowText, kOutsideRed);
  warning_->setPalette(red);
  warning_->hide();

  solve_button_ = new QPushButton(QStringLiteral("Solve with the slab model"), this);
  solve_button_->setAutoDefault(true);
  solve_button_->setAccessibleName(solve_button_->text());
  cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_button_->setAutoDefault(true);
  cancel_button_->setAccessibleName(QStringLiteral("Cancel the slab model"));
  cancel_button_->setEnabled(false);
  progress_ = new QProgressBar(this);
  progress_->setAccessibleName(QStringLiteral("Slab model progress"));
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);

  comparison_ = new QTableWidget(3, 4, this);
  comparison_->setObjectName(QStringLiteral("Comparison"));
  comparison_->setAccessibleName(QStringLiteral("Slab model and network"));
  comparison_->setHorizontalHeaderLabels({QStringLiteral("response"), QStringLiteral("slab model"),
                                          QStringLiteral("network"), QStringLiteral("difference")});
  comparison_->verticalHeader()->hide();
  comparison_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  comparison_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Tab then leaves the table for the next control instead of stepping through its cells.
  comparison_->setTabKeyNavigation(false);
  const char* const rows[] = {"\u03c3x max. (psi)", "\u03c3y max. (psi)", "\u03b4 max. (in.)"};
  for (int r = 0; r < 3; ++r)
    comparison_->setItem(r, 0, new QTableWidgetItem(QString::fromUtf8(rows[r])));
  comparison_->setMinimumHeight(130);

  auto* legend = new QLabel(
      QStringLiteral(
          "Grey lines: the slab model's mesh for this case. After a solve the slabs are coloured "
          "by "
          "the larger bottom-surface stress (blue low, red high) and the dots mark the maxima. The "
          "difference is the network's value against the slab model's, in per cent."),
      this);
  legend->setWordWrap(true);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setAutoDefault(true);

  auto* side = new QVBoxLayout;
  auto* run_row = new QHBoxLayout;
  run_row->addWidget(solve_button_);
  run_row->addWidget(cancel_button_);
  side->addLayout(run_row);
  side->addWidget(progress_);
  side->addWidget(status_);
  side->addWidget(comparison_);
  side->addWidget(warning_);
  side->addWidget(legend);
  side->addStretch();
  side->addWidget(close, 0, Qt::AlignRight);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(canvas_, 3);
  layout->addLayout(side, 2);

  connect(solve_button_, &QPushButton::clicked, this, &AssemblyWindow::solve);
  connect(cancel_button_, &QPushButton::clicked, this,
          [this] { cancel_solve(QStringLiteral("The slab model was cancelled.")); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // A plain QWidget does not close on Escape as a dialog does, so the key is bound here.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          &QWidget::close);
  // Starting a running single-shot timer begins its wait again, so five keys 100 ms apart lead to
  // one mesh run, 150 ms after the last.
  mesh_delay_.setSingleShot(true);
  mesh_delay_.setInterval(kMeshDelayMs);
  connect(&mesh_delay_, &QTimer::timeout, this, &AssemblyWindow::request_mesh);
  solve_button_->setFocus();
}

// Takes over new inputs in a fixed order: stop the solve, clear what belonged to the old inputs,
// then show the message or check the range and schedule the mesh.
void AssemblyWindow::follow(const std::variant<InputVector, QString>& inputs) {
  const std::optional<InputVector> now = std::holds_alternative<InputVector>(inputs)
                                             ? std::optional(std::get<InputVector>(inputs))
                                             : std::nullopt;
  // Unchanged inputs keep their mesh and solution. Without a mesh the same inputs go through
  // again, which gives a mesh that failed another try.
  if (now == view_.inputs && view_.mesh) return;
  // A solution belongs to the inputs it was solved for, and so does what
  // the status said of it.
  if (solve_run_.running())
    cancel_solve(QStringLiteral("The inputs changed: the slab model was cancelled."));
  view_.solution.reset();
  solved_.reset();
  // Column 0 holds the row names and stays. The table owns its items and deletes those replaced
  // here.
  for (int r = 0; r < 3; ++r) {
    for (int c = 1; c < 4; ++c) comparison_->setItem(r, c, new QTableWidgetItem());
  }
  view_.inputs = now;
  view_.mesh.reset();
  view_.outside_trained_range = false;
  warning_->hide();
  if (const QString* message = std::get_if<QString>(&inputs)) {
    set_status(*message);
    solve_button_->setEnabled(false);
    // The delay may still be running from earlier inputs; request_mesh() then finds no inputs and
    // returns.
    mesh_run_.cancel();
    canvas_->update();
    emit meshed();
    return;
  }
  set_status(QString());
  solve_button_->setEnabled(true);
  // Read again on each change of inputs, so an edited description counts from the next change on.
  // If the read fails, its message goes into the warning.
  const auto description = read_whole_file(setup_.path_of("runs.info"), kDescriptionReadLimit);
  QString warning;
  if (const QByteArray* bytes = std::get_if<QByteArray>(&description)) {
    const auto range = read_trained_range(*bytes);
    warning = std::holds_alternative<TrainedRange>(range)
                  ? extrapolation_warning(*now, std::get<TrainedRange>(range), QLocale())
                  : unknown_range_warning(*now, std::get<QString>(range), QLocale());
  } else {
    warning = unknown_range_warning(*now, std::get<QString>(description), QLocale());
  }
  // The red figures on the drawing and the warning label hang on the same text, so they appear and
  // vanish together.
  view_.outside_trained_range = !warning.isEmpty();
  set_spoken_text(warning_, warning);
  warning_->setVisible(!warning.isEmpty());
  canvas_->update();
  mesh_delay_.start();
}

void AssemblyWindow::request_mesh() {
  if (!view_.inputs) return;
  // The callback keeps this copy to recognise the case it was started for.
  const InputVector inputs = *view_.inputs;
  mesh_run_.start(QStringList{QStringLiteral("mesh")} + case_arguments(inputs),
                  [this, inputs](const std::variant<QByteArray, QString>& outcome) {
                    // The inputs moved on while this mesh was computed. It is dropped without a
                    // signal, as follow() has already dealt with the newer inputs.
                    if (view_.inputs != inputs) return;
                    // A failed run and unreadable output both end up as the message alternative,
                    // so one branch below handles either.
                    const auto mesh =
                        std::holds_alternative<QByteArray>(outcome)
                            ? read_slab_mesh(std::get<QByteArray>(outcome))
                            : std::variant<SlabMesh, QString>(std::get<QString>(outcome));
                    if (const SlabMesh* lines = std::get_if<SlabMesh>(&mesh)) {
                      view_.mesh = *lines;
                    } else {
                      set_status(std::get<QString>(mesh));
                    }
                    canvas_->update();
                    emit meshed();
                  });
}

// With the notice "Cancelled." and the text "Bad x." the line reads "Cancelled. Bad x."; if either
// is empty, the other stands without an extra space.
void AssemblyWindow::set_status(const QString& text) {
  // A cancel's notice holds, before anything else said, through the
  // typing that goes on, until the next solve.
  const QString shown =
      notice_.isEmpty() || text.isEmpty() ? notice_ + text : notice_ + QLatin1Char(' ') + text;
  set_spoken_text(status_, shown);
}

// Leaves the solve button alone: follow() switches that one, according to whether there are
// inputs.
void AssemblyWindow::set_solving(bool solving) {
  cancel_button_->setEnabled(solving);
  // Busy: a bar that moves without a known end.
  progress_->setRange(0, solving ? 0 : 1);
  progress_->setValue(0);
}

// Starts both runs on the same copy of the inputs, so that the table compares like with like.
void AssemblyWindow::solve() {
  if (!view_.inputs) return;
  const InputVector inputs = *view_.inputs;
  view_.solution.reset();
  solved_.reset();
  // show_comparison() tells from these two whether the network has ended, so a leftover would be
  // paired with the new solution.
  network_values_.reset();
  network_failure_.clear();
  // Must come before set_status(), which would otherwise put the old notice in front of the new
  // text.
  notice_.clear();
  set_status(QStringLiteral("The slab model is solving this case (a few seconds)..."));
  set_solving(true);
  solve_run_.start(
      QStringList{QStringLiteral("solve")} + case_arguments(inputs) +
          QStringList{QStringLiteral("--field")},
      [this](const std::variant<QByteArray, QString>& outcome) { solve_ended(outcome); });
  network_.start({inputs}, [this](const SweepOutcome& outcome) { network_ended(outcome); });
  canvas_->update();
}

// Does not stop the network's run. If that ends later, show_comparison() finds no solution and
// leaves the table empty.
void AssemblyWindow::cancel_solve(const QString& why) {
  solve_run_.cancel();
  set_solving(false);
  // Set before the empty status, which then shows the notice alone.
  notice_ = why;
  set_status(QString());
  emit solved();
}

void AssemblyWindow::solve_ended(const std::variant<QByteArray, QString>& outcome) {
  set_solving(false);
  const auto solution = std::holds_alternative<QByteArray>(outcome)
                            ? read_slab_solution(std::get<QByteArray>(outcome))
                            : std::variant<SlabSolution, QString>(std::get<QString>(outcome));
  if (const QString* message = std::get_if<QString>(&solution)) {
    set_status(*message);
    // A failed solve is over at once, without waiting for the network. A successful one is
    // signalled by show_comparison().
    emit solved();
    return;
  }
  solved_ = std::get<SlabSolution>(solution);
  view_.solution = solved_;
  set_status(QStringLiteral("Solved by the slab model."));
  canvas_->update();
  show_comparison();
}

void AssemblyWindow::network_ended(const SweepOutcome& outcome) {
  if (const auto* values = std::get_if<std::vector<NetworkResponses>>(&outcome)) {
    // The sweep was started on a single vector, so the first result is the one wanted.
    network_values_ = values->front();
  } else {
    // A message that is not empty also serves as the sign that the network has ended.
    network_failure_ = std::get<QString>(outcome);
  }
  show_comparison();
}

void AssemblyWindow::show_comparison() {
  // Both runs must have ended; they end in either order.
  if (!solved_ || (!network_values_ && network_failure_.isEmpty())) return;
  for (int r = 0; r < 3; ++r) {
    const int decimals = r == 2 ? 5 : 1;
    const double model = solved_->responses[r];
    comparison_->setItem(r, 1, new QTableWidgetItem(number(model, decimals)));
    if (network_values_) {
      const double network = response_value(*network_values_, static_cast<std::size_t>(r));
      comparison_->setItem(r, 2, new QTableWidgetItem(number(network, decimals)));
      // The difference is relative to the slab model: 205 from the network against 200 gives 100 *
      // 5 / 200 = 2.50 %.
      comparison_->setItem(r, 3,
                           new QTableWidgetItem(QStringLiteral("%1 %").arg(
                               number(100 * (network - model) / model, 2))));
    } else {
      comparison_->setItem(r, 2, new QTableWidgetItem(QStringLiteral("-")));
      comparison_->setItem(r, 3, new QTableWidgetItem(QStringLiteral("-")));
    }
  }
  // A failed network does not spoil the solve: the slab model's column and the drawing stay, with
  // dashes beside them.
  if (!network_values_)
    set_status(QStringLiteral("Solved by the slab model. The network: %1").arg(network_failure_));
  emit solved();
}

}  // namespace pavresp
