/*
 * Shows one plot with its numbers, keeps it in step with the inputs on screen and saves it as an
 * image or CSV. Inputs arrive through plot(), which runs at once, or follow(), which waits for
 * them to settle; run() hands the planned vectors to sweep_, whose callback leads to
 * show_outcome() and show_state(). latest_ holds the inputs on screen, requested_ those last sent
 * to the engine and data_ the result drawn; comparing them decides whether to run and what is
 * stale. The canvas and table point into data_, so they are detached before it is cleared.
 */
#include "plot_window.hpp"

#include "exchange_files.hpp"
#include "form_controls.hpp"
#include "plot_canvas.hpp"
#include "spoken_label.hpp"

#include <QBuffer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QSvgGenerator>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace pavresp {

namespace {

// The inputs settle before the engine is asked: one run, not one per key.
constexpr int kFollowDelayMs = 300;
const QColor kWarningRed(176, 0, 0);

// Rounded as the main window's boxes round.
QString whole_psi(double value) {
  const auto text = format_integer_result(value);
  if (const QString* shown = std::get_if<QString>(&text)) return *shown;
  return QString::number(value, 'f', 0);
}

}  // namespace

// The front response is the current point because the plan puts it first. The governing stress is
// chosen from the unrounded values: 250.2 and 250.4 both show as 250, yet the second governs. A
// tie goes to sigma y.
QString current_point_text(const PlotData& data, bool current) {
  const NetworkResponses& r = data.responses.front();
  QString text = current ? QStringLiteral("At the current inputs: ")
                         : QStringLiteral("At the inputs drawn, not those on screen: ");
  if (data.plan.kind.response == PlotResponse::kStress) {
    text += QStringLiteral("\u03c3x = %1 psi, \u03c3y = %2 psi (%3 governs)")
                .arg(whole_psi(r.sigma_x), whole_psi(r.sigma_y),
                     r.sigma_x > r.sigma_y ? QStringLiteral("\u03c3x") : QStringLiteral("\u03c3y"));
  } else {
    text += QStringLiteral("\u03b4 = %1 in.").arg(local_fixed(r.deflection, 6, QLocale()));
  }
  return text;
}

// The setup is kept by reference and must outlive the window. Qt::Window makes this a separate
// window even with a parent, which still owns it.
PlotWindow::PlotWindow(int position, const QString& title, const FrontEndSetup& setup,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      setup_(setup),
      title_(title),
      kind_(plot_kind(position)),
      sweep_(setup) {
  setObjectName(QStringLiteral("PlotWindow%1").arg(position));
  setWindowTitle(title);
  setAccessibleName(title);
  resize(820, 900);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("PlotStatus"));
  status_->setWordWrap(true);
  status_->setTextFormat(Qt::PlainText);
  status_->setAccessibleName(QStringLiteral("Plot status"));
  current_ = new QLabel(this);
  current_->setObjectName(QStringLiteral("CurrentPoint"));
  current_->setTextFormat(Qt::PlainText);
  current_->setAccessibleName(QStringLiteral("Current point"));

  canvas_ = new PlotCanvas(this);
  canvas_->setAccessibleName(title + QStringLiteral(" plot"));
  table_ = new PlotTable(this);
  table_view_ = new QTableView(this);
  table_view_->setObjectName(QStringLiteral("PlotTable"));
  table_view_->setModel(table_);
  table_view_->setAccessibleName(title + QStringLiteral(" numbers"));
  table_view_->verticalHeader()->hide();
  table_view_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Tab leaves the table instead of stepping through its cells.
  table_view_->setTabKeyNavigation(false);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(canvas_);
  splitter->addWidget(table_view_);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 1);

  const char* const captions[] = {"Save plot as PNG...", "Save plot as SVG...",
                                  "Save numbers as CSV..."};
  auto* buttons = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    save_buttons_[i] = new QPushButton(QLatin1String(captions[i]), this);
    // Outside a QDialog this is off by default; with it, Enter presses the focused button.
    save_buttons_[i]->setAutoDefault(true);
    save_buttons_[i]->setAccessibleName(QLatin1String(captions[i]));
    save_buttons_[i]->setEnabled(false);
    buttons->addWidget(save_buttons_[i]);
  }
  buttons->addStretch();
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setAutoDefault(true);
  buttons->addWidget(close);
  connect(save_buttons_[0], &QPushButton::clicked, this, [this] {
    ask_and_save(QStringLiteral("PNG image (*.png)"), QStringLiteral("png"), &PlotWindow::save_png);
  });
  connect(save_buttons_[1], &QPushButton::clicked, this, [this] {
    ask_and_save(QStringLiteral("SVG drawing (*.svg)"), QStringLiteral("svg"),
                 &PlotWindow::save_svg);
  });
  connect(save_buttons_[2], &QPushButton::clicked, this, [this] {
    ask_and_save(QStringLiteral("Comma-separated values (*.csv)"), QStringLiteral("csv"),
                 &PlotWindow::save_csv);
  });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(current_);
  layout->addWidget(splitter, 1);
  layout->addLayout(buttons);

  follow_delay_.setSingleShot(true);
  follow_delay_.setInterval(kFollowDelayMs);
  // follow() restarts the timer at each change, so changes at 0, 100 and 200 ms give one run at
  // about 500 ms. latest_ is read only when the timer fires, which gives that run the newest
  // inputs.
  connect(&follow_delay_, &QTimer::timeout, this, [this] {
    if (const InputVector* inputs = std::get_if<InputVector>(&latest_)) run(*inputs);
  });
}

