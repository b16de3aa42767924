#include "trained_range.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace pavresp {

namespace {

// The gear-position transform the engine applies to inputs 1 and 2 before
// scaling; their ranges in runs.info are in its units:
// transformed = (inches + offset) / divisor.
struct GearTransform {
  double offset;
};
constexpr double kPositionDivisor = 300;
// The 4-byte reals the engine uses: the x offset is one step above 65.145.
constexpr std::array<GearTransform, 2> kGearTransforms{{{65.14500427246094}, {34.375}}};

// Back in inches, the transform and the 4-byte rounding leave errors near
// 1e-5 in.; rounding to a thousandth gives the trained bounds as typed.
constexpr double kInchResolution = 1000;

struct InputName {
  const char* symbol;
  const char* unit;
};
constexpr std::array<InputName, kInputCount> kInputSymbols{{
    {"x", "in."},
    {"y", "in."},
    {"k", "psi/in."},
    {"t", "in."},
    {"LTE-x", "%"},
    {"LTE-y", "%"},
}};

// The records of a run description as the engine reads them: a record ends
// at LF, a CR ends its data, and its values are separated by blanks, tabs
// or one comma.
class RecordReader {
 public:
  explicit RecordReader(const QByteArray& bytes) : records_(bytes.split('\n')) {
    // A final LF ends the last record; it does not begin another.
    if (!records_.isEmpty() && records_.last().isEmpty()) records_.removeLast();
  }

  // One read: `count` value texts from the next record on; the rest of the
  // last record used is passed over. Nothing when the file ends first or a
  // value is written in a form this reader does not take.
  std::optional<QList<QByteArray>> read(int count) {
    QList<QByteArray> values;
    while (values.size() < count) {
      if (next_ >= records_.size()) return std::nullopt;
      QByteArray record = records_[next_++];
      if (const qsizetype cr = record.indexOf('\r'); cr >= 0) record.truncate(cr);
      // Repeat factors, null values and quoted, parenthesised or slashed
      // values are the engine's alone.
      for (const char special : {'*', '/', '\'', '"', '('}) {
        if (record.contains(special)) return refuse();
      }
      record.replace('\t', ' ');
      if (record.trimmed().isEmpty()) continue;
      for (const QByteArray& piece : record.split(',')) {
        const QByteArray field = piece.simplified();
        if (field.isEmpty()) return refuse();
        for (const QByteArray& value : field.split(' ')) values << value;
      }
    }
    values.resize(count);
    return values;
  }

  // Whether the last read failed on a form rather than at the end.
  bool refused_a_form() const { return refused_a_form_; }

  // The number of records read so far, and the text of one of them.
  qsizetype records_read() const { return next_; }
  const QByteArray& record(qsizetype index) const { return records_[index]; }

 private:
  std::nullopt_t refuse() {
    refused_a_form_ = true;
    return std::nullopt;
  }

  bool refused_a_form_ = false;
  QList<QByteArray> records_;
  qsizetype next_ = 0;
};

std::optional<int> to_integer(const QByteArray& text) {
  const char* first = text.constData() + (text.startsWith('+') ? 1 : 0);
  const char* last = text.constData() + text.size();
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

// A real as the engine stores it, a 4-byte real, in the shortest decimal
// that stands for it.
std::optional<double> to_real(QByteArray text) {
  if (text.startsWith('+')) text.remove(0, 1);
  text.replace('d', 'e').replace('D', 'e');
  float value = 0;
  const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), value);
  if (error != std::errc() || end != text.constData() + text.size() || !std::isfinite(value)) return std::nullopt;
  char shortest[64];
  const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
  double widened = 0;
  std::from_chars(shortest, written.ptr, widened);
  return widened;
}

struct NetworkCounts {
  int inputs;
  int outputs;
};

QString unreadable_network() { return QStringLiteral("its network description is not in a form the front end reads"); }

// The records before the input ranges: the layer count, the input count,
// each computing layer's neuron count (the last is the output count) and
// the activation's low, high and gain.
std::optional<NetworkCounts> read_counts(RecordReader& reader) {
  const auto read_integer = [&reader]() -> std::optional<int> {
    const auto values = reader.read(1);
    return values ? to_integer(values->front()) : std::nullopt;
  };
  const std::optional<int> layer_count = read_integer();
  const std::optional<int> input_count = read_integer();
  if (!layer_count || !input_count || *layer_count < 0 || *input_count < 0) return std::nullopt;
  NetworkCounts counts{*input_count, *input_count};
  for (int layer = 0; layer < *layer_count; ++layer) {
    const std::optional<int> neurons = read_integer();
    if (!neurons) return std::nullopt;
    counts.outputs = *neurons;
  }
  for (int i = 0; i < 3; ++i) {
    if (!reader.read(1)) return std::nullopt;
  }
  return counts;
}

