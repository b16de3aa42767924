/*
 * Computes the responses to a list of input vectors in one engine run. begin() asks for the folder
 * lock, run_engine() copies the network files under it and writes them with the query into a
 * temporary folder, and engine_ended() passes what read_results() makes of the records to
 * finish(). Failures on the way go to finish() too, which gives up lock and folder before it tells
 * the outcome. current_ marks a sweep under way; next_ holds the one to run after it.
 */
#include "engine_sweep.hpp"

#include "engine_outcome.hpp"
#include "exchange_files.hpp"
#include "trained_range.hpp"

#include <QDir>

namespace pavresp {

namespace {

constexpr char kWeightsFile[] = "TRAINING.WEIGHTS";
constexpr std::size_t kResponses = kOutputCount;
// Far beyond the weights of the largest network the engine takes.
constexpr qint64 kWeightsReadLimit = 16 << 20;
// A result record is 12 bytes; anything much longer is not the engine's.
constexpr qint64 kRecordReadLimit = 64;

}  // namespace

double response_value(const NetworkResponses& responses, std::size_t response) {
  switch (response) {
    case 0: return responses.sigma_x;
    case 1: return responses.sigma_y;
    default: return responses.deflection;
  }
}

// engine_ is declared last and so destroyed first: a running engine is ended before folder_
// removes the folder it works in.
EngineSweep::EngineSweep(const FrontEndSetup& setup, QObject* parent)
    : QObject(parent), setup_(setup), lock_(setup), engine_(setup) {}

void EngineSweep::start(std::vector<InputVector> vectors, Done done) {
  Request request{std::move(vectors), std::move(done)};
  // A sweep under way is not broken off (its lock cannot be given up while
  // it is awaited): the new one runs once it has ended, and only its
  // outcome is told.
  if (current_) {
    // Overwrites a sweep already waiting: with A under way, B and then C started, B is dropped and
    // C runs after A.
    next_ = std::move(request);
    return;
  }
  begin(std::move(request));
}

void EngineSweep::begin(Request request) {
  // Set before acquire(), which may call either callback before it returns. The lock must not be
  // busy here, since acquire() would ignore the call and the sweep would not end.
  current_ = std::move(request);
  lock_.acquire([this] { run_engine(); }, [this](const QString& message) { finish(message); });
}

void EngineSweep::run_engine() {
  // The install's network, which the private folder gets a copy of.
  const QString description_path = setup_.path_of("runs.info");
  const auto description = read_whole_file(description_path, kDescriptionReadLimit);
  if (const QString* reason = std::get_if<QString>(&description)) {
    finish(QStringLiteral("The run description cannot be read: %1\n%2")
               .arg(description_path, *reason));
    return;
  }
  if (const auto reason = foreign_network(std::get<QByteArray>(description))) {
    finish(*reason + QStringLiteral("; no plot was drawn."));
    return;
  }
  const auto finer = with_deflection_in_thousandths(std::get<QByteArray>(description));
  if (const QString* reason = std::get_if<QString>(&finer)) {
    finish(QStringLiteral("The run description %1 cannot be used for a plot: %2")
               .arg(description_path, *reason));
    return;
  }
  const QString weights_path = setup_.path_of(kWeightsFile);
  const auto weights = read_whole_file(weights_path, kWeightsReadLimit);
  if (const QString* reason = std::get_if<QString>(&weights)) {
    finish(QStringLiteral("The weights file cannot be read: %1\n%2").arg(weights_path, *reason));
    return;
  }
  // The network is copied; the engine's run in the private folder holds up
  // no other run on the working folder, this window's "Run ANN" included.
  lock_.release();
  folder_ =
      std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pavresp-plot-XXXXXX"));
  if (!folder_->isValid()) {
    finish(QStringLiteral("No private folder for the engine's run can be made: %1")
               .arg(folder_->errorString()));
    return;
  }
  QByteArray query;
  // The vectors follow one another without a separator, kInputCount lines each: 10 vectors make 60
  // lines.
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
  engine_.start(folder_->path(),
                [this](const std::variant<EngineEnd, QString>& outcome) { engine_ended(outcome); });
}

void EngineSweep::engine_ended(const std::variant<EngineEnd, QString>& outcome) {
  if (const auto failure = engine_failure(outcome)) {
    finish(*failure);
    return;
  }
  // The results are read while the argument is formed, before finish() removes the folder.
  finish(read_results());
}

SweepOutcome EngineSweep::read_results() const {
  const QString path = folder_->filePath(QStringLiteral("results.out"));
  // For 10 vectors the limit is 64 * 3 * 11 = 2112 bytes, where 33 records of 12 bytes take 396.
  const auto content = read_whole_file(
      path, kRecordReadLimit * static_cast<qint64>(kResponses * (current_->vectors.size() + 1)));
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
      // Skips the default pass: the first vector's values start at index 3, and response 1 of the
      // third vector (v = 2) is at 3 * 3 + 1 = 10, which the message counts as value 11.
      const std::size_t at = kResponses * (v + 1) + r;
      const double* number = std::get_if<double>(&values[at]);
      if (number == nullptr) {
        return QStringLiteral("Result value %1 \"%2\" is not a number; no plot was drawn.")
            .arg(at + 1)
            .arg(std::get<QString>(values[at]));
      }
      numbers[r] = *number;
    }
    // Undoes the scaling of the run description: a record of 12.345 thousandths becomes 0.012345
    // in.
    responses.push_back({numbers[0], numbers[1], numbers[kDeflectionOutput] / kThousandthsPerInch});
  }
  return responses;
}

// Also called when the lock is already given back or no folder was made; both steps then do
// nothing. current_ is emptied before the next sweep begins or `done` is called, so that `done`
// may start a sweep itself. With a sweep waiting, this outcome is dropped.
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
