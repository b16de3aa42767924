/*
 * Converts between the text a user types, the numbers, and the text of query and result files.
 * Typed text and displayed numbers follow a locale, while the files use a point whatever the
 * locale. Result fields become a number where they have the decimal form and fit a double, and
 * stay text otherwise, so the formatters must handle both alternatives.
 */
#include "conversions.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace pavresp {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal number form of the result records: optional sign, digits with
// at most one point (".5" and "5." included), optional exponent.
bool is_decimal_number(const QByteArray& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  qsizetype mantissa_digits = 0;
  while (i < n && is_digit(text[i])) ++i, ++mantissa_digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && is_digit(text[i])) ++i, ++mantissa_digits;
  }
  // Refuses a lone sign or point, which the optional parts above would let through.
  if (mantissa_digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    qsizetype exponent_digits = 0;
    while (i < n && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // Anything left over, such as the "x" in "1.5x", makes the field text.
  return i == n;
}

// The form is checked first because from_chars would also accept "inf" and "nan". A field like
// "1e999" has the form but exceeds a double, so it stays text too.
ResultValue to_result_value(const QByteArray& field) {
  if (is_decimal_number(field)) {
    // from_chars takes no leading '+'.
    const char* first = field.constData() + (field.startsWith('+') ? 1 : 0);
    const char* last = field.constData() + field.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc() && end == last) return value;
  }
  return QString::fromLatin1(field);
}

}  // namespace

// Also refuses an infinity or NaN that the locale's conversion accepts, so callers get finite
// numbers.
std::optional<double> convert_input(const QString& text, const QLocale& locale) {
  bool ok = false;
  const double value = locale.toDouble(text, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

InputFailure input_failure(const char* input_name, const QString& text, const QLocale& locale) {
  bool ok = false;
  // The locale's conversion gives an infinity for a number beyond the
  // range, and zero for any other text it refuses.
  const bool too_large = std::isinf(locale.toDouble(text, &ok)) && !ok;
  return {too_large, QStringLiteral("the %1 \"%2\" %3")
                         .arg(QLatin1String(input_name), quoted_field(text),
                              too_large ? QStringLiteral("lies beyond the range of a number")
                                        : QStringLiteral("is not a number"))};
}

QString shortest_decimal(double value, const QString& decimal_point) {
  // Catches negative zero as well, which would otherwise print as "-0".
  if (value == 0.0) return QStringLiteral("0");
  // Wide enough for the longest fixed form of any finite double.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  QString text = QString::fromLatin1(buffer, result.ptr - buffer);
  text.replace(QLatin1Char('.'), decimal_point);
  return text;
}

QByteArray format_query(const InputVector& inputs) {
  QByteArray bytes;
  for (const double value : inputs) {
    bytes += shortest_decimal(value, QStringLiteral(".")).toLatin1();
    bytes += "\r\n";
  }
  return bytes;
}

std::vector<ResultValue> read_result_values(const QByteArray& bytes, std::size_t count) {
  std::vector<ResultValue> values;
  qsizetype i = 0;
  const qsizetype n = bytes.size();
  while (values.size() < count) {
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
      ++i;
    if (i == n) break;
    const qsizetype start = i;
    while (i < n && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') ++i;
    // Blanks inside a field are kept, so "1 2" is one text field, not two numbers.
    QByteArray field = bytes.mid(start, i - start);
    while (field.endsWith(' ') || field.endsWith('\t')) field.chop(1);
    values.push_back(to_result_value(field));
    // Takes a single comma, so "1,,2" gives an empty text between the numbers. A comma at the very
    // end adds no field.
    if (i < n && bytes[i] == ',') ++i;
  }
  return values;
}

std::variant<QString, IntegerFailure> format_integer_result(const ResultValue& value) {
  const double* number = std::get_if<double>(&value);
  if (number == nullptr) return IntegerFailure::kNotANumber;
  // The default rounding mode sends halves to the even neighbour.
  const double rounded = std::nearbyint(*number);
  // Tested after rounding: 32767.4 passes as 32767, while 32767.5 goes to 32768 and fails. The
  // negated form also turns away a NaN, and the cast below relies on the range.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return IntegerFailure::kOutOfRange;
  return QString::number(static_cast<int>(rounded));
}

QString format_general_result(const ResultValue& value, const QLocale& locale) {
  if (const QString* text = std::get_if<QString>(&value)) return *text;
  return shortest_decimal(std::get<double>(value), locale.decimalPoint());
}

QString local_fixed(double value, int decimals, const QLocale& locale) {
  // The option is set on a copy, leaving the caller's locale as it was.
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return plain.toString(value, 'f', decimals);
}

QString quoted_field(const QString& field) {
  constexpr qsizetype kQuotedFieldLength = 40;
  QString shown = field.left(kQuotedFieldLength);
  // Not half of a character that takes two units.
  if (shown.size() < field.size() && shown.back().isHighSurrogate()) shown.chop(1);
  // Nor a control or a direction mark that would reorder the message.
  for (QChar& c : shown) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
      c = QLatin1Char('?');
  }
  // The replacements above keep the length, so a shorter text here means it was cut, and the
  // ellipsis says so.
  return shown.size() == field.size() ? shown : shown + QStringLiteral("\u2026");
}

}  // namespace pavresp
