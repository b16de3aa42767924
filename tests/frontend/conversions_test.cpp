/*
 * Checks how typed texts become numbers, how six numbers become the bytes of a query, and how
 * result bytes become values and then shown text. Most tests are tables: a data slot fills the
 * rows, and the slot of the same name fetches one row and compares the outcome of the conversion.
 * Result values are a variant of number or text, which the helpers turn into strings before lists
 * are compared. The tests share no changing state, so their order does not matter.
 */
#include "conversions.hpp"

#include <QtTest>

using pavresp::ResultValue;

// QTest columns and QFETCH carry values as metatypes, so integer_results_data needs this
// registration. The macro specialises a Qt template and must stay outside any namespace.
Q_DECLARE_METATYPE(ResultValue)

namespace {

// Here the comma is the decimal sign and the point separates groups, the reverse of the C locale.
// Being fixed, it keeps the rows independent of the machine's own locale.
const QLocale kGerman(QLocale::German, QLocale::Germany);

// The prefix keeps a number apart from a text with the same characters. Seventeen significant
// digits tell any two different doubles apart, which is why .050 appears as 0.050000000000000003.
QString describe(const ResultValue& value) {
  if (const double* number = std::get_if<double>(&value))
    return QStringLiteral("number %1").arg(*number, 0, 'g', 17);
  return QStringLiteral("text \"%1\"").arg(std::get<QString>(value));
}

QStringList describe_all(const std::vector<ResultValue>& values) {
  QStringList out;
  for (const ResultValue& value : values) out << describe(value);
  return out;
}

}  // namespace

// Qt Test pairs slots by name: X_data runs first, then X once for each row. Renaming one without
// the other breaks the pair.
class TestConversions : public QObject {
  Q_OBJECT

