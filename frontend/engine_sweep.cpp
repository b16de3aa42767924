#include "engine_sweep.hpp"

#include "engine_outcome.hpp"
#include "exchange_files.hpp"
#include "trained_range.hpp"

#include <QDir>

namespace pavresp {

namespace {

constexpr char kWeightsFile[] = "TRAINING.WEIGHTS";
constexpr std::size_t kResponses = 3;

}  // namespace

double response_value(const NetworkResponses& responses, std::size_t response) {
  switch (response) {
    case 0: return responses.sigma_x;
    case 1: return responses.sigma_y;
    default: return responses.deflection;
  }
}

EngineSweep::EngineSweep(const FrontEndSetup& setup, QObject* parent)
    : QObject(parent), setup_(setup), lock_(setup) {
  time_limit_.setSingleShot(true);
  connect(&time_limit_, &QTimer::timeout, this, [this] {
    if (engine_ == nullptr) return;
    overran_ = true;
    engine_->kill();
  });
}

EngineSweep::~EngineSweep() {
  if (engine_ != nullptr) {
    engine_->disconnect(this);
    engine_->kill();
    engine_->waitForFinished();
  }
}

void EngineSweep::start(std::vector<InputVector> vectors, Done done) {
  Request request{std::move(vectors), std::move(done)};
  // The lock cannot be given up while it is awaited: the new sweep runs
  // once the one under way has ended, and only its outcome is told.
  if (lock_.busy()) {
    next_ = std::move(request);
    return;
  }
  begin(std::move(request));
}

void EngineSweep::begin(Request request) {
  current_ = std::move(request);
  lock_.acquire([this] { run_engine(); }, [this](const QString& message) { finish(message); });
}

void EngineSweep::run_engine() {
  const QString description_path = setup_.run_description_path();
  const auto description = read_whole_file(description_path);
  if (const QString* reason = std::get_if<QString>(&description)) {
    finish(QStringLiteral("The run description cannot be read: %1\n%2")
               .arg(description_path, *reason));
    return;
  }
  const auto finer = with_deflection_in_thousandths(std::get<QByteArray>(description));
  if (const QString* reason = std::get_if<QString>(&finer)) {
    finish(QStringLiteral("The run description %1 cannot be used for a plot: %2")
               .arg(description_path, *reason));
    return;
  }
  const QString weights_path = setup_.path_of(kWeightsFile);
  const auto weights = read_whole_file(weights_path);
  if (const QString* reason = std::get_if<QString>(&weights)) {
    finish(QStringLiteral("The weights file cannot be read: %1\n%2").arg(weights_path, *reason));
    return;
  }
  folder_ =
      std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pavresp-plot-XXXXXX"));
  if (!folder_->isValid()) {
    finish(QStringLiteral("No private folder for the engine's run can be made: %1")
               .arg(folder_->errorString()));
    return;
  }
  QByteArray query;
  for (const InputVector& vector : current_->vectors) query += format_query(vector);
  const std::pair<const char*, QByteArray> files[] = {{"runs.info", std::get<QByteArray>(finer)},
                                                      {kWeightsFile, std::get<QByteArray>(weights)},
                                                      {"query.info", query},
                                                      {"results.out", QByteArray()}};
  for (const auto& [name, bytes] : files) {
    const QString path = folder_->filePath(QLatin1String(name));
    if (const auto reason = write_whole_file(path, bytes)) {
      finish(QStringLiteral("The engine's files cannot be written: %1\n%2").arg(path, *reason));
      return;
    }
  }
  engine_ = new QProcess(this);
  engine_->setProgram(setup_.engine_path());
  engine_->setWorkingDirectory(folder_->path());
  engine_->setStandardInputFile(QProcess::nullDevice());
  connect(engine_, &QProcess::finished, this, &EngineSweep::engine_ended);
  connect(engine_, &QProcess::errorOccurred, this, &EngineSweep::engine_error);
  overran_ = false;
  time_limit_.start(setup_.engine_time_limit);
  engine_->start();
}

void EngineSweep::engine_error(QProcess::ProcessError error) {
  // A program that does not start sends no finished().
  if (error != QProcess::FailedToStart || engine_ == nullptr) return;
  time_limit_.stop();
  const QString reason = engine_->errorString();
  engine_->deleteLater();
  engine_ = nullptr;
  finish(QStringLiteral("The engine cannot be started: %1\n%2").arg(setup_.engine_path(), reason));
}

void EngineSweep::engine_ended(int exit_code, QProcess::ExitStatus exit_status) {
  time_limit_.stop();
  const QByteArray standard_output = engine_->readAllStandardOutput();
  const QByteArray standard_error = engine_->readAllStandardError();
  engine_->deleteLater();
  engine_ = nullptr;
  if (overran_) {
    finish(QStringLiteral(
               "The engine did not end within %1 seconds and has been stopped; no plot was drawn.")
               .arg(std::chrono::duration<double>(setup_.engine_time_limit).count()));
  } else if (!is_complete_engine_run(exit_status, exit_code, standard_output, standard_error)) {
    finish(incomplete_run_message(exit_status, exit_code, standard_output, standard_error));
  } else {
    finish(read_results());
  }
}

SweepOutcome EngineSweep::read_results() const {
  const QString path = folder_->filePath(QStringLiteral("results.out"));
  const auto content = read_whole_file(path);
  if (const QString* reason = std::get_if<QString>(&content)) {
    return QStringLiteral("The engine's results cannot be read: %1\n%2").arg(path, *reason);
  }
  // The first three records are the engine's pass over its default inputs.
  const std::size_t vectors = current_->vectors.size();
  const std::size_t wanted = kResponses * (vectors + 1);
  const std::vector<ResultValue> values = read_result_values(std::get<QByteArray>(content), wanted);
  if (values.size() < wanted) {
    return QStringLiteral("The engine's results end after %1 of %2 values; no plot was drawn.")
        .arg(values.size())
        .arg(wanted);
  }
  std::vector<NetworkResponses> responses;
  responses.reserve(vectors);
  for (std::size_t v = 0; v < vectors; ++v) {
    double numbers[kResponses];
    for (std::size_t r = 0; r < kResponses; ++r) {
      const std::size_t at = kResponses * (v + 1) + r;
      const double* number = std::get_if<double>(&values[at]);
      if (number == nullptr) {
        return QStringLiteral("Result value %1 \"%2\" is not a number; no plot was drawn.")
            .arg(at + 1)
            .arg(std::get<QString>(values[at]));
      }
      numbers[r] = *number;
    }
    responses.push_back({numbers[0], numbers[1], numbers[kDeflectionOutput] / kThousandthsPerInch});
  }
  return responses;
}

void EngineSweep::finish(const SweepOutcome& outcome) {
  lock_.release();
  folder_.reset();
  const Done done = std::exchange(current_, std::nullopt)->done;
  if (next_) {
    begin(*std::exchange(next_, std::nullopt));
    return;
  }
  done(outcome);
}

}  // namespace pavresp
