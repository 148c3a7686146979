// The settings page's plain texts: the credit, the address box, the copied
// value and the lines of the diagnostic dumps.
#include <QTest>

#include "settings/addressmask.h"
#include "settings/clipboardvalue.h"
#include "settings/credit.h"
#include "settings/diagnosticlines.h"
#include "plainsupport.h"

// Except for creditText(), the tests are tables: a slot ending in _data fills the rows, and the
// slot of the same name runs once for each row.
class TestSettingsTexts : public QObject
{
    Q_OBJECT

private slots:
    void unscramble_data();
    void unscramble();
    void creditText();
    void maskedAddress_data();
    void maskedAddress();
    void valueOnly_data();
    void valueOnly();
    void keyValueLines_data();
    void keyValueLines();
    void telegramIdentLines_data();
    void telegramIdentLines();
};

// Counting positions from 1, the first counter goes down by the position and the second goes up by
// it, on every byte. Odd positions add the first counter, even positions subtract the second, all
// modulo 256. In the first row the second byte is 0 - 23 = 233, which is E9.
void TestSettingsTexts::unscramble_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("seed1");
    QTest::addColumn<int>("seed2");
    QTest::addColumn<QByteArray>("plain");
    // Counters 10-1, 9-2, 7-3 and 20+1, 21+2, 23+3: +9, -23, +4.
    QTest::newRow("steps grow with the position") << QByteArray(3, '\0') << 10 << 20
                                                   << QByteArray("\x09\xE9\x04", 3);
    // 0 - 1 wraps to 255, so the zero byte becomes FF.
    QTest::newRow("first counter wraps below 0") << QByteArray(1, '\0') << 0 << 0
                                                 << QByteArray("\xFF", 1);
    // The first counter is 1 - 1 = 0 and leaves the A alone. The second goes from 254 to 255 and
    // then, by 2 more, to 257, which wraps to 1: 10 - 1 = 0F in hex.
    QTest::newRow("second counter wraps above 255") << QByteArray("A\x10", 2) << 1 << 254
                                                    << QByteArray("A\x0F", 2);
    QTest::newRow("empty") << QByteArray() << 1 << 2 << QByteArray();
}

void TestSettingsTexts::unscramble()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, seed1);
    QFETCH(int, seed2);
    QFETCH(QByteArray, plain);
    // Latin-1 maps each byte to the character of the same number, so results such as E9 and FF
    // compare as they are; as UTF-8 they would be invalid.
    QCOMPARE(UnscrambleText(bytes, quint8(seed1), quint8(seed2)), QString::fromLatin1(plain));
}

void TestSettingsTexts::creditText()
{
    QCOMPARE(CreditText(), QStringLiteral("Wattwacht team!"));
}

// The text is always 15 characters: four groups of three, filled up with blanks on the right, with
// dots at 3, 7 and 11. The cursor goes to the first group still to be typed, 4 places for each
// group given: three groups give 12, two give 8.
void TestSettingsTexts::maskedAddress_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::newRow("home network") << QStringLiteral("192.168.1.") << QStringLiteral("192.168.1  .   ")
                                  << 12;
    QTest::newRow("short groups") << QStringLiteral("127.0.0.") << QStringLiteral("127.0  .0  .   ")
                                  << 12;
    // With no prefix the mask stays complete, with its dots, and typing starts at the front.
    QTest::newRow("no own address") << QString() << QStringLiteral("   .   .   .   ") << 0;
    QTest::newRow("two groups") << QStringLiteral("10.1.") << QStringLiteral("10 .1  .   .   ") << 8;
    // The fourth digit is dropped; it doesn't spill into the next group, so the dots stay in their
    // places.
    QTest::newRow("too many digits") << QStringLiteral("1921.168.1.")
                                     << QStringLiteral("192.168.1  .   ") << 12;
}

void TestSettingsTexts::maskedAddress()
{
    QFETCH(QString, prefix);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QCOMPARE(MaskedAddressText(prefix), text);
    QCOMPARE(MaskedAddressCursor(prefix), cursor);
}

