/*
 * Runs the slab model as a child process and turns the text it prints into a mesh or a solution. A
 * case goes out as command-line arguments; the callback gets the raw standard output, or a message
 * when the program cannot start, crashes or exits with a nonzero code. The two readers take such
 * output separately and return a complete value or a message, not a partly filled result. process_
 * marks the run under way, and handlers drop signals from a process that no longer matches it.
 */
#include "slab_model.hpp"

#include <charconv>
#include <cmath>

namespace pavresp {

namespace {

// Skips the first words and converts the rest. With skip 1, "x 0 2.5" gives {0, 2.5} and "x "
// gives an empty list, so callers must check the size.
std::optional<std::vector<double>> numbers(const QByteArray& line, qsizetype skip) {
  const QList<QByteArray> words = line.simplified().split(' ');
  if (words.size() < skip) return std::nullopt;
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(words.size() - skip));
  for (qsizetype i = skip; i < words.size(); ++i) {
    double value = 0;
    const QByteArray& word = words[i];
    const auto [end, error] =
        std::from_chars(word.constData(), word.constData() + word.size(), value);
    // from_chars stops at the first character that does not fit, so "1.5in" would pass as 1.5
    // without the end test; it also takes "inf" and "nan", which the last test rejects.
    if (error != std::errc() || end != word.constData() + word.size() || !std::isfinite(value)) {
      return std::nullopt;
    }
    values.push_back(value);
  }
  return values;
}

QString malformed(const char* what) {
  return QStringLiteral("The slab model's output cannot be read: %1.").arg(QLatin1String(what));
}

}  // namespace

std::variant<SlabMesh, QString> read_slab_mesh(const QByteArray& output) {
  const QList<QByteArray> lines = output.split('\n');
  if (lines.size() < 2 || !lines[0].startsWith("x ") || !lines[1].startsWith("y ")) {
    return malformed("no grid lines");
  }
  const auto xs = numbers(lines[0], 1), ys = numbers(lines[1], 1);
  if (!xs || !ys || xs->size() < 2 || ys->size() < 2)
    return malformed("grid lines that are not numbers");
  return SlabMesh{*xs, *ys};
}

std::variant<SlabSolution, QString> read_slab_solution(const QByteArray& output) {
  const QList<QByteArray> lines = output.split('\n');
  SlabSolution solution{};
  const auto first = lines.isEmpty() ? std::nullopt : numbers(lines.front(), 0);
  if (!first || first->size() != 3) return malformed("its first line is not three numbers");
  std::copy(first->begin(), first->end(), solution.responses);
  const qsizetype field = lines.indexOf("field");
  if (field < 0) return malformed("it has no nodal field");
  int maxima = 0;
  for (qsizetype i = field + 1; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    if (line.startsWith("slab ")) {
      const auto counts = numbers(line, 1);
      // Five value lines must follow the header. With the header at index 10 they are 11 to 15, so
      // at least 16 lines are needed; i then moves to 15 and the loop's own step to 16.
      if (!counts || counts->size() != 3 || i + 5 >= lines.size())
        return malformed("a slab's header");
      SlabNodes nodes;
      std::vector<double>* parts[] = {&nodes.xs, &nodes.ys, &nodes.sigma_x, &nodes.sigma_y,
                                      &nodes.deflection};
      const char* const names[] = {"xs ", "ys ", "sigma_x ", "sigma_y ", "deflection "};
      for (int part = 0; part < 5; ++part) {
        const QByteArray& values = lines[i + 1 + part];
        const auto read = values.startsWith(names[part]) ? numbers(values, 1) : std::nullopt;
        if (!read) return malformed("a slab's nodal values");
        *parts[part] = *read;
      }
      const std::size_t nodes_count = nodes.xs.size() * nodes.ys.size();
      // The header's second and third numbers are the node counts in x and y: 3 and 4 require 12
      // values in each nodal list. This keeps the index j nx + i within the lists.
      if (nodes.xs.size() != (*counts)[1] || nodes.ys.size() != (*counts)[2] ||
          nodes.sigma_x.size() != nodes_count || nodes.sigma_y.size() != nodes_count ||
          nodes.deflection.size() != nodes_count) {
        return malformed("a slab's node count");
      }
      solution.slabs.push_back(std::move(nodes));
      i += 5;
    } else if (line.startsWith("maximum ")) {
      // Skips the keyword and one more word. Four numbers are required, but the fourth is not
      // kept; maxima are stored in the order of their lines.
      const auto values = numbers(line, 2);
      if (!values || values->size() != 4 || maxima >= 3) return malformed("a maximum");
      solution.maxima[maxima++] = {(*values)[0], (*values)[1], (*values)[2]};
    }
  }
  if (solution.slabs.size() != 4 || maxima != 3)
    return malformed("not four slabs and three maxima");
  return solution;
}

QStringList case_arguments(const InputVector& inputs) {
  QStringList arguments;
  for (double value : inputs) arguments << shortest_decimal(value, QStringLiteral("."));
  return arguments;
}

SlabModelRun::SlabModelRun(const FrontEndSetup& setup, QObject* parent)
    : QObject(parent), setup_(setup) {}

SlabModelRun::~SlabModelRun() { cancel(); }

void SlabModelRun::cancel() {
  if (process_ == nullptr) return;
  // Cleared and disconnected before the kill, because waitForFinished can emit signals and the
  // cancelled run's callback must not be called.
  QProcess* process = std::exchange(process_, nullptr);
  done_ = nullptr;
  process->disconnect(this);
  process->kill();
  process->waitForFinished();
  process->deleteLater();
}

void SlabModelRun::start(const QStringList& arguments, Done done) {
  cancel();
  done_ = std::move(done);
  auto* process = new QProcess(this);
  process_ = process;
  process->setProgram(setup_.slab_model_path());
  process->setArguments(arguments);
  process->setStandardInputFile(QProcess::nullDevice());
  connect(process, &QProcess::finished, this,
          [this, process](int exit_code, QProcess::ExitStatus exit_status) {
            ended(process, exit_code, exit_status);
          });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    // A program that fails to start emits no finished signal, so the run is ended here; after a
    // crash finished still follows, and ended() reports it.
    if (error != QProcess::FailedToStart || process != process_) return;
    const QString message = QStringLiteral("The slab model cannot be started: %1\n%2")
                                .arg(setup_.slab_model_path(), process->errorString());
    process_ = nullptr;
    process->deleteLater();
    std::exchange(done_, nullptr)(message);
  });
  process->start();
}

void SlabModelRun::ended(QProcess* process, int exit_code, QProcess::ExitStatus exit_status) {
  if (process != process_) return;
  process_ = nullptr;
  // Deletion waits for the event loop, so the output can still be read below.
  process->deleteLater();
  const QByteArray output = process->readAllStandardOutput();
  const QString errors = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
  // Taken out of the member before the call, so that the callback may start a new run, which sets
  // done_ again, without destroying the function being executed.
  const Done done = std::exchange(done_, nullptr);
  if (exit_status != QProcess::NormalExit || exit_code != 0) {
    // The model's first line of complaint says what it cannot take.
    const QString reason = errors.section(QLatin1Char('\n'), 0, 0);
    done(exit_status == QProcess::CrashExit
             ? QStringLiteral("The slab model crashed.")
             : QStringLiteral("The slab model refused the case: %1").arg(reason));
    return;
  }
  done(output);
}

}  // namespace pavresp
