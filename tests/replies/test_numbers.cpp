// Reading numbers from reply text and the device file, and the rounding the
// display relies on. Run under a comma and a point locale.
#include <QTest>

#include "replies/numbers.h"
#include "plainsupport.h"

using namespace TestSupport;

// Qt Test runs each slot once per row of the function of the same name with _data added. QFETCH
// takes a column by the name and type given in addColumn, so the two functions of a pair must
// change together.
class TestNumbers : public QObject
{
    Q_OBJECT

private slots:
    void readLocaleNumber_data();
    void readLocaleNumber();
    void readStoredNumber_data();
    void readStoredNumber();
    void readCNumber_data();
    void readCNumber();
    void roundHalfAway_data();
    void roundHalfAway();
};

void TestNumbers::readLocaleNumber_data()
{
    // Loc() puts the user's separator in place of the point.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << QStringLiteral("543") << true << 543.0;
    QTest::newRow("decimals") << Loc(QStringLiteral("10830.511")) << true << 10830.511;
    QTest::newRow("negative") << Loc(QStringLiteral("-0.145")) << true << -0.145;
    QTest::newRow("plus sign") << QStringLiteral("+7") << true << 7.0;
    QTest::newRow("blanks around") << Loc(QStringLiteral("  2.5 ")) << true << 2.5;
    QTest::newRow("leading separator") << Loc(QStringLiteral(".5")) << true << 0.5;
    QTest::newRow("exponent") << QStringLiteral("1e3") << true << 1000.0;
    QTest::newRow("exponent sign") << QStringLiteral("25E-1") << true << 2.5;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("two separators") << Loc(QStringLiteral("1.2.3")) << false << 0.0;
    QTest::newRow("two signs") << QStringLiteral("+-5") << false << 0.0;
    QTest::newRow("sign inside") << QStringLiteral("1-2") << false << 0.0;
    QTest::newRow("unit") << QStringLiteral("230 V") << false << 0.0;
    // Built at run time: under a comma locale the text is 2.5, under a point locale 2,5. Neither
    // may be read, not even as 25 by skipping the foreign mark.
    QTest::newRow("the other separator") << (CommaLocale() ? QStringLiteral("2.5") : QStringLiteral("2,5"))
                                         << false << 0.0;
    QTest::newRow("exponent alone") << QStringLiteral("e5") << false << 0.0;
    // 1e999 lies beyond the largest double, about 1.8e308, and must fail with 0 rather than come
    // back as infinity.
    QTest::newRow("too large") << QStringLiteral("1e999") << false << 0.0;
    QTest::newRow("not ASCII digits") << QStringLiteral("١٢") << false << 0.0;
    QTest::newRow("infinity") << QStringLiteral("inf") << false << 0.0;
}

void TestNumbers::readLocaleNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // Starts as the opposite of the expected flag, so a reader that leaves it unset fails the last
    // comparison on every row.
    bool read = !ok;
    // The value is compared on failing rows too, so unreadable text has to return exactly 0
    // besides clearing the flag.
    QCOMPARE(ReadLocaleNumber(text, &read), value);
    QCOMPARE(read, ok);
}

void TestNumbers::readStoredNumber_data()
{
    // Stored values read under either separator, so that a change of locale
    // zeroes nothing.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // A single comma or point is the decimal sign here, not a thousands mark: both spellings give
    // 10830.511. Text with both kinds, such as 12,5.3, gives 0.
    QTest::newRow("comma") << QStringLiteral("10830,511") << 10830.511;
    QTest::newRow("point") << QStringLiteral("10830.511") << 10830.511;
    QTest::newRow("integer") << QStringLiteral("12") << 12.0;
    QTest::newRow("garbage") << QStringLiteral("12,5.3") << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
}

void TestNumbers::readStoredNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(ReadStoredNumber(text), value);
}

void TestNumbers::readCNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("point") << QStringLiteral("236.5") << true << 236.5;
    QTest::newRow("comma is no separator") << QStringLiteral("236,5") << false << 0.0;
    QTest::newRow("exponent") << QStringLiteral("1e+20") << true << 1e20;
    // Stricter than ReadLocaleNumber, which takes blanks around the digits: one leading blank is
    // enough to fail.
    QTest::newRow("blank") << QStringLiteral(" 1") << false << 0.0;
    QTest::newRow("two signs") << QStringLiteral("+-1") << false << 0.0;
    QTest::newRow("not a number") << QStringLiteral("nan") << false << 0.0;
}

void TestNumbers::readCNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    double read = 0;
    QCOMPARE(ReadCNumber(text, &read), ok);
    // On a failing row just the return value counts; what the call leaves in read is not pinned
    // down.
    if (ok)
        QCOMPARE(read, value);
}

void TestNumbers::roundHalfAway_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("rounded");
    QTest::newRow("half up") << 2.5 << 0 << 3.0;
    // Halves go away from zero on both sides; floor(x + 0.5) would give -2 here.
    QTest::newRow("half down negative") << -2.5 << 0 << -3.0;
    QTest::newRow("stored just below a half") << 0.8655 << 3 << 0.866;
    // The double nearest 0.145 lies slightly below it, so rounding its exact binary value would
    // give 0.14. The expected 0.15 treats the decimal as typed.
    QTest::newRow("0.145 at two decimals") << 0.145 << 2 << 0.15;
    // A tie at the 15th significant digit counts as a half as well.
    QTest::newRow("tie at the 15th digit") << 145758042010540.5 << 0 << 145758042010541.0;
    QTest::newRow("no tie") << 1.2344 << 3 << 1.234;
}

void TestNumbers::roundHalfAway()
{
    QFETCH(double, x);
    QFETCH(int, decimals);
    QFETCH(double, rounded);
    QCOMPARE(RoundHalfAway(x, decimals), rounded);
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "test_numbers.moc"