double to_inches(double transformed, const GearTransform& transform) {
  return std::round((transformed * kPositionDivisor - transform.offset) * kInchResolution) / kInchResolution;
}

// A number as the warning shows it: plain decimals in the user's form, an
// exponent only for magnitudes no one types as digits.
QString brief_number(double value, const QLocale& locale) {
  const double magnitude = std::fabs(value);
  if (value != 0 && (magnitude >= 1e7 || magnitude < 1e-6)) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', QLocale::FloatingPointShortest);
  }
  return shortest_decimal(value, locale.decimalPoint());
}

}  // namespace

std::variant<TrainedRange, QString> read_trained_range(const QByteArray& run_description) {
  RecordReader reader(run_description);
  const std::optional<NetworkCounts> counts = read_counts(reader);
  if (!counts) return unreadable_network();
  TrainedRange range;
  for (int input = 0; input < counts->inputs; ++input) {
    const auto values = reader.read(3);
    if (!values) {
      return reader.refused_a_form() ? unreadable_network() : QStringLiteral("it ends before the range of input %1").arg(input + 1);
    }
    std::optional<double> min = to_real((*values)[1]);
    std::optional<double> max = to_real((*values)[2]);
    if (!min || !max) return QStringLiteral("the range of input %1 is not a pair of numbers").arg(input + 1);
    if (input < static_cast<int>(kGearTransforms.size())) {
      min = to_inches(*min, kGearTransforms[static_cast<std::size_t>(input)]);
      max = to_inches(*max, kGearTransforms[static_cast<std::size_t>(input)]);
    }
    range.push_back({*min, *max});
  }
  return range;
}

QString extrapolation_warning(const InputVector& inputs, const TrainedRange& range, const QLocale& locale) {
  QStringList outside;
  for (std::size_t i = 0; i < inputs.size() && i < range.size(); ++i) {
    const double value = inputs[i];
    if (value >= range[i].min && value <= range[i].max) continue;
    outside << QStringLiteral("%1 = %2 (%3\u2013%4 %5)")
                   .arg(QLatin1String(kInputSymbols[i].symbol), brief_number(value, locale),
                        brief_number(range[i].min, locale), brief_number(range[i].max, locale),
                        QLatin1String(kInputSymbols[i].unit));
  }
  if (outside.isEmpty()) return {};
  return QStringLiteral("Outside the trained range: %1. The values shown are extrapolated.")
      .arg(outside.join(QStringLiteral(", ")));
}

std::variant<QByteArray, QString> with_deflection_in_thousandths(const QByteArray& run_description) {
  RecordReader reader(run_description);
  const std::optional<NetworkCounts> counts = read_counts(reader);
  if (!counts || counts->outputs <= kDeflectionOutput) return unreadable_network();
  for (int input = 0; input < counts->inputs; ++input) {
    if (!reader.read(3)) return unreadable_network();
  }
  for (int output = 0; output < kDeflectionOutput; ++output) {
    if (!reader.read(2)) return unreadable_network();
  }
  const auto values = reader.read(2);
  if (!values) return unreadable_network();
  // The range must be a record of its own, to be replaced whole.
  const qsizetype last = reader.records_read() - 1;
  const QByteArray& record = reader.record(last);
  if (RecordReader(record).read(3) || !RecordReader(record).read(2)) {
    return QStringLiteral("the deflection's output range does not have a line of its own");
  }
  const std::optional<double> min = to_real((*values)[0]);
  const std::optional<double> max = to_real((*values)[1]);
  if (!min || !max) return QStringLiteral("the deflection's output range is not a pair of numbers");
  QList<QByteArray> records = run_description.split('\n');
  const QByteArray line_end = record.endsWith('\r') ? "\r" : "";
  // A thousand times the 4-byte real the engine holds (to_real gives its
  // shortest decimal, which converts back to it), written as the nearest
  // 4-byte real in its shortest decimals, which every reader takes alike.
  const auto stored = [](double value) {
    const double held = static_cast<float>(value);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(held * kThousandthsPerInch));
    return QByteArray(text, written.ptr - text);
  };
  records[last] = stored(*min) + ' ' + stored(*max) + line_end;
  return records.join('\n');
}

QString unknown_range_warning(const QString& reason) {
  return QStringLiteral("The trained range cannot be read from runs.info (%1). The values shown may be extrapolated.")
      .arg(reason);
}

}  // namespace pavresp