 private slots:
  void input_conversion_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("value");
    // For a refused text: whether its message says it is too large rather
    // than no number.
    QTest::addColumn<bool>("too_large");
    const QLocale c = QLocale::c();
    QTest::newRow("blanks around") << c << " 40 " << true << 40.0 << false;
    QTest::newRow("tabs around") << c << "\t7\t" << true << 7.0 << false;
    QTest::newRow("plus sign") << c << "+40" << true << 40.0 << false;
    QTest::newRow("negative fraction") << c << "-2.5" << true << -2.5 << false;
    QTest::newRow("leading point") << c << ".5" << true << 0.5 << false;
    QTest::newRow("leading zeros") << c << "0040.50" << true << 40.5 << false;
    QTest::newRow("group separator") << c << "1,000.5" << true << 1000.5 << false;
    QTest::newRow("exponent") << c << "1.5e3" << true << 1500.0 << false;
    QTest::newRow("huge but finite") << c << "1e300" << true << 1e300 << false;
    QTest::newRow("german decimal comma") << kGerman << "2,5" << true << 2.5 << false;
    QTest::newRow("german groups") << kGerman << "1.234,5" << true << 1234.5 << false;
    QTest::newRow("german exponent") << kGerman << "1,5e3" << true << 1500.0 << false;
    QTest::newRow("german leading comma") << kGerman << "-,5" << true << -0.5 << false;
    QTest::newRow("initial text") << c << "X-Distance" << false << 0.0 << false;
    QTest::newRow("empty") << c << "" << false << 0.0 << false;
    QTest::newRow("blanks only") << c << "   " << false << 0.0 << false;
    QTest::newRow("unit after number") << c << "40 in." << false << 0.0 << false;
    QTest::newRow("infinity") << c << "inf" << false << 0.0 << false;
    QTest::newRow("not a number") << c << "nan" << false << 0.0 << false;
    // 1e400 has the form of a number but exceeds the largest double, about 1.8e308. It must be
    // refused as too large, whereas "inf" above is refused as no number.
    QTest::newRow("overflow") << c << "1e400" << false << 0.0 << true;
    QTest::newRow("negative overflow") << c << " -1e400" << false << 0.0 << true;
    QTest::newRow("german overflow") << kGerman << "1,5e400" << false << 0.0 << true;
    QTest::newRow("misplaced group separator") << c << "12,34,567" << false << 0.0 << false;
    // Dropping the point as a separator would turn 40.5 into 405. Only one digit follows it, not a
    // group of three, so the text must be refused.
    QTest::newRow("german point is a group separator")
        << kGerman << "40.5" << false << 0.0 << false;
    QTest::newRow("c comma is a group separator") << c << "2,5" << false << 0.0 << false;
  }
  void input_conversion() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(double, value);
    QFETCH(bool, too_large);
    const std::optional<double> converted = pavresp::convert_input(text, locale);
    // QCOMPARE leaves the function when it fails, so the dereference below is reached only when a
    // value is present.
    QCOMPARE(converted.has_value(), accepted);
    if (accepted) QCOMPARE(*converted, value);
    if (!accepted)
      QCOMPARE(pavresp::input_failure("x-distance", text, locale).too_large, too_large);
  }

  // A text quoted in a message is cut after 40 characters, and shows its
  // control characters as "?", which a message box would pass over.
  void quoted_text() {
    // Forty characters is the longest text left whole; with 41, the first 40 stay and an ellipsis
    // follows.
    QCOMPARE(pavresp::quoted_field(QString(40, QLatin1Char('7'))), QString(40, QLatin1Char('7')));
    QCOMPARE(pavresp::quoted_field(QString(41, QLatin1Char('7'))),
             QString(40, QLatin1Char('7')) + QStringLiteral("\u2026"));
    // Each control character gets its own mark: one for the tab, then four for carriage return,
    // line feed, NUL and 0x1a.
    QCOMPARE(pavresp::quoted_field(QStringLiteral("4\t0\r\n") + QChar(0) + QChar(0x1a)),
             QStringLiteral("4?0????"));
    // A direction mark would turn the message round; a character of two
    // units is not cut in half.
    QCOMPARE(pavresp::quoted_field(QStringLiteral("15\u202e cm")), QStringLiteral("15? cm"));
    // The emoji takes two UTF-16 units, so the text has 41. A cut after 40 would leave half a
    // surrogate pair, so the result keeps only the 39 letters.
    QCOMPARE(pavresp::quoted_field(QString(39, QLatin1Char('a')) + QStringLiteral("\U0001F600")),
             QString(39, QLatin1Char('a')) + QStringLiteral("\u2026"));
  }

  void query_file_bytes_data() {
    QTest::addColumn<pavresp::InputVector>("inputs");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("typical values") << pavresp::InputVector{40, 50, 300, 15, 50, 50}
                                    << QByteArray("40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n");
    // Negative zero is written as plain 0, while 0.30000000000000004 keeps all the digits that
    // distinguish it from 0.3.
    QTest::newRow("fractions, signs, zeros")
        << pavresp::InputVector{0.1, -2.5, -0.0, 0.30000000000000004, 12345678.25, -0.001}
        << QByteArray("0.1\r\n-2.5\r\n0\r\n0.30000000000000004\r\n12345678.25\r\n-0.001\r\n");
    // Very large and very small values are written out in full, with zeros in place of an
    // exponent.
    QTest::newRow("no exponent form")
        << pavresp::InputVector{1e21, 1e-7, 2.5e-10, 1e16, 123456789012345680, 5}
        << QByteArray(
               "1000000000000000000000\r\n0.0000001\r\n0.00000000025\r\n"
               "10000000000000000\r\n123456789012345680\r\n5\r\n");
  }
  void query_file_bytes() {
    QFETCH(pavresp::InputVector, inputs);
    QFETCH(QByteArray, bytes);
    QCOMPARE(pavresp::format_query(inputs), bytes);
  }

  // Whatever the double, its text reads back exactly.
  void query_numbers_round_trip() {
    // Includes values with rounding errors and both extremes: the smallest subnormal and the
    // largest finite double.
    for (const double value : {0.1 + 0.2, 1.0 / 3.0, -2.0 / 7.0, 6.02214076e23,
                               4.9406564584124654e-324, 1.7976931348623157e308}) {
      const QString text = pavresp::shortest_decimal(value, QStringLiteral("."));
      QVERIFY2(!text.contains(QLatin1Char('e')), qPrintable(text));
      QCOMPARE(text.toDouble(), value);
    }
  }

  void reading_results_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("engine records")
        << QByteArray("  1234.500\r\n     .050\r\n    -.120\r\n    1.000\r\n")
        << QStringList{"number 1234.5", "number 0.050000000000000003", "number -0.12", "number 1"};
    QTest::newRow("asterisks are text") << QByteArray("  ********\r\n    12.250\r\n")
                                        << QStringList{"text \"********\"", "number 12.25"};
    // The 6 is missing from the expected list because the test asks for at most five values.
    QTest::newRow("fields end at commas")
        << QByteArray("1,2, 3\r\n4 ,5\n6")
        << QStringList{"number 1", "number 2", "number 3", "number 4", "number 5"};
    // An empty field between commas still takes a place, as empty text, so later values keep their
    // positions. A blank line, in the next row, yields nothing.
    QTest::newRow("empty field between commas")
        << QByteArray("1,,3") << QStringList{"number 1", "text \"\"", "number 3"};
    QTest::newRow("blank lines skipped")
        << QByteArray("\r\n\r\n  7\r\n\n\t8\r\n") << QStringList{"number 7", "number 8"};
    // A field that is not wholly a finite number stays as text instead of being cut to its numeric
    // start: "1.2.3" does not become 1.2.
    QTest::newRow("not quite numbers")
        << QByteArray("1.2.3\r\n5e\r\n+5\r\n1e400\r\n.\r\n")
        << QStringList{"text \"1.2.3\"", "text \"5e\"", "number 5", "text \"1e400\"", "text \".\""};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
  }
  void reading_results() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, values);
    // Five is an upper limit: rows with fewer fields expect a shorter list, without padding.
    QCOMPARE(describe_all(pavresp::read_result_values(bytes, 5)), values);
  }

  void reading_stops_at_count() {
    const QByteArray bytes("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
    QCOMPARE(describe_all(pavresp::read_result_values(bytes, 2)),
             (QStringList{"number 1", "number 2"}));
  }

  void integer_results_data() {
    QTest::addColumn<ResultValue>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("failure");
    // Stands for success in the failure column, so it must differ from every IntegerFailure value;
    // the test takes any negative number as success.
    const int ok = -1;
    const int not_a_number = static_cast<int>(pavresp::IntegerFailure::kNotANumber);
    const int out_of_range = static_cast<int>(pavresp::IntegerFailure::kOutOfRange);
    QTest::newRow("2.5 to even") << ResultValue(2.5) << "2" << ok;
    QTest::newRow("3.5 to even") << ResultValue(3.5) << "4" << ok;
    QTest::newRow("-2.5 to even") << ResultValue(-2.5) << "-2" << ok;
    QTest::newRow("-2.6 nearest") << ResultValue(-2.6) << "-3" << ok;
    // Rounding -0.4 gives negative zero, which must be shown without its sign.
    QTest::newRow("small negative is 0") << ResultValue(-0.4) << "0" << ok;
    QTest::newRow("field of the engine") << ResultValue(1234.567) << "1235" << ok;
    QTest::newRow("top of the range") << ResultValue(32767.4) << "32767" << ok;
    // Range is judged after rounding to even: 32767.5 becomes 32768 and falls out, while -32768.5
    // in the next row becomes -32768 and stays in.
    QTest::newRow("rounds past the top") << ResultValue(32767.5) << "" << out_of_range;
    QTest::newRow("bottom tie stays in") << ResultValue(-32768.5) << "-32768" << ok;
    QTest::newRow("below the bottom") << ResultValue(-32768.6) << "" << out_of_range;
    QTest::newRow("far out") << ResultValue(1e300) << "" << out_of_range;
    QTest::newRow("asterisks") << ResultValue(QStringLiteral("********")) << "" << not_a_number;
  }
  void integer_results() {
    QFETCH(ResultValue, value);
    QFETCH(QString, shown);
    QFETCH(int, failure);
    const auto result = pavresp::format_integer_result(value);
    // std::get throws when the variant holds the other alternative, so a failure where text is
    // expected, or the reverse, cannot pass.
    if (failure < 0) {
      QCOMPARE(std::get<QString>(result), shown);
    } else {
      QCOMPARE(static_cast<int>(std::get<pavresp::IntegerFailure>(result)), failure);
    }
  }

  // Rows hold raw padded fields, not doubles, so reading and formatting are tested together.
  void general_results_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("shown");
    const QLocale c = QLocale::c();
    QTest::newRow("below one") << QByteArray("     .050") << c << "0.05";
    QTest::newRow("negative below one") << QByteArray("    -.120") << c << "-0.12";
    QTest::newRow("whole") << QByteArray("    1.000") << c << "1";
    QTest::newRow("zero") << QByteArray("     .000") << c << "0";
    QTest::newRow("no group separator") << QByteArray(" 1234.560") << c << "1234.56";
    QTest::newRow("german comma") << QByteArray("     .050") << kGerman << "0,05";
    // The locale supplies only the decimal comma; no point is put between the thousands.
    QTest::newRow("german, no groups") << QByteArray(" 1234.560") << kGerman << "1234,56";
    QTest::newRow("asterisks as text") << QByteArray("  ********") << c << "********";
    QTest::newRow("other text") << QByteArray("  1#INF...") << kGerman << "1#INF...";
  }
  void general_results() {
    QFETCH(QByteArray, field);
    QFETCH(QLocale, locale);
    QFETCH(QString, shown);
    const std::vector<ResultValue> values = pavresp::read_result_values(field, 1);
    // Must come before values[0]: on a wrong count it ends the test instead of indexing an empty
    // vector.
    QCOMPARE(values.size(), std::size_t{1});
    QCOMPARE(pavresp::format_general_result(values[0], locale), shown);
  }
};

// Creates a QCoreApplication rather than a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestConversions)
#include "conversions_test.moc"