void PlotWindow::plot(const std::variant<InputVector, QString>& inputs) {
  latest_ = inputs;
  // A pending follow() would otherwise start a second run for the same inputs.
  follow_delay_.stop();
  if (const QString* message = std::get_if<QString>(&inputs)) {
    // Forgetting the request lets a later follow() with the same numbers run again, since the
    // message has replaced their curves.
    requested_.reset();
    show_outcome(PlotPlan{}, *message);
    return;
  }
  run(std::get<InputVector>(inputs));
}

void PlotWindow::follow(const std::variant<InputVector, QString>& inputs) {
  latest_ = inputs;
  // A run already asked for these inputs needs no other; a pending one is
  // replaced by a later change.
  const InputVector* numbers = std::get_if<InputVector>(&latest_);
  // An empty requested_ differs from any numbers, so the first ones start the timer. If k goes
  // from 300 to 310 and back within the delay, the last call matches requested_ and stops the
  // timer without a run.
  if (numbers != nullptr && requested_ != *numbers) {
    follow_delay_.start();
  } else {
    follow_delay_.stop();
  }
  // Updating now, not after the delay, greys the old curves at once.
  show_state();
}

// False while nothing is drawn. A message in latest_ makes drawn curves stale, as does any
// difference in the numbers, which are compared exactly.
bool PlotWindow::stale() const {
  const InputVector* numbers = std::get_if<InputVector>(&latest_);
  return data_ && (numbers == nullptr || *numbers != data_->plan.current);
}

void PlotWindow::run(const InputVector& inputs) {
  requested_ = inputs;
  if (!stale()) set_spoken_text(status_, QStringLiteral("Running the network..."));
  PlotPlan plan = plan_plot(kind_, inputs);
  // The engine's vectors are copied out before the plan moves into the callback, which needs the
  // complete plan to match responses to their points.
  std::vector<InputVector> vectors = plan.vectors;
  sweep_.start(std::move(vectors), [this, plan = std::move(plan)](const SweepOutcome& outcome) {
    show_outcome(plan, outcome);
  });
}

// The failure branch does not read the plan, so plot() may pass an empty one. The views drop their
// pointers before data_ is reset; otherwise they would refer to a destroyed PlotData.
void PlotWindow::show_outcome(const PlotPlan& plan, const SweepOutcome& outcome) {
  // A failed run shows its message and no curve, never an earlier one.
  table_->set_data(nullptr);
  canvas_->set_data(nullptr, title_);
  data_.reset();
  failure_.clear();
  if (const QString* message = std::get_if<QString>(&outcome)) {
    failure_ = *message;
  } else {
    PlotData data{plan, std::get<std::vector<NetworkResponses>>(outcome), {}, {}};
    // Read anew after each successful run. A range that cannot be read does not hold back the
    // curves: range stays empty and the warning gives the reason.
    const auto description = read_whole_file(setup_.path_of("runs.info"), kDescriptionReadLimit);
    if (const QByteArray* bytes = std::get_if<QByteArray>(&description)) {
      const auto range = read_trained_range(*bytes);
      if (const TrainedRange* trained = std::get_if<TrainedRange>(&range)) {
        data.range = *trained;
        data.warning = extrapolation_warning(plan.current, *trained, QLocale());
      } else {
        data.warning = unknown_range_warning(plan.current, std::get<QString>(range), QLocale());
      }
    } else {
      data.warning = unknown_range_warning(plan.current, std::get<QString>(description), QLocale());
    }
    // The views need the address of the member, because the local is gone on return.
    data_ = std::move(data);
    table_->set_data(&*data_);
    canvas_->set_data(&*data_, title_);
  }
  show_state();
  emit plotted();
}