// Digits, points, commas and the minus sign remain; units, arrows, currency signs and blanks go.
// The points and commas are kept as written, not turned into another notation.
void TestSettingsTexts::valueOnly_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    QTest::newRow("reading") << QStringLiteral("1.234,5 kWh") << QStringLiteral("1.234,5");
    QTest::newRow("arrow and unit") << QStringLiteral("⬆ 250 W") << QStringLiteral("250");
    QTest::newRow("lone dash") << QStringLiteral("-") << QStringLiteral("-");
    QTest::newRow("money") << QStringLiteral("€ -12,34") << QStringLiteral("-12,34");
    // Each line is stripped by itself, and the break between them becomes a single CR.
    QTest::newRow("two lines") << QStringLiteral("⬇ 1,5 kWh\n€ 0,42")
                               << QStringLiteral("1,5\r0,42");
    QTest::newRow("CR LF is one break") << QStringLiteral("1\r\n2") << QStringLiteral("1\r2");
    // The raised 3 of the unit must not end up behind the value as a digit.
    QTest::newRow("gas") << QStringLiteral("2569.646 M³") << QStringLiteral("2569.646");
    // The first character is an Arabic-Indic 3, which Unicode counts as a digit; only 0 to 9 may
    // pass.
    QTest::newRow("no ASCII digits of other scripts") << QStringLiteral("٣ 4")
                                                      << QStringLiteral("4");
    QTest::newRow("empty") << QString() << QString();
}

void TestSettingsTexts::valueOnly()
{
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QCOMPARE(ValueOnlyText(caption), value);
}

// The first semicolon parts name and value, and the value runs to the next semicolon that
// separates.
void TestSettingsTexts::keyValueLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("members") << QStringList{QStringLiteral("product_type;HWE-P1"),
                                            QStringLiteral("wifi_strength;100")}
                             << QStringList{QStringLiteral("product_type: HWE-P1"),
                                            QStringLiteral("wifi_strength: 100")};
    // The semicolon in "My; Wi-Fi" has a blank behind it and belongs to the value; the one before
    // x has none, so it ends the value and x is dropped.
    QTest::newRow("blank after ; does not separate")
        << QStringList{QStringLiteral("wifi_ssid;My; Wi-Fi;x")}
        << QStringList{QStringLiteral("wifi_ssid: My; Wi-Fi")};
    QTest::newRow("line without value") << QStringList{QStringLiteral("garbage")}
                                        << QStringList{QStringLiteral("garbage: ")};
    // Lines without content still give a line, so the output keeps the count and order of the
    // input.
    QTest::newRow("empty line kept") << QStringList{QString()} << QStringList{QStringLiteral(": ")};
}

void TestSettingsTexts::keyValueLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QCOMPARE(KeyValueLines(lines), expected);
}

// Three lines come out in a fixed order, whatever the telegram holds; a code that isn't there
// leaves its value empty.
void TestSettingsTexts::telegramIdentLines_data()
{
    QTest::addColumn<QStringList>("telegram");
    QTest::addColumn<QStringList>("expected");
    const QString recorded =
        QString::fromLatin1(TestSupport::Fixture(QStringLiteral("HWE-P1"), QStringLiteral("telegram.txt")));
    // The blanks behind the equipment ID are part of the expected value: they must not be trimmed.
    QTest::newRow("recorded telegram")
        << recorded.split(u'\n')
        << QStringList{QStringLiteral("Equipment ID (0-0:96.1.1) = 13615026        "),
                       QStringLiteral("Gas equip ID (0-1:96.1.0) = G0039001700460117"),
                       QStringLiteral("Txt Message (0-0:96.13.0) = ")};
    // Lines with other codes, the header and the closing line add nothing to the result.
    QTest::newRow("codes missing")
        << QStringList{QStringLiteral("/XMX5"), QStringLiteral("1-0:32.7.0(230.1*V)"),
                       QStringLiteral("!1234")}
        << QStringList{QStringLiteral("Equipment ID (0-0:96.1.1) = "),
                       QStringLiteral("Gas equip ID (0-1:96.1.0) = "),
                       QStringLiteral("Txt Message (0-0:96.13.0) = ")};
    // The value is text written as pairs of hex digits: 48 61 6C 6C 6F gives H, a, l, l, o. The
    // telegram has this one line only, so a header isn't needed for finding a code.
    QTest::newRow("message text")
        << QStringList{QStringLiteral("0-0:96.13.0(48616C6C6F)")}
        << QStringList{QStringLiteral("Equipment ID (0-0:96.1.1) = "),
                       QStringLiteral("Gas equip ID (0-1:96.1.0) = "),
                       QStringLiteral("Txt Message (0-0:96.13.0) = Hallo")};
}

// Compares whole lists, so an extra line or another order fails as well as a wrong value.
void TestSettingsTexts::telegramIdentLines()
{
    QFETCH(QStringList, telegram);
    QFETCH(QStringList, expected);
    QCOMPARE(TelegramIdentLines(telegram), expected);
}

QTEST_GUILESS_MAIN(TestSettingsTexts)
#include "test_settingstexts.moc"
