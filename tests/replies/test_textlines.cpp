/*
 * Checks how SplitLines cuts text at CR LF, LF or CR: each row gives a text and the lines
 * expected, and the test compares the two lists whole. A break ends a line rather than starting
 * one, so a final break adds no empty line.
 */
#include "replies/textlines.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTextLines : public QObject
{
    Q_OBJECT
private slots:
    void splitLines_data();
    void splitLines();
};

void TestTextLines::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line, no break") << u"abc"_s << QStringList{u"abc"_s};
    QTest::newRow("final CR LF adds nothing") << u"a\r\nb\r\n"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("LF only") << u"a\nb"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("CR only") << u"a\rb\r"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("mixed breaks") << u"a\r\nb\nc\rd"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    // CR LF counts as one break in that order only; reversed, the two characters enclose an empty
    // line.
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("lone break is one empty line") << u"\r\n"_s << QStringList{QString()};
    QTest::newRow("empty lines inside kept") << u"a\r\n\r\nb"_s << QStringList{u"a"_s, QString(), u"b"_s};
}

void TestTextLines::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitLines(text), lines);
}

QTEST_GUILESS_MAIN(TestTextLines)
#include "test_textlines.moc"
