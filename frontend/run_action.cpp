#include "run_action.hpp"

#include "engine_outcome.hpp"
#include "exchange_files.hpp"
#include "trained_range.hpp"

#include <QLocale>

namespace pavresp {

namespace {

// Six 12-byte records need 72 bytes; what lies further on is never used.
constexpr qint64 kResultsReadLimit = 4096;

}  // namespace

RunAction::RunAction(FormControls& controls, const FrontEndSetup& setup, FolderLock& lock,
                     QObject* parent)
    : QObject(parent), controls_(controls), setup_(setup), lock_(lock), engine_(setup) {}

void RunAction::run() {
  if (lock_.busy()) return;

  // Every list is converted before query.info is touched, so that a typo
  // leaves the last good query in place. The inputs are those of the
  // click, even when the run has to wait for another window's.
  const QLocale locale;
  for (std::size_t i = 0; i < kInputCount; ++i) {
    const QString text = controls_.input_text(i);
    const std::optional<double> value = convert_input(text, locale);
    if (!value) {
      const InputFailure failure = input_failure(kInputNames[i], text, locale);
      end_run(
          (failure.too_large ? QStringLiteral("Overflow: ") : QStringLiteral("Type mismatch: ")) +
          failure.sentence + QLatin1Char('.'));
      return;
    }
    inputs_[i] = *value;
  }
  waiting_for_lock_ = true;
  lock_.acquire(
      [this] {
        waiting_for_lock_ = false;
        write_query_and_start_engine();
      },
      [this](const QString& message) {
        waiting_for_lock_ = false;
        end_run(message);
      });
}

void RunAction::write_query_and_start_engine() {
  // Before runs.info is read for the trained range: it is the engine's.
  if (const auto message = setup_.prepare_engine_files()) {
    end_run(*message);
    return;
  }
  // The engine would wait for ever on a FIFO among its files.
  for (const QString& path : {setup_.run_description_path(),
                              setup_.working_path_of("TRAINING.WEIGHTS"), setup_.results_path()}) {
    if (const auto reason = special_file(path)) {
      end_run(
          QStringLiteral("The engine cannot use %1: %2; nothing was changed.").arg(path, *reason));
      return;
    }
  }
  // The range the values will be judged by is the one the engine reads
  // now. When runs.info cannot be read the engine's own report says so.
  const auto description = read_file_start(setup_.run_description_path(), kDescriptionReadLimit);
  const FileStart* start = std::get_if<FileStart>(&description);
  if (start) {
    if (const auto reason = foreign_network(start->bytes, start->cut)) {
      end_run(*reason + QStringLiteral(". Nothing was run."));
      return;
    }
  }
  if (const auto failure = lock_.write_query(format_query(inputs_))) {
    end_run(*failure);
    return;
  }
  if (start) {
    const auto range = read_trained_range(start->bytes);
    warning_ = std::holds_alternative<TrainedRange>(range)
                   ? extrapolation_warning(inputs_, std::get<TrainedRange>(range), QLocale())
                   : unknown_range_warning(inputs_, std::get<QString>(range), QLocale());
  } else {
    warning_ = unknown_range_warning(inputs_, std::get<QString>(description), QLocale());
  }

  engine_.start(setup_.working_folder(),
                [this](const std::variant<EngineEnd, QString>& outcome) { engine_ended(outcome); });
  emit engine_started();
}

void RunAction::cancel() {
  if (engine_.running()) {
    engine_.cancel();
    lock_.release();
    emit finished();
  } else if (waiting_for_lock_) {
    waiting_for_lock_ = false;
    lock_.cancel_wait();
    emit finished();
  }
}

void RunAction::engine_ended(const std::variant<EngineEnd, QString>& outcome) {
  if (const auto failure = engine_failure(outcome)) {
    end_run(*failure);
    return;
  }
  end_run(read_results());
}

std::variant<RunAction::Shown, QString> RunAction::read_results() const {
  const auto content = read_file_start(setup_.results_path(), kResultsReadLimit);
  if (const QString* reason = std::get_if<QString>(&content)) {
    return QStringLiteral("The results file cannot be read: %1\n%2")
        .arg(setup_.results_path(), *reason);
  }
  // Only records that end inside the part read count, or 0.0412345 could
  // be read as 0.04.
  const FileStart& start = std::get<FileStart>(content);
  constexpr std::size_t kValuesRead = 2 * kResultCount;
  const std::vector<ResultValue> values = read_result_values(start.bytes, kValuesRead);
  if (values.size() < kValuesRead) {
    if (start.cut) {
      return QStringLiteral("The results file holds no six values in its first %1 bytes: %2.")
          .arg(kResultsReadLimit)
          .arg(setup_.results_path());
    }
    return QStringLiteral("The results file ends before six values: %1 holds %2.")
        .arg(setup_.results_path())
        .arg(values.size());
  }
  // Values 1 to 3 are the engine's pass over its default inputs. All three
  // are converted before any box changes: a mixed display would pass for
  // one run's results.
  Shown shown;
  for (std::size_t box = 0; box < 2; ++box) {
    const ResultValue& value = values[kResultCount + box];
    const auto text = format_integer_result(value);
    if (const IntegerFailure* failure = std::get_if<IntegerFailure>(&text)) {
      const QString field = quoted_field(format_general_result(value, QLocale::c()));
      return *failure == IntegerFailure::kNotANumber
                 ? QStringLiteral("Type mismatch: result value %1 \"%2\" is not a number.")
                       .arg(box + 4)
                       .arg(field)
                 : QStringLiteral("Overflow: result value %1 (%2) lies outside -32768 to 32767.")
                       .arg(box + 4)
                       .arg(field);
    }
    shown.texts[box] = std::get<QString>(text);
  }
  shown.texts[2] = format_general_result(values[2 * kResultCount - 1], QLocale());
  shown.warning = warning_;
  return shown;
}

void RunAction::end_run(const std::variant<Shown, QString>& outcome) {
  // Another window may go on while this one shows its message.
  lock_.release();
  if (const Shown* shown = std::get_if<Shown>(&outcome)) {
    controls_.show_results(shown->texts, inputs_, shown->warning);
  } else {
    controls_.show_run_failure(std::get<QString>(outcome));
  }
  emit finished();
}

}  // namespace pavresp
