/*
 * Checks how a network description is read, judged against the front end's six inputs, used to
 * word warnings and rewritten for a finer deflection. Most tests are tables: a slot ending in
 * _data fills the rows, and Qt Test runs the slot of the same name once per row, pairing them by
 * name and not by position. The descriptions are built in memory from a fixed head plus the lines
 * under test, so no engine or file is needed. Results that may be a value or a refusal are folded
 * into one text or byte string, which lets a single column expect either.
 */
#include "trained_range.hpp"

#include <QtTest>

#include "net/constants.hpp"

using pavresp::TrainedRange;

namespace {

// A gear distance's bound as the trainer stores it: after the engine's
// transform (inches + offset) / divisor, a 4-byte real printed to 8 digits.
QByteArray stored(double inches, double offset) {
  // The cast to float comes before printing, so the text carries a 4-byte real's rounding. The
  // reader has to undo both the transform and that rounding, since the rows expect exactly 0, 85
  // and 115 back.
  return QByteArray::number(static_cast<float>((inches + offset) / pavnet::kPositionDivisor), 'g',
                            8);
}
constexpr double kXOffset = pavnet::kXOffset, kYOffset = pavnet::kYOffset;

// Two layers of 4 and 3 neurons, the activation, then the input lines.
QByteArray description(const QByteArray& input_lines) {
  return "2\r\n6\r\n4\r\n3\r\n0\r\n1\r\n1\r\n" + input_lines + "0 1\r\n0 1\r\n0 1\r\n";
}

// Turns either outcome into one string. The prefix keeps a refusal from being mistaken for a list
// of bounds.
QString describe(const std::variant<TrainedRange, QString>& read) {
  if (const QString* reason = std::get_if<QString>(&read))
    return QStringLiteral("refused: ") + *reason;
  QStringList bounds;
  for (const auto& [min, max] : std::get<TrainedRange>(read)) {
    // Seventeen significant digits tell any two doubles apart, so the comparison is exact: a bound
    // of 84.999998 would not pass for 85.
    bounds << QString::number(min, 'g', 17) + QLatin1Char('-') + QString::number(max, 'g', 17);
  }
  return bounds.join(QLatin1Char(' '));
}

}  // namespace

class TestTrainedRange : public QObject {
  Q_OBJECT

 private slots:
  // Each read starts a new record and takes as many as it needs; the gear
  // distances come back in inches.
  void reads_the_input_ranges_data() {
    QTest::addColumn<QByteArray>("input_lines");
    QTest::addColumn<QString>("read");
    // Each line is a leading value, then the minimum and the maximum. The leading values (40, 50,
    // 300, 15, 50, 50) do not appear in the expected text. The x and y lines need their own
    // offsets.
    const QByteArray gear = "40 " + stored(0, kXOffset) + ' ' + stored(85, kXOffset) + "\r\n50 " +
                            stored(0, kYOffset) + ' ' + stored(115, kYOffset) + "\r\n";
    const QString box = QStringLiteral("0-85 0-115 50-500 12-24 25-90 25-90");
    QTest::newRow("one line each") << gear + "300 50 500\r\n15 12 24\r\n50 25 90\r\n50 25 90\r\n"
                                   << box;
    // A comma with blanks around it is one separator, so "300,50 , 500" is three values. The
    // record ends at the LF, and " junk" between CR and LF is ignored.
    QTest::newRow("commas, tabs, a lone LF, text after a CR")
        << gear + "300,50 , 500\n15\t12\t24\r junk\n50 25 90\r\n50 25 90\r\n"
        << box;
    // The first record gives 300 and 50, the blank one nothing, and the next 500 completes the
    // three. The 99 and 98 must not become the start of input 5, because its read begins on a new
    // record.
    QTest::newRow("a read across records, values after the third passed over")
        << gear + "300 50\r\n\r\n500\r\n15 12 24 99 98\r\n50 25 90\r\n50 25 90\r\n"
        << box;
    QTest::newRow("exponent, sign, fraction")
        << gear + "300 5e1 +5.0E2\r\n15 12.5 24.25\r\n50 25 90\r\n50 25 90\r\n"
        << QStringLiteral("0-85 0-115 50-500 12.5-24.25 25-90 25-90");
    // The 4-byte real nearest 0.1, widened to a double, would print as 0.10000000149011612. The
    // expected text is the double nearest 0.1, so that noise must not reach the user.
    QTest::newRow("4-byte reals") << gear + "300 0.1 500\r\n15 12 24\r\n50 25 90\r\n50 25 90\r\n"
                                  << QStringLiteral(
                                         "0-85 0-115 0.10000000000000001-500 12-24 25-90 25-90");
    // 2*50 stands for 50 twice. It is refused as a form, not expanded into a range of 50-50.
    QTest::newRow("a repeat factor")
        << gear + "300 2*50\r\n15 12 24\r\n50 25 90\r\n50 25 90\r\n"
        << "refused: its network description is not in a form the front end reads";
    QTest::newRow("a null value")
        << gear + "300 50 500\r\n15 ,, 24\r\n50 25 90\r\n50 25 90\r\n"
        << "refused: its network description is not in a form the front end reads";
    // Unlike the two rows above, this refusal names the input, counted from 1: the fourth range
    // line is input 4.
    QTest::newRow("a word") << gear + "300 50 500\r\n15 twelve 24\r\n50 25 90\r\n50 25 90\r\n"
                            << "refused: the range of input 4 is not a pair of numbers";
  }
  void reads_the_input_ranges() {
    QFETCH(QByteArray, input_lines);
    QFETCH(QString, read);
    QCOMPARE(describe(pavresp::read_trained_range(description(input_lines))), read);
  }