// data_ must hold a plot here. With a message in latest_ the text promises no redraw, since no run
// starts until the inputs are numbers.
QString PlotWindow::stale_text() const {
  const QString point = QLocale().decimalPoint();
  QStringList inputs;
  for (std::size_t i = 0; i < kInputCount; ++i) {
    inputs << QStringLiteral("%1 %2").arg(QLatin1String(kInputNames[i]),
                                          shortest_decimal(data_->plan.current[i], point));
  }
  const QString drawn = inputs.join(QStringLiteral(", "));
  if (const QString* message = std::get_if<QString>(&latest_)) {
    // Both texts go in with one arg() call, so a percent sign and digit inside the message are not
    // taken for a place marker.
    return QStringLiteral("Not for the inputs on screen: the curves are for %1. %2")
        .arg(drawn, *message);
  }
  return QStringLiteral(
             "For the previous inputs: the curves are for %1, and are being redrawn for the "
             "inputs on screen.")
      .arg(drawn);
}

// Derives the whole display afresh from latest_, data_, failure_ and sweep_, so callers change
// those first and then call this.
void PlotWindow::show_state() {
  const bool stale = this->stale();
  // Without curves: what keeps the inputs on screen from a run comes
  // first, then the run under way, then how the last run failed.
  QString status;
  if (data_) {
    status = stale ? stale_text() : data_->warning;
  } else if (const QString* message = std::get_if<QString>(&latest_)) {
    status = *message;
  } else {
    status = sweep_.running() ? QStringLiteral("Running the network...") : failure_;
  }
  set_spoken_text(status_, status);
  setAccessibleDescription(stale ? status : QString());
  const QString current = data_ ? current_point_text(*data_, !stale) : QString();
  set_spoken_text(current_, current);
  current_->setEnabled(!stale);
  canvas_->set_stale(stale);
  table_view_->setEnabled(!stale);
  // The warning in the main window's colours.
  QPalette palette = status_->palette();
  // The ordinary text colour is set only when the status is empty and so hidden; a status that
  // shows is red, including the one for a run under way.
  palette.setColor(QPalette::WindowText, data_ && !stale && data_->warning.isEmpty()
                                             ? palette.color(QPalette::Text)
                                             : kWarningRed);
  status_->setPalette(palette);
  status_->setVisible(!status.isEmpty());
  // Saved files would not say which inputs they are for.
  for (QPushButton* button : save_buttons_) button->setEnabled(data_ && !stale);
}

// The save buttons are disabled in these cases too, but the save functions are public, and the
// inputs can change while the file dialog runs its event loop.
std::optional<QString> PlotWindow::unsaveable() const {
  if (!data_) return QStringLiteral("there is no plot to save");
  if (stale()) return QStringLiteral("the plot is not for the inputs on screen");
  return std::nullopt;
}

// Each dimension is raised on its own: a 900 by 300 canvas gives 900 by 480.
QSize PlotWindow::image_size() const { return canvas_->size().expandedTo(QSize(720, 480)); }

std::optional<QString> PlotWindow::save_png(const QString& path) const {
  if (const auto reason = unsaveable()) return reason;
  QImage image(image_size(), QImage::Format_RGB32);
  {
    // The inner scope ends the painter before the image is encoded.
    QPainter painter(&image);
    draw_plot(painter, QRectF(QPointF(0, 0), image.size()), *data_, title_);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoding into memory first means that a failure here leaves any file at the path untouched.
  if (!image.save(&buffer, "PNG")) return QStringLiteral("the image cannot be encoded");
  return write_whole_file(path, bytes);
}

std::optional<QString> PlotWindow::save_svg(const QString& path) const {
  if (const auto reason = unsaveable()) return reason;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(image_size());
  generator.setViewBox(QRect(QPoint(0, 0), image_size()));
  generator.setTitle(title_);
  {
    // QSvgGenerator completes its document when painting ends, so the painter must be gone before
    // the bytes are written.
    QPainter painter(&generator);
    draw_plot(painter, QRectF(QPointF(0, 0), image_size()), *data_, title_);
  }
  return write_whole_file(path, bytes);
}

std::optional<QString> PlotWindow::save_csv(const QString& path) const {
  if (const auto reason = unsaveable()) return reason;
  return write_whole_file(path, table_->csv());
}

void PlotWindow::ask_and_save(const QString& filter, const QString& suffix,
                              std::optional<QString> (PlotWindow::*save)(const QString&) const) {
  QFileDialog dialog(this, QStringLiteral("Save"), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension gets this one: "slab" becomes "slab.png".
  dialog.setDefaultSuffix(suffix);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  // The save function returns a reason only on failure; an empty result means the file was
  // written.
  if (const auto reason = (this->*save)(path)) {
    QMessageBox::warning(this, QStringLiteral("PAVRESP"),
                         QStringLiteral("%1 cannot be saved:\n%2").arg(path, *reason));
  }
}

}  // namespace pavresp
