#include "trained_range.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "net/constants.hpp"

namespace pavresp {

namespace {

// The gear-position transform the engine applies to inputs 1 and 2 before
// scaling, with the engine's own constants; their ranges in runs.info are
// in its units: transformed = (inches + offset) / divisor.
struct GearTransform {
  double offset;
};
constexpr double kPositionDivisor = pavnet::kPositionDivisor;
constexpr std::array<GearTransform, 2> kGearTransforms{{{pavnet::kXOffset}, {pavnet::kYOffset}}};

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
  const auto read_integer = [&reader]() -> std::optional<int> {
    const auto values = reader.read(1);
    return values ? to_integer(values->front()) : std::nullopt;
  };
  const auto unreadable = QStringLiteral("its network description is not in a form the front end reads");
  const std::optional<int> layer_count = read_integer();
  const std::optional<int> input_count = read_integer();
  if (!layer_count || !input_count || *layer_count < 0 || *input_count < 0) return unreadable;
  for (int layer = 0; layer < *layer_count; ++layer) {
    if (!read_integer()) return unreadable;
  }
  // The activation's low, high and gain.
  for (int i = 0; i < 3; ++i) {
    if (!reader.read(1)) return unreadable;
  }
  TrainedRange range;
  for (int input = 0; input < *input_count; ++input) {
    const auto values = reader.read(3);
    if (!values) {
      return reader.refused_a_form() ? unreadable : QStringLiteral("it ends before the range of input %1").arg(input + 1);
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

QString unknown_range_warning(const QString& reason) {
  return QStringLiteral("The trained range cannot be read from runs.info (%1). The values shown may be extrapolated.")
      .arg(reason);
}

}  // namespace pavresp