  // The counts are read as the engine reads them, or the description is
  // said to be one that cannot be checked; what follows a count's value on
  // its line is passed over, as by the engine.
  void counts_read_as_the_engine_reads_them_data() {
    QTest::addColumn<QByteArray>("input_count");
    QTest::addColumn<QByteArray>("output_count");
    QTest::addColumn<QString>("found");
    // %1 is the line counted from 1, so 2 for the input count and 4 for the output count; %2 is
    // that line's text as found.
    const QString unchecked = QStringLiteral(
        "The engine's network cannot be checked against these inputs: line %1 of runs.info, "
        "\"%2\", gives a count in a form the front end does not read");
    const QString five_inputs = QStringLiteral(
        "The engine's network is not one for these inputs: runs.info describes a network of 5 "
        "inputs and 3 outputs, not of 6 and 3");
    // An empty expectation means that no objection is raised.
    QTest::newRow("plain") << QByteArray("6") << QByteArray("3") << "";
    QTest::newRow("sign, blanks, tab") << QByteArray(" +6 ") << QByteArray("\t3") << "";
    QTest::newRow("a slash and a comment after the value")
        << QByteArray("6 / six inputs") << QByteArray("3, (three) 'outputs'") << "";
    // A count of 5 proves that the value was read: the complaint names 5 inputs, where a 6 would
    // give the same silence as no check at all.
    QTest::newRow("a comma after the value") << QByteArray("5,") << QByteArray("3") << five_inputs;
    QTest::newRow("a slash right after the value")
        << QByteArray("5/five") << QByteArray("3/") << five_inputs;
    QTest::newRow("a null value") << QByteArray("6") << QByteArray(",3")
                                  << unchecked.arg(4).arg(",3");
    // Here the slash comes before any value, so there is no count to take, unlike "3/" above.
    QTest::newRow("a slash") << QByteArray("6") << QByteArray("/") << unchecked.arg(4).arg("/");
    // 1*6 would amount to 6, the right count, yet it is still reported: the form decides, not the
    // value.
    QTest::newRow("a repeat factor")
        << QByteArray("1*6") << QByteArray("3") << unchecked.arg(2).arg("1*6");
    QTest::newRow("a factor without a value")
        << QByteArray("6") << QByteArray("6* 3") << unchecked.arg(4).arg("6* 3");
    QTest::newRow("quoted") << QByteArray("'6'") << QByteArray("3") << unchecked.arg(2).arg("'6'");
    QTest::newRow("a radix form") << QByteArray("10#6") << QByteArray("3")
                                  << unchecked.arg(2).arg("10#6");
    // The message shows the control byte as "?", so it stays printable.
    QTest::newRow("a control byte that ends the value")
        << QByteArray("6") << QByteArray("3\x1a") << unchecked.arg(4).arg("3?");
  }
  void counts_read_as_the_engine_reads_them() {
    QFETCH(QByteArray, input_count);
    QFETCH(QByteArray, output_count);
    QFETCH(QString, found);
    const QByteArray text =
        "2\r\n" + input_count + "\r\n4\r\n" + output_count + "\r\n0\r\n1\r\n1\r\n";
    // No objection comes back as nullopt and is folded into an empty string to match the column.
    QCOMPARE(pavresp::foreign_network(text).value_or(QString()), found);
  }

