#include "trained_range.hpp"

#include <algorithm>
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

constexpr int kBriefDigits = 4;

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
  // last record used is passed over, whatever it holds. Nothing when the
  // file ends first or a value taken is written in a form this reader does
  // not take.
  std::optional<QList<QByteArray>> read(int count) {
    QList<QByteArray> values;
    while (values.size() < count) {
      if (next_ >= records_.size()) return std::nullopt;
      QByteArray record = records_[next_++];
      if (const qsizetype cr = record.indexOf('\r'); cr >= 0) record.truncate(cr);
      record.replace('\t', ' ');
      if (record.trimmed().isEmpty()) continue;
      for (const QByteArray& piece : record.split(',')) {
        const QByteArray field = piece.simplified();
        // A null value.
        if (field.isEmpty()) return refuse();
        for (QByteArray value : field.split(' ')) {
          // A slash ends the value and the read: the values still to come
          // would keep what they held before.
          const qsizetype slash = value.indexOf('/');
          if (slash >= 0) value.truncate(slash);
          // Null values, repeat factors and quoted or parenthesised values
          // are the engine's alone.
          if (value.isEmpty()) return refuse();
          for (const char special : {'*', '\'', '"', '('}) {
            if (value.contains(special)) return refuse();
          }
          values << value;
          if (values.size() == count) return values;
          if (slash >= 0) return refuse();
        }
      }
    }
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
  const auto [end, error] =
      std::from_chars(text.constData(), text.constData() + text.size(), value);
  if (error != std::errc() || end != text.constData() + text.size() || !std::isfinite(value))
    return std::nullopt;
  char shortest[64];
  const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
  double widened = 0;
  std::from_chars(shortest, written.ptr, widened);
  return widened;
}

struct NetworkCounts {
  int inputs;
  int outputs;
  // No count beyond the engine's capacities, which it stops on itself.
  bool within_limits;
};

QString unreadable_network() {
  return QStringLiteral("its network description is not in a form the front end reads");
}

// Why the counts were not read: `record` is the one that holds a count in a
// form this reader does not take; without it, the description ended first
// (`ended`) or gives a count the engine stops on itself.
struct CountsUnread {
  std::optional<qsizetype> record;
  bool ended = false;
};

// The layer count, the input count and each computing layer's neuron count
// (the last is the output count). Reading stops at the first count beyond
// the engine's capacities, which it reports itself.
std::variant<NetworkCounts, CountsUnread> read_shape_counts(RecordReader& reader) {
  const auto read_integer = [&reader]() -> std::variant<int, CountsUnread> {
    const auto values = reader.read(1);
    const qsizetype record = reader.records_read() - 1;
    if (!values) {
      return reader.refused_a_form() ? CountsUnread{record} : CountsUnread{std::nullopt, true};
    }
    if (const std::optional<int> value = to_integer(values->front())) return *value;
    return CountsUnread{record};
  };
  const auto layer_count = read_integer();
  if (const auto* unread = std::get_if<CountsUnread>(&layer_count)) return *unread;
  const auto input_count = read_integer();
  if (const auto* unread = std::get_if<CountsUnread>(&input_count)) return *unread;
  const int layers = std::get<int>(layer_count);
  const int inputs = std::get<int>(input_count);
  if (layers < 0 || inputs < 0) return CountsUnread{};
  NetworkCounts counts{inputs, inputs,
                       layers <= pavnet::kMaxLayers && inputs <= pavnet::kMaxNeurons};
  for (int layer = 0; layer < layers && counts.within_limits; ++layer) {
    const auto neurons = read_integer();
    if (const auto* unread = std::get_if<CountsUnread>(&neurons)) return *unread;
    counts.outputs = std::get<int>(neurons);
    counts.within_limits = counts.outputs <= pavnet::kMaxNeurons;
  }
  return counts;
}

// The records before the input ranges: the counts and the activation's
// low, high and gain.
std::optional<NetworkCounts> read_counts(RecordReader& reader) {
  const auto counts = read_shape_counts(reader);
  if (!std::holds_alternative<NetworkCounts>(counts)) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    if (!reader.read(1)) return std::nullopt;
  }
  return std::get<NetworkCounts>(counts);
}

double to_inches(double transformed, const GearTransform& transform) {
  return std::round((transformed * kPositionDivisor - transform.offset) * kInchResolution) /
         kInchResolution;
}

