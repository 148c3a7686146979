// Reading values out of a P1 telegram kept as text lines.
#include "engine/requests.h"
#include "replies/flatten.h"
#include "replies/telegram.h"

#include "plainsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Chooses between the two expected texts of a row, since numeric results depend on the decimal
// separator in force.
QString perLocale(const QString &point, const QString &comma)
{
    return TestSupport::CommaLocale() ? comma : point;
}

// A few lines in the shape of a DSMR telegram.
const QStringList kSample{
    u"/XMX5LGBBFG1012345678"_s,
    u""_s,
    u"0-0:1.0.0(181106140429W)"_s,
    u"1-0:32.32.0(00003)"_s,
    u"1-0:32.7.0(230.1*V)"_s,
    u"1-0:31.7.0(001*A)"_s,
    u"1-0:21.7.0(00.123*kW)"_s,
    u"1-0:22.7.0(00.000*kW)"_s,
    u"1-0:41.7.0(00.000*kW)"_s,
    u"1-0:42.7.0(00.456*kW)"_s,
    u"1-0:61.7.0(01.500*kW)"_s,
    u"1-0:62.7.0(00.200*kW)"_s,
    u"0-0:96.13.0()"_s,
    u"0-1:24.2.1(210606140010W)(02569.646*m3)"_s,
    u"1-0:99.1.0(1*2*3)"_s,
    u"1-0:99.2.0(230.1*V"_s,
    u"1-0:99.3.0)x(5"_s,
    u"1-0:99.4.0 7*V)"_s,
    u"!1F28"_s,
};

} // namespace

// The obisValue rows rely on the line order and the odd lines of kSample, which several phasePower
// rows share. recordedTelegram takes a whole telegram through FlattenReply and feeds the resulting
// lines and tag to the same readers.
class TestTelegram : public QObject
{
    Q_OBJECT

private slots:
    void obisValue_data();
    void obisValue();
    void phasePower_data();
    void phasePower();
    void hexToText_data();
    void hexToText();
    void recordedTelegram_data();
    void recordedTelegram();
};

void TestTelegram::obisValue_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("numericOnly");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("comma");

    QTest::newRow("voltage") << u"1-0:32.7.0"_s << false << u"230.1 V"_s << u"230.1 V"_s;
    // Numeric mode leaves out the unit. Under a comma locale the point is not the decimal
    // separator and goes too, so 230.1 becomes 2301.
    QTest::newRow("voltage numeric") << u"1-0:32.7.0"_s << true << u"230.1"_s << u"2301"_s;
    QTest::newRow("current") << u"1-0:31.7.0"_s << false << u"001 A"_s << u"001 A"_s;
    QTest::newRow("current numeric") << u"1-0:31.7.0"_s << true << u"001"_s << u"001"_s;
    QTest::newRow("power") << u"1-0:21.7.0"_s << false << u"00.123 kW"_s << u"00.123 kW"_s;
    QTest::newRow("power numeric") << u"1-0:21.7.0"_s << true << u"00.123"_s << u"00123"_s;
    // This line has two groups, (210606140010W)(02569.646*m3); the value is cut from the first, so
    // the reading in the second is not returned.
    QTest::newRow("time stamp group comes first")
        << u"0-1:24.2.1"_s << false << u"210606140010W"_s << u"210606140010W"_s;
    QTest::newRow("time stamp numeric") << u"0-0:1.0.0"_s << true << u"181106140429"_s
                                        << u"181106140429"_s;
    QTest::newRow("empty group") << u"0-0:96.13.0"_s << false << u""_s << u""_s;
    // The first star becomes a blank between number and unit, while later ones stay: 1*2*3 gives 1
    // 2*3.
    QTest::newRow("only the first star") << u"1-0:99.1.0"_s << false << u"1 2*3"_s << u"1 2*3"_s;
    QTest::newRow("no closing parenthesis") << u"1-0:99.2.0"_s << false << u""_s << u""_s;
    QTest::newRow("closing before opening") << u"1-0:99.3.0"_s << false << u""_s << u""_s;
    QTest::newRow("no opening parenthesis") << u"1-0:99.4.0"_s << false << u""_s << u""_s;
    QTest::newRow("code without its last digit")
        << u"1-0:32.7."_s << false << u"230.1 V"_s << u"230.1 V"_s;
    // Codes match as line prefixes and the first hit wins: 1-0:32. fits both 32.32.0 and 32.7.0,
    // and the earlier line gives 00003.
    QTest::newRow("prefix finds the first line")
        << u"1-0:32."_s << false << u"00003"_s << u"00003"_s;
    QTest::newRow("missing code") << u"1-0:72.7.0"_s << false << u""_s << u""_s;
    QTest::newRow("missing code numeric") << u"1-0:72.7.0"_s << true << u""_s << u""_s;
}