  // Counts that the part read does not hold cannot be checked when the
  // engine reads on; a description that ends there is the engine's to
  // report.
  void counts_beyond_the_part_read() {
    // These are just 200 bytes, far below the 65536 in the message: the second argument, not the
    // length, says that the engine reads on.
    const QByteArray blank_lines = QByteArray("\r\n").repeated(100);
    QCOMPARE(pavresp::foreign_network(blank_lines, true),
             QStringLiteral("The engine's network cannot be checked against these inputs: "
                            "runs.info gives no counts in the lines that end within its first "
                            "65536 bytes"));
    QCOMPARE(pavresp::foreign_network("2\r\n6\r\n4\r\n", true).has_value(), true);
    QCOMPARE(pavresp::foreign_network(blank_lines, false), std::nullopt);
    QCOMPARE(pavresp::foreign_network("2\r\n6\r\n4\r\n3\r\n", true), std::nullopt);
  }

  // One range follows the seven head lines, so the first one missing is that of input 2. An empty
  // text has no counts either and gets the general refusal instead.
  void ends_early() {
    QCOMPARE(
        describe(pavresp::read_trained_range("2\r\n6\r\n4\r\n3\r\n0\r\n1\r\n1\r\n40 0.2 0.5\r\n")),
        QStringLiteral("refused: it ends before the range of input 2"));
    QCOMPARE(
        describe(pavresp::read_trained_range("")),
        QStringLiteral("refused: its network description is not in a form the front end reads"));
  }

