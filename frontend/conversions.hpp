#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace pavresp {

// The network's inputs, and its outputs: the two stresses and the deflection.
inline constexpr std::size_t kInputCount = 6;
inline constexpr std::size_t kOutputCount = 3;
using InputVector = std::array<double, kInputCount>;

// Text of an input list to a number, read by the user's locale: blanks
// around it, a sign, the locale's decimal and group separators and an
// exponent are accepted. Infinities and NaN are refused, because the engine
// cannot read them back.
std::optional<double> convert_input(const QString& text, const QLocale& locale);

// Why convert_input refuses a list's text: a sentence that names the input,
// "the slab thickness "12 in." is not a number", or, for a number too large
// for a double, "the slab thickness "1e400" lies beyond the range of a
// number".
struct InputFailure {
  bool too_large;
  QString sentence;
};
InputFailure input_failure(const char* input_name, const QString& text, const QLocale& locale);

// The shortest plain decimal text that reads back as the same double: never
// an exponent, no point for a whole value, "0" before the point below 1,
// and negative zero written as "0".
QString shortest_decimal(double value, const QString& decimal_point);

// query.info as the engine reads it: one number a line, each ended by CR LF.
QByteArray format_query(const InputVector& inputs);

// One value read from results.out: a number, or the field's text when the
// field is not a number (the engine fills a field that overflows with '*').
using ResultValue = std::variant<double, QString>;

// The first `count` values of results.out, or fewer when the file ends
// first. Blanks and line ends before a field are skipped; a field ends at a
// comma or at the end of its line.
std::vector<ResultValue> read_result_values(const QByteArray& bytes, std::size_t count);

enum class IntegerFailure { kNotANumber, kOutOfRange };

// Stress values: rounded to the nearest integer, ties to even, and held to
// the 16-bit range the result boxes have always shown.
std::variant<QString, IntegerFailure> format_integer_result(const ResultValue& value);

// Deflection: the value unrounded in its shortest decimal text with the
// user's decimal separator; a value read as text is shown as that text.
QString format_general_result(const ResultValue& value, const QLocale& locale);

// A number with this many decimals, as a window shows it: the user's
// decimal separator and no group separator, which would read as a decimal
// separator elsewhere.
QString local_fixed(double value, int decimals, const QLocale& locale);

// A field or line quoted in a message: enough of it to recognise it, with
// control characters shown as "?".
QString quoted_field(const QString& field);

}  // namespace pavresp