void TestTelegram::obisValue()
{
    QFETCH(QString, code);
    QFETCH(bool, numericOnly);
    QFETCH(QString, point);
    QFETCH(QString, comma);
    QCOMPARE(ObisValue(kSample, code, numericOnly), perLocale(point, comma));
    // Each row is repeated with no lines at all, which must give an empty text.
    QCOMPARE(ObisValue({}, code, numericOnly), QString());
}

void TestTelegram::phasePower_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("comma");

    // The leading zeros of 00.123 are gone from the result. Under a comma locale the point is lost
    // as well, matching the 00123 that ObisValue gives there, and 123 comes out.
    QTest::newRow("import") << kSample << ResultCode::Telegram << 1 << u"0.123"_s << u"123"_s;
    QTest::newRow("export when import is 0") << kSample << ResultCode::Telegram << 2 << u"-0.456"_s << u"-456"_s;
    // Import is 1.5 and export 0.2; a positive import is returned as it is, with no netting to
    // 1.3.
    QTest::newRow("import wins over export") << kSample << ResultCode::Telegram << 3 << u"1.5"_s << u"1500"_s;
    QTest::newRow("both zero")
        << QStringList{u"1-0:21.7.0(00.000*kW)"_s, u"1-0:22.7.0(00.000*kW)"_s} << 3 << 1
        << u"0"_s << u"0"_s;
    QTest::newRow("no power lines") << QStringList{u"/XMX5"_s, u"!1F28"_s} << ResultCode::Telegram << 2 << u"0"_s
                                    << u"0"_s;
    // x is no number and counts as no import, so the export decides and gets a minus sign: 00.010
    // gives -0.01, or -10 where the point is dropped.
    QTest::newRow("import no number")
        << QStringList{u"1-0:61.7.0(x*kW)"_s, u"1-0:62.7.0(00.010*kW)"_s} << 3 << 3
        << u"-0.01"_s << u"-10"_s;
    QTest::newRow("negative import counts as none")
        << QStringList{u"1-0:21.7.0(-00.100*kW)"_s, u"1-0:22.7.0(00.200*kW)"_s} << 3 << 1
        << u"-0.2"_s << u"-200"_s;
    // Same lines as the first row; the tag alone makes the result 0, so lines under another
    // reply's tag give no power.
    QTest::newRow("data reply in the mailbox") << kSample << ResultCode::Data << 1 << u"0"_s << u"0"_s;
    QTest::newRow("flattened JSON")
        << QStringList{u"active_power_l1_w;-676"_s, u"active_power_w;-543"_s} << 2 << 1
        << u"0"_s << u"0"_s;
    // Phases run from 1 to 3, and the values on either side, 0 and 4, give 0.
    QTest::newRow("phase 0") << kSample << ResultCode::Telegram << 0 << u"0"_s << u"0"_s;
    QTest::newRow("phase 4") << kSample << ResultCode::Telegram << 4 << u"0"_s << u"0"_s;
}

void TestTelegram::phasePower()
{
    QFETCH(QStringList, lines);
    QFETCH(int, tag);
    QFETCH(int, phase);
    QFETCH(QString, point);
    QFETCH(QString, comma);
    QCOMPARE(ObisPhasePower(lines, tag, phase), perLocale(point, comma));
}

