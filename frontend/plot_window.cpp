#include "plot_window.hpp"

#include "exchange_files.hpp"
#include "plot_canvas.hpp"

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

// Rounded as the main window's boxes round.
QString whole_psi(double value) {
  const auto text = format_integer_result(value);
  if (const QString* shown = std::get_if<QString>(&text)) return *shown;
  return QString::number(value, 'f', 0);
}

}  // namespace

QString current_point_text(const PlotData& data) {
  const NetworkResponses& r = data.responses.front();
  QString text = QStringLiteral("At the current inputs: ");
  if (data.plan.kind.response == PlotResponse::kStress) {
    text += QStringLiteral("\u03c3x = %1 psi, \u03c3y = %2 psi (%3 governs)")
                .arg(whole_psi(r.sigma_x), whole_psi(r.sigma_y),
                     r.sigma_x > r.sigma_y ? QStringLiteral("\u03c3x") : QStringLiteral("\u03c3y"));
  } else {
    text += QStringLiteral("\u03b4 = %1 in.").arg(QString::number(r.deflection, 'f', 6));
  }
  return text;
}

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
}

void PlotWindow::plot(const std::variant<InputVector, QString>& inputs) {
  if (const QString* message = std::get_if<QString>(&inputs)) {
    show_outcome(PlotPlan{}, *message);
    return;
  }
  status_->setText(QStringLiteral("Running the network..."));
  PlotPlan plan = plan_plot(kind_, std::get<InputVector>(inputs));
  std::vector<InputVector> vectors = plan.vectors;
  sweep_.start(std::move(vectors), [this, plan = std::move(plan)](const SweepOutcome& outcome) {
    show_outcome(plan, outcome);
  });
}

void PlotWindow::show_outcome(const PlotPlan& plan, const SweepOutcome& outcome) {
  // A failed run shows its message and no curve, never an earlier one.
  table_->set_data(nullptr);
  canvas_->set_data(nullptr, title_);
  data_.reset();
  if (const QString* message = std::get_if<QString>(&outcome)) {
    status_->setText(*message);
    status_->setAccessibleDescription(*message);
    current_->clear();
    current_->setAccessibleDescription(QString());
  } else {
    PlotData data{plan, std::get<std::vector<NetworkResponses>>(outcome), {}, {}};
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
    data_ = std::move(data);
    status_->setText(data_->warning);
    status_->setAccessibleDescription(data_->warning);
    const QString current = current_point_text(*data_);
    current_->setText(current);
    current_->setAccessibleDescription(current);
    table_->set_data(&*data_);
    canvas_->set_data(&*data_, title_);
  }
  // The warning in the main window's colours.
  QPalette palette = status_->palette();
  palette.setColor(QPalette::WindowText, data_ && data_->warning.isEmpty()
                                             ? palette.color(QPalette::Text)
                                             : QColor(176, 0, 0));
  status_->setPalette(palette);
  status_->setVisible(!status_->text().isEmpty());
  for (QPushButton* button : save_buttons_) button->setEnabled(data_.has_value());
  emit plotted();
}

QSize PlotWindow::image_size() const { return canvas_->size().expandedTo(QSize(720, 480)); }

std::optional<QString> PlotWindow::save_png(const QString& path) const {
  if (!data_) return QStringLiteral("there is no plot to save");
  QImage image(image_size(), QImage::Format_RGB32);
  {
    QPainter painter(&image);
    draw_plot(painter, QRectF(QPointF(0, 0), image.size()), *data_, title_);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return QStringLiteral("the image cannot be encoded");
  return write_whole_file(path, bytes);
}

std::optional<QString> PlotWindow::save_svg(const QString& path) const {
  if (!data_) return QStringLiteral("there is no plot to save");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(image_size());
  generator.setViewBox(QRect(QPoint(0, 0), image_size()));
  generator.setTitle(title_);
  {
    QPainter painter(&generator);
    draw_plot(painter, QRectF(QPointF(0, 0), image_size()), *data_, title_);
  }
  return write_whole_file(path, bytes);
}

std::optional<QString> PlotWindow::save_csv(const QString& path) const {
  if (!data_) return QStringLiteral("there are no numbers to save");
  return write_whole_file(path, table_->csv());
}

void PlotWindow::ask_and_save(const QString& filter, const QString& suffix,
                              std::optional<QString> (PlotWindow::*save)(const QString&) const) {
  QFileDialog dialog(this, QStringLiteral("Save"), QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  if (const auto reason = (this->*save)(path)) {
    QMessageBox::warning(this, QStringLiteral("PAVRESP"),
                         QStringLiteral("%1 cannot be saved:\n%2").arg(path, *reason));
  }
}

}  // namespace pavresp
