#include "run_action.hpp"

#include "engine_outcome.hpp"
#include "exchange_files.hpp"
#include "trained_range.hpp"

#include <QLocale>

namespace pavresp {

RunAction::RunAction(FormControls& controls, const FrontEndSetup& setup, FolderLock& lock, QObject* parent)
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
      end_run(QStringLiteral("Type mismatch: the %1 \"%2\" is not a number.").arg(QLatin1String(kInputNames[i]), text));
      return;
    }
    inputs_[i] = *value;
  }
  lock_.acquire([this] { write_query_and_start_engine(); }, [this](const QString& message) { end_run(message); });
}

void RunAction::write_query_and_start_engine() {
  if (const auto reason = write_whole_file(setup_.query_path(), format_query(inputs_))) {
    end_run(QStringLiteral("The query file cannot be created: %1\n%2").arg(setup_.query_path(), *reason));
    return;
  }
  // The range the values will be judged by is the one the engine reads
  // now. When runs.info cannot be read the engine's own report says so.
  const auto description = read_whole_file(setup_.run_description_path());
  if (const QByteArray* bytes = std::get_if<QByteArray>(&description)) {
    const auto range = read_trained_range(*bytes);
    warning_ = std::holds_alternative<TrainedRange>(range)
                   ? extrapolation_warning(inputs_, std::get<TrainedRange>(range), QLocale())
                   : unknown_range_warning(std::get<QString>(range));
  } else {
    warning_ = unknown_range_warning(std::get<QString>(description));
  }

  engine_.start(setup_.install_dir,
                [this](const std::variant<EngineEnd, QString>& outcome) { engine_ended(outcome); });
}

void RunAction::engine_ended(const std::variant<EngineEnd, QString>& outcome) {
  if (const auto failure = engine_failure(outcome)) {
    end_run(*failure);
    return;
  }
  end_run(read_results());
}

std::variant<RunAction::Shown, QString> RunAction::read_results() const {
  const auto content = read_whole_file(setup_.results_path());
  if (const QString* reason = std::get_if<QString>(&content)) {
    return QStringLiteral("The results file cannot be read: %1\n%2").arg(setup_.results_path(), *reason);
  }
  constexpr std::size_t kValuesRead = 2 * kResultCount;
  const std::vector<ResultValue> values = read_result_values(std::get<QByteArray>(content), kValuesRead);
  if (values.size() < kValuesRead) {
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
      const QString field = format_general_result(value, QLocale::c());
      return *failure == IntegerFailure::kNotANumber
                 ? QStringLiteral("Type mismatch: result value %1 \"%2\" is not a number.").arg(box + 4).arg(field)
                 : QStringLiteral("Overflow: result value %1 (%2) lies outside -32768 to 32767.").arg(box + 4).arg(field);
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
    controls_.show_results(shown->texts, shown->warning);
  } else {
    controls_.show_failure(std::get<QString>(outcome));
  }
  emit finished();
}

}  // namespace pavresp