// A number as the warning and the note show it: at most four significant
// digits after the integer part, in the user's form, so that the longest
// text of six inputs fits its label; an exponent for magnitudes no one
// types as digits.
QString brief_number(double value, const QLocale& locale) {
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  const double magnitude = std::fabs(value);
  if (value == 0) return QStringLiteral("0");
  if (magnitude >= 1e6 || magnitude < 1e-4) return plain.toString(value, 'g', kBriefDigits);
  const int decimals =
      std::max(0, kBriefDigits - 1 - static_cast<int>(std::floor(std::log10(magnitude))));
  QString text = local_fixed(value, decimals, locale);
  if (decimals > 0) {
    while (text.endsWith(locale.zeroDigit())) text.chop(1);
    if (text.endsWith(locale.decimalPoint())) text.chop(locale.decimalPoint().size());
  }
  // A value that rounds to zero keeps no sign.
  if (text == QStringLiteral("-0")) return QStringLiteral("0");
  return text;
}

// Values no pavement can have, whatever the network was trained on: a load
// transfer efficiency is a deflection ratio between 0 and 100 %, a
// subgrade's k is positive, and a concrete slab thinner than an inch is no
// slab. The network turns such inputs into numbers all the same.
struct PhysicalBounds {
  std::optional<double> below;  // smallest possible value, included
  bool below_excluded;          // the smallest value itself is impossible
  std::optional<double> above;  // largest possible value, included
};
constexpr std::array<PhysicalBounds, kInputCount> kPhysicalBounds{{
    {std::nullopt, false, std::nullopt},
    {std::nullopt, false, std::nullopt},
    {0, true, std::nullopt},
    {kThinnestSlab, false, std::nullopt},
    {0, false, 100},
    {0, false, 100},
}};

bool impossible(std::size_t input, double value) {
  const PhysicalBounds& bounds = kPhysicalBounds[input];
  if (bounds.below && (value < *bounds.below || (bounds.below_excluded && value == *bounds.below)))
    return true;
  return bounds.above && value > *bounds.above;
}

// The input's symbol and value in short form; a value beyond one of these
// bounds that its short form rounds to is said to lie beyond it ("LTE-y >
// 100"), so that it never reads as the bound itself.
QString value_with_symbol(std::size_t input, double value, std::optional<double> below,
                          std::optional<double> above, const QLocale& locale) {
  const QString brief = brief_number(value, locale);
  const auto rounds_to = [&](std::optional<double> bound) {
    return brief == brief_number(*bound, locale);
  };
  const QString relation = below && value < *below && rounds_to(below)   ? QStringLiteral("<")
                           : above && value > *above && rounds_to(above) ? QStringLiteral(">")
                                                                         : QStringLiteral("=");
  return QStringLiteral("%1 %2 %3")
      .arg(QLatin1String(kInputSymbols[input].symbol), relation, brief);
}

// The inputs no pavement can have, each with its value; empty when there
// are none.
QStringList impossible_inputs(const InputVector& inputs, const QLocale& locale) {
  QStringList named;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (impossible(i, inputs[i])) {
      named << value_with_symbol(i, inputs[i], kPhysicalBounds[i].below, kPhysicalBounds[i].above,
                                 locale) +
                   QLatin1Char(' ') + QLatin1String(kInputSymbols[i].unit);
    }
  }
  return named;
}

QString with_impossible_inputs(const QStringList& impossible, const QString& rest,
                               const QString& extrapolated) {
  if (impossible.isEmpty()) return rest.isEmpty() ? rest : rest + QLatin1Char(' ') + extrapolated;
  QString text =
      QStringLiteral("Not physically possible: ") + impossible.join(QStringLiteral(", "));
  // "in." ends the sentence as well.
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  if (!rest.isEmpty()) text += QLatin1Char(' ') + rest;
  return text + QStringLiteral(" The values shown mean nothing.");
}

}  // namespace

