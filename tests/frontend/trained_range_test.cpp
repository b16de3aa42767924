#include "trained_range.hpp"

#include <QtTest>

#include "net/constants.hpp"

using pavresp::TrainedRange;

namespace {

// A gear distance's bound as the trainer stores it: after the engine's
// transform (inches + offset) / divisor, a 4-byte real printed to 8 digits.
QByteArray stored(double inches, double offset) {
  return QByteArray::number(static_cast<float>((inches + offset) / pavnet::kPositionDivisor), 'g', 8);
}
constexpr double kXOffset = pavnet::kXOffset, kYOffset = pavnet::kYOffset;

// Two layers of 4 and 3 neurons, the activation, then the input lines.
QByteArray description(const QByteArray& input_lines) {
  return "2\r\n6\r\n4\r\n3\r\n0\r\n1\r\n1\r\n" + input_lines + "0 1\r\n0 1\r\n0 1\r\n";
}

QString describe(const std::variant<TrainedRange, QString>& read) {
  if (const QString* reason = std::get_if<QString>(&read)) return QStringLiteral("refused: ") + *reason;
  QStringList bounds;
  for (const auto& [min, max] : std::get<TrainedRange>(read)) {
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
    const QByteArray gear = "40 " + stored(0, kXOffset) + ' ' + stored(85, kXOffset) + "\r\n50 " +
                            stored(0, kYOffset) + ' ' + stored(115, kYOffset) + "\r\n";
    const QString box = QStringLiteral("0-85 0-115 50-500 12-24 25-90 25-90");
    QTest::newRow("one line each") << gear + "300 50 500\r\n15 12 24\r\n50 25 90\r\n50 25 90\r\n" << box;
    QTest::newRow("commas, tabs, a lone LF, text after a CR")
        << gear + "300,50 , 500\n15\t12\t24\r junk\n50 25 90\r\n50 25 90\r\n" << box;
    QTest::newRow("a read across records, values after the third passed over")
        << gear + "300 50\r\n\r\n500\r\n15 12 24 99 98\r\n50 25 90\r\n50 25 90\r\n" << box;
    QTest::newRow("exponent, sign, fraction")
        << gear + "300 5e1 +5.0E2\r\n15 12.5 24.25\r\n50 25 90\r\n50 25 90\r\n"
        << QStringLiteral("0-85 0-115 50-500 12.5-24.25 25-90 25-90");
    QTest::newRow("4-byte reals") << gear + "300 0.1 500\r\n15 12 24\r\n50 25 90\r\n50 25 90\r\n"
                                  << QStringLiteral("0-85 0-115 0.10000000000000001-500 12-24 25-90 25-90");
    QTest::newRow("a repeat factor") << gear + "300 2*50\r\n15 12 24\r\n50 25 90\r\n50 25 90\r\n"
                                     << "refused: its network description is not in a form the front end reads";
    QTest::newRow("a null value") << gear + "300 50 500\r\n15 ,, 24\r\n50 25 90\r\n50 25 90\r\n"
                                  << "refused: its network description is not in a form the front end reads";
    QTest::newRow("a word") << gear + "300 50 500\r\n15 twelve 24\r\n50 25 90\r\n50 25 90\r\n"
                            << "refused: the range of input 4 is not a pair of numbers";
  }
  void reads_the_input_ranges() {
    QFETCH(QByteArray, input_lines);
    QFETCH(QString, read);
    QCOMPARE(describe(pavresp::read_trained_range(description(input_lines))), read);
  }

  void ends_early() {
    QCOMPARE(describe(pavresp::read_trained_range("2\r\n6\r\n4\r\n3\r\n0\r\n1\r\n1\r\n40 0.2 0.5\r\n")),
             QStringLiteral("refused: it ends before the range of input 2"));
    QCOMPARE(describe(pavresp::read_trained_range("")),
             QStringLiteral("refused: its network description is not in a form the front end reads"));
  }

  void warning_wording_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QList<double>>("inputs");
    QTest::addColumn<QString>("warning");
    QTest::newRow("inside, bounds included") << QLocale::c() << QList<double>{0, 115, 50, 24, 25, 90} << "";
    QTest::newRow("user's decimal comma")
        << QLocale(QLocale::German, QLocale::Germany) << QList<double>{-0.5, 50, 300, 24.5, 50, 50}
        << QStringLiteral("Outside the trained range: x = -0,5 (0\u201385 in.), t = 24,5 (12\u201324 in.). The values "
                          "shown are extrapolated.");
    QTest::newRow("typed huge") << QLocale::c() << QList<double>{40, 50, 1e300, 15, 50, 50}
                                << QStringLiteral("Outside the trained range: k = 1e+300 (50\u2013500 psi/in.). The "
                                                  "values shown are extrapolated.");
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
  void fewer_inputs_than_lists() {
    QCOMPARE(pavresp::extrapolation_warning({40, 50, 1, 1, 1, 1}, {{0, 85}, {0, 115}}, QLocale::c()), QString());
  }
};

QTEST_GUILESS_MAIN(TestTrainedRange)
#include "trained_range_test.moc"