  void warning_wording_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QList<double>>("inputs");
    QTest::addColumn<QString>("warning");
    // Every value sits exactly on one of its bounds, such as y = 115 in 0-115, and none is
    // reported.
    QTest::newRow("inside, bounds included")
        << QLocale::c() << QList<double>{0, 115, 50, 24, 25, 90} << "";
    // The two inputs outside their ranges are named, in input order, and the other four are left
    // out.
    QTest::newRow("user's decimal comma")
        << QLocale(QLocale::German, QLocale::Germany) << QList<double>{-0.5, 50, 300, 24.5, 50, 50}
        << QStringLiteral(
               "Outside the trained range: x = -0,5 (0\u201385 in.), t = 24,5 (12\u201324 in.). "
               "The values "
               "shown are extrapolated.");
    QTest::newRow("typed huge")
        << QLocale::c() << QList<double>{40, 50, 1e300, 15, 50, 50}
        << QStringLiteral(
               "Outside the trained range: k = 1e+300 (50\u2013500 psi/in.). The "
               "values shown are extrapolated.");
  }
  // Values in four significant digits; the physical bounds, each side of
  // them; a value that rounds to its bound is said to lie beyond it.
  void short_forms_and_physical_bounds_data() {
    QTest::addColumn<QList<double>>("inputs");
    QTest::addColumn<QString>("warning");
    const QString extrapolated = QStringLiteral(" The values shown are extrapolated.");
    const QString nothing = QStringLiteral(" The values shown mean nothing.");
    // Four significant digits turn 1234567 into 1.235e+06 and 115.333 into 115.3, while 0.00012 is
    // still written without an exponent.
    QTest::newRow("short forms")
        << QList<double>{-123.456789, 115.33333333333, 1234567, 15, 0.00012, 50}
        << "Outside the trained range: x = -123.5 (0\u201385 in.), y = 115.3 (0\u2013115 "
           "in.), k = 1.235e+06 (50\u2013500 psi/in.), LTE-x = 0.00012 (25\u201390 %)." +
               extrapolated;
    // 0.5 also lies outside 12-24, but the physical objection replaces the trained-range one and
    // no range is quoted.
    QTest::newRow("a slab too thin, alone") << QList<double>{40, 50, 300, 0.5, 50, 50}
                                            << "Not physically possible: t = 0.5 in." + nothing;
    // A thickness of 1 and transfers of 0 and 100 still count as possible, as does any k above 0,
    // so these draw the milder warning.
    QTest::newRow("bounds of the possible") << QList<double>{40, 50, 1e-9, 1, 0, 100}
                                            << "Outside the trained range: k = 1e-09 (50\u2013500 "
                                               "psi/in.), t = 1 (12\u201324 in.), LTE-x = 0 "
                                               "(25\u201390 %), LTE-y = 100 (25\u201390 %)." +
                                                   extrapolated;
    // k = 0 is itself impossible, unlike the 0 of LTE-x above. 100.001 would round to 100 in four
    // digits, hence "> 100", while 0.999 and -0.001 can be shown as they are.
    QTest::newRow("just beyond them")
        << QList<double>{40, 50, 0, 0.999, -0.001, 100.001}
        << "Not physically possible: k = 0 psi/in., t = 0.999 in., LTE-x = -0.001 %, "
           "LTE-y > 100 %." +
               nothing;
    // An impossible value never reads as a possible one.
    QTest::newRow("rounds to a physical bound")
        << QList<double>{40, 50, 300, 0.99999, 50, 100.00001}
        << "Not physically possible: t < 1 in., LTE-y > 100 %." + nothing;
    // The last value is the double just below 25, so the comparison uses the full value without
    // tolerance; rounding affects the wording alone.
    QTest::newRow("rounds to a bound")
        << QList<double>{85.00001, 50, 300, 15, 50, 24.999999999999996}
        << "Outside the trained range: x > 85 (0\u201385 in.), LTE-y < 25 (25\u201390 "
           "%)." +
               extrapolated;
  }
  void short_forms_and_physical_bounds() {
    QFETCH(QList<double>, inputs);
    QFETCH(QString, warning);
    const TrainedRange range{{0, 85}, {0, 115}, {50, 500}, {12, 24}, {25, 90}, {25, 90}};
    pavresp::InputVector vector{};
    // std::copy checks no sizes, so a row must not hold more values than the vector has room for.
    std::copy(inputs.begin(), inputs.end(), vector.begin());
    QCOMPARE(pavresp::extrapolation_warning(vector, range, QLocale::c()), warning);
  }

  void warning_wording() {
    QFETCH(QLocale, locale);
    QFETCH(QList<double>, inputs);
    QFETCH(QString, warning);
    const TrainedRange range{{0, 85}, {0, 115}, {50, 500}, {12, 24}, {25, 90}, {25, 90}};
    pavresp::InputVector vector{};
    std::copy(inputs.begin(), inputs.end(), vector.begin());
    QCOMPARE(pavresp::extrapolation_warning(vector, range, locale), warning);
  }

  // A network with fewer inputs judges only those.
  // Only the deflection's range changes, to a thousand times the 4-byte
  // reals the engine reads; a range that is not a record of its own is
  // refused rather than rewritten along with its neighbours.
  void deflection_in_thousandths_data() {
    QTest::addColumn<QByteArray>("outputs");
    QTest::addColumn<QByteArray>("rewritten");
    const QByteArray inputs =
        "40 0.2 0.5\r\n50 0.1 0.5\r\n300 50 500\r\n15 12 24\r\n50 25 90\r\n50 25 90\r\n";
    // Everything up to the deflection's range, the third output. It must come back byte for byte
    // in the rows that are rewritten.
    const QByteArray head =
        "2\r\n6\r\n4\r\n3\r\n0\r\n1\r\n1\r\n" + inputs + "-52 1294\r\n-135 1464\r\n";
    // Moving the decimal point would give -51.09744. The expected -51.097443 comes from taking the
    // number as a 4-byte real, multiplying by 1000 and rounding to a 4-byte real again.
    QTest::newRow("shipped form") << head + "-0.05109744 0.5449132\r\n"
                                  << head + "-51.097443 544.91315\r\n";
    // The blank records and the bare LF are kept, while the comma between the two values becomes a
    // blank.
    QTest::newRow("LF only, a comma, blank records before") << head + "\n\n-0.05,0.5\n"
                                                            << head + "\n\n-50 500\n";
    // No line end is added where there was none.
    QTest::newRow("no line end") << head + "0.001 0.25" << head + "1 250";
    QTest::newRow("two records") << head + "-0.05\r\n0.5\r\n" << QByteArray("refused");
    QTest::newRow("a third value") << head + "-0.05 0.5 7\r\n" << QByteArray("refused");
    QTest::newRow("a repeat factor") << head + "2*0.5\r\n" << QByteArray("refused");
    QTest::newRow("ends before") << head << QByteArray("refused");
    // With an output count of 2 there is no third output, so the last range must not be taken for
    // the deflection's.
    QTest::newRow("two outputs") << QByteArray("2\r\n6\r\n4\r\n2\r\n0\r\n1\r\n1\r\n") + inputs +
                                        "0 1\r\n0 1\r\n"
                                 << QByteArray("refused");
  }
  void deflection_in_thousandths() {
    QFETCH(QByteArray, outputs);
    QFETCH(QByteArray, rewritten);
    const auto result = pavresp::with_deflection_in_thousandths(outputs);
    // The reason for a refusal is dropped here; the rows check just that there was one.
    QCOMPARE(std::holds_alternative<QByteArray>(result) ? std::get<QByteArray>(result)
                                                        : QByteArray("refused"),
             rewritten);
  }

  // Two ranges meet six values. Against the full ranges the four 1s would be reported, k = 1 being
  // below 50 for example, but without a range they are not judged.
  void fewer_inputs_than_lists() {
    QCOMPARE(
        pavresp::extrapolation_warning({40, 50, 1, 1, 1, 1}, {{0, 85}, {0, 115}}, QLocale::c()),
        QString());
  }
};

// Nothing here opens a window, so a main without a GUI application is enough. The .moc include
// below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTrainedRange)
#include "trained_range_test.moc"