std::optional<QString> foreign_network(const QByteArray& run_description, bool cut) {
  RecordReader reader(run_description);
  const auto read = read_shape_counts(reader);
  if (const auto* unread = std::get_if<CountsUnread>(&read)) {
    // The engine reads on where the part read ends.
    if (unread->ended && cut) {
      return QStringLiteral(
                 "The engine's network cannot be checked against these inputs: runs.info gives "
                 "no counts in the lines that end within its first %1 bytes")
          .arg(kDescriptionReadLimit);
    }
    if (!unread->record) return std::nullopt;
    // The engine may read such a count as another number or as none, and
    // then end as if all had gone well.
    QByteArray record = reader.record(*unread->record);
    if (record.endsWith('\r')) record.chop(1);
    return QStringLiteral(
               "The engine's network cannot be checked against these inputs: line %1 "
               "of runs.info, \"%2\", gives a count in a form the front end does not "
               "read")
        .arg(*unread->record + 1)
        .arg(quoted_field(QString::fromLatin1(record)));
  }
  const NetworkCounts& counts = std::get<NetworkCounts>(read);
  if (!counts.within_limits || (counts.inputs == static_cast<int>(kInputCount) &&
                                counts.outputs == static_cast<int>(kOutputCount)))
    return std::nullopt;
  const auto counted = [](int count, const char* thing) {
    return QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(thing),
                                                    QLatin1String(count == 1 ? "" : "s"));
  };
  return QStringLiteral(
             "The engine's network is not one for these inputs: runs.info describes a network "
             "of %1 and %2, not of %3 and %4")
      .arg(counted(counts.inputs, "input"), counted(counts.outputs, "output"))
      .arg(kInputCount)
      .arg(kOutputCount);
}

std::variant<TrainedRange, QString> read_trained_range(const QByteArray& run_description) {
  RecordReader reader(run_description);
  const std::optional<NetworkCounts> counts = read_counts(reader);
  if (!counts) return unreadable_network();
  TrainedRange range;
  for (int input = 0; input < counts->inputs; ++input) {
    const auto values = reader.read(3);
    if (!values) {
      return reader.refused_a_form()
                 ? unreadable_network()
                 : QStringLiteral("it ends before the range of input %1").arg(input + 1);
    }
    std::optional<double> min = to_real((*values)[1]);
    std::optional<double> max = to_real((*values)[2]);
    if (!min || !max)
      return QStringLiteral("the range of input %1 is not a pair of numbers").arg(input + 1);
    if (input < static_cast<int>(kGearTransforms.size())) {
      min = to_inches(*min, kGearTransforms[static_cast<std::size_t>(input)]);
      max = to_inches(*max, kGearTransforms[static_cast<std::size_t>(input)]);
    }
    range.push_back({*min, *max});
  }
  return range;
}

QString extrapolation_warning(const InputVector& inputs, const TrainedRange& range,
                              const QLocale& locale) {
  QStringList outside;
  for (std::size_t i = 0; i < inputs.size() && i < range.size(); ++i) {
    const double value = inputs[i];
    if (value >= range[i].min && value <= range[i].max) continue;
    // An impossible value is named once, as impossible.
    if (impossible(i, value)) continue;
    outside << QStringLiteral("%1 (%2\u2013%3 %4)")
                   .arg(value_with_symbol(i, value, range[i].min, range[i].max, locale),
                        brief_number(range[i].min, locale), brief_number(range[i].max, locale),
                        QLatin1String(kInputSymbols[i].unit));
  }
  const QString rest = outside.isEmpty() ? QString()
                                         : QStringLiteral("Outside the trained range: %1.")
                                               .arg(outside.join(QStringLiteral(", ")));
  return with_impossible_inputs(impossible_inputs(inputs, locale), rest,
                                QStringLiteral("The values shown are extrapolated."));
}

QString unknown_range_warning(const InputVector& inputs, const QString& reason,
                              const QLocale& locale) {
  const QString rest =
      QStringLiteral("The trained range cannot be read from runs.info (%1).").arg(reason);
  return with_impossible_inputs(impossible_inputs(inputs, locale), rest,
                                QStringLiteral("The values shown may be extrapolated."));
}

QString outdated_note(const InputVector& inputs, bool run_failed, const QLocale& locale) {
  QStringList values;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    values << value_with_symbol(i, inputs[i], std::nullopt, std::nullopt, locale) +
                  QLatin1Char(' ') + QLatin1String(kInputSymbols[i].unit);
  }
  const QString start =
      run_failed ? QStringLiteral("The last run failed. The values shown are from an earlier run")
                 : QStringLiteral("Not for the inputs shown: the values shown are");
  return QStringLiteral("%1 for %2. Press \u201cRun ANN\u201d for the inputs shown.")
      .arg(start, values.join(QStringLiteral(", ")));
}

std::variant<QByteArray, QString> with_deflection_in_thousandths(
    const QByteArray& run_description) {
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
    const auto written =
        std::to_chars(text, text + sizeof text, static_cast<float>(held * kThousandthsPerInch));
    return QByteArray(text, written.ptr - text);
  };
  records[last] = stored(*min) + ' ' + stored(*max) + line_end;
  return records.join('\n');
}

}  // namespace pavresp
