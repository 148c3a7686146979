// Cutting ";"-separated texts: reply lines, device file lines, the catalogue.
#include "store/fieldof.h"

#include <QTest>

class TestFieldOf : public QObject
{
    Q_OBJECT

private slots:
    void blankRule_data();
    void blankRule();
    void withoutBlankRule_data();
    void withoutBlankRule();
};

// A middle dot in the table stands for one blank, as in the worked examples.
static QString Bare(const char *text)
{
    // The dot takes two bytes in UTF-8, so the text is decoded first and the dot then replaced as
    // one character: "a;·b" becomes "a; b".
    return QString::fromUtf8(text).replace(QChar(0x00B7), QLatin1Char(' '));
}

// A ";" followed by a blank does not end a field, and fields count from 1. So "a; b;c" has two
// fields, "a; b" and "c", and asking for the third gives an empty text, as do 0 and negative
// numbers.
void TestFieldOf::blankRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");

    struct Row
    {
        const char *name, *text;
        int n;
        const char *expected;
    };
    const Row rows[] = {
        // The worked examples.
        {"name 1", "HWE-P1;P1·meter", 1, "HWE-P1"},
        {"name 2", "HWE-P1;P1·meter", 2, "P1·meter"},
        {"beyond last", "HWE-P1;P1·meter", 3, ""},
        {"blank keeps ; in field 1", "a;·b;c", 1, "a;·b"},
        {"field after a kept ;", "a;·b;c", 2, "c"},
        {"ssid with ;·", "wifi_ssid;Thuis;·boven", 2, "Thuis;·boven"},
        {"empty middle", "a;;b", 2, ""},
        {"after empty middle", "a;;b", 3, "b"},
        {"leading ; empty first", ";x", 1, ""},
        {"leading ; second", ";x", 2, "x"},
        {"trailing ; last empty", "1;2;", 3, ""},
        {"x; second empty", "x;", 2, ""},
        {"leading ;· is part of field 1", ";·x;y", 1, ";·x"},
        {"n 0", "any text", 0, ""},
        // Edge cases around the rule.
        {"n negative", "a;b", -1, ""},
        {"empty text", "", 1, ""},
        {"no separator", "alone", 1, "alone"},
        {"no separator, field 2", "alone", 2, ""},
        {"tab does not protect", "a;\tb;c", 2, "\tb"},
        {"; then blank at end", "a;·", 1, "a;·"},
        {"; then blank at end, field 2", "a;·", 2, ""},
        {"two kept ; in a row", "a;·;·b;c", 1, "a;·;·b"},
        {"kept ; then last field", "a;·b;c", 3, ""},
        {"slot line field 19", "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;", 19, "18"},
        {"slot line past 19", "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;", 20, ""},
        {"decimal comma stays whole", "812,5;990,25;", 2, "990,25"},
    };
    // Text and expectation both go through Bare, so a dot means a blank on either side; the row
    // names are used as they are.
    for (const Row &r : rows)
        QTest::newRow(r.name) << Bare(r.text) << r.n << Bare(r.expected);
}

void TestFieldOf::blankRule()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(FieldOf(text, n, true), expected);
    // Callers leave the flag out: it defaults to set.
    QCOMPARE(FieldOf(text, n), expected);
}

// With the flag off each ";" separates, so "a; b;c" has three fields. The second is " b": the
// blank is kept, not trimmed. The expected QString() is null, but QString compares null and empty
// as equal.
void TestFieldOf::withoutBlankRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a;·b;c 2") << Bare("a;·b;c") << 2 << Bare("·b");
    QTest::newRow("a;·b;c 1") << Bare("a;·b;c") << 1 << QStringLiteral("a");
    QTest::newRow("a;·b;c 3") << Bare("a;·b;c") << 3 << QStringLiteral("c");
    QTest::newRow(";·x;y 1") << Bare(";·x;y") << 1 << QString();
    QTest::newRow("x; 2") << QStringLiteral("x;") << 2 << QString();
}

void TestFieldOf::withoutBlankRule()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(FieldOf(text, n, false), expected);
}

// Supplies this program's main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestFieldOf)
#include "test_fieldof.moc"