void TestTelegram::hexToText_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("expected");
    QTest::newRow("meter name") << u"4D6574657231"_s << u"Meter1"_s;
    QTest::newRow("lower case digits") << u"4d65"_s << u"Me"_s;
    // An odd length voids the whole text: 414 gives nothing, not the A of its first pair.
    QTest::newRow("odd length") << u"414"_s << u""_s;
    QTest::newRow("one digit") << u"4"_s << u""_s;
    QTest::newRow("empty") << u""_s << u""_s;
    // A pair that is not two hexadecimal digits becomes one blank, which keeps later characters in
    // place.
    QTest::newRow("pair that is no number") << u"4G41"_s << u" A"_s;
    // A lenient integer parser would take -1, and the blank with a 1 in the next row, as numbers;
    // both characters of a pair have to be digits.
    QTest::newRow("sign in a pair") << u"-141"_s << u" A"_s;
    QTest::newRow("blank in a pair") << u" 141"_s << u" A"_s;
    QTest::newRow("code 0") << u"00"_s << QString(QChar(0));
    // A byte maps straight to the code point of the same value, as in Latin-1; as UTF-8 a lone E9
    // would be invalid.
    QTest::newRow("code 233") << u"E9"_s << QString(QChar(0x00E9));
    QTest::newRow("code 255") << u"ff"_s << QString(QChar(0x00FF));
}

void TestTelegram::hexToText()
{
    QFETCH(QString, hex);
    QFETCH(QString, expected);
    QCOMPARE(HexToText(hex), expected);
}

void TestTelegram::recordedTelegram_data()
{
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("LF") << u"\n"_s;
    QTest::newRow("CR LF") << u"\r\n"_s;
}

// The recorded telegram as it reaches the mailbox, with either line end.
void TestTelegram::recordedTelegram()
{
    QFETCH(QString, lineEnd);
    QString text = QString::fromLatin1(TestSupport::Fixture(u"HWE-P1"_s, u"telegram.txt"_s));
    // Brings the fixture to plain LF first. Without that, a copy holding CR LF would turn into CR
    // CR LF in the second row.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u"\n"_s, lineEnd);

    const FlatReply reply = FlattenReply(text, ResultCode::RawReply + CallType::Telegram);
    QCOMPARE(reply.tag, ResultCode::Telegram);
    const QStringList &lines = reply.lines;
    QCOMPARE(lines.size(), 38);
    // The four backslashes in the literal are two in the telegram.
    QCOMPARE(lines.first(), u"/ISK5\\\\2M550T-10111-"_s);
    QCOMPARE(lines.at(1), QString());
    QCOMPARE(lines.last(), u"!1F28"_s);
    for (const QString &line : lines)
        QVERIFY2(!line.contains(u'\r') && !line.contains(u'\n'), qPrintable(line));

    const QString volts[] = {u"236.0"_s, u"232.6"_s, u"235.1"_s};
    const QString amps[] = {u"002"_s, u"000"_s, u"000"_s};
    const QString powerPoint[] = {u"-0.676"_s, u"0.033"_s, u"0.132"_s};
    const QString powerComma[] = {u"-676"_s, u"33"_s, u"132"_s};
    // The code tables count from 0 and ObisPhasePower counts phases from 1, hence n + 1 below.
    for (int n = 0; n < 3; ++n) {
        QCOMPARE(ObisValue(lines, Obis::Voltage[n], false), volts[n] + u" V"_s);
        QCOMPARE(ObisValue(lines, Obis::Voltage[n], true),
                 perLocale(volts[n], QString(volts[n]).remove(u'.')));
        QCOMPARE(ObisValue(lines, Obis::Current[n], false), amps[n] + u" A"_s);
        QCOMPARE(ObisValue(lines, Obis::Current[n], true), amps[n]);
        QCOMPARE(ObisPhasePower(lines, reply.tag, n + 1), perLocale(powerPoint[n], powerComma[n]));
    }

    // The padding blanks are part of the decoded text and must not be trimmed.
    QCOMPARE(HexToText(ObisValue(lines, Obis::MeterId, false)), u"13615026        "_s);
    QCOMPARE(HexToText(ObisValue(lines, Obis::GasMeterId, false)), u"G0039001700460117"_s);
    QCOMPARE(ObisValue(lines, Obis::TextMessage, false), QString());
    QCOMPARE(HexToText(ObisValue(lines, Obis::TextMessage, false)), QString());
    QCOMPARE(ObisValue(lines, u"0-1:24.2.1"_s, false), u"210606140010W"_s);
    QCOMPARE(ObisValue(lines, u"1-0:1.8.1"_s, false), u"10830.511 kWh"_s);
}

QTEST_GUILESS_MAIN(TestTelegram)
#include "test_telegram.moc"
