// Flattening of device replies into key;value lines and the lookups on them.
#include "replies/flatten.h"

#include "engine/requests.h"

#include "cleanup_pairs.h"
#include "plainsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using CleanupPairsTest::cp;

// Expected text under the running locale.
QString perLocale(const QString &point, const QString &comma)
{
    // The locale is read when the test runs, so one row serves both forms. Only the column of the
    // running locale is checked; the other needs a run under another locale.
    return TestSupport::CommaLocale() ? comma : point;
}

} // namespace

// Qt Test finds the private slots by name: the slot ending in _data declares the columns and adds
// the rows, and the test of the same name then runs once per row. QFETCH must use a column's name
// and declared type, and renaming one slot of a pair cuts the test off from its rows.
class TestFlatten : public QObject
{
    Q_OBJECT

private slots:
    void cleanJsonText_data();
    void cleanJsonText();
    void unquote_data();
    void unquote();
    void flattenReply_data();
    void flattenReply();
    void resultCode_data();
    void resultCode();
    void findField_data();
    void findField();
    void fieldValue_data();
    void fieldValue();
    void localDecimal_data();
    void localDecimal();
    void numericPart_data();
    void numericPart();
};

void TestFlatten::cleanJsonText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Each pair between x and y, and twice around x.
    for (const auto &p : CleanupPairsTest::Pairs()) {
        QTest::newRow(p.name) << (u"x"_s + p.find + u"y"_s) << (u"x"_s + p.with + u"y"_s);
        // With the text at both ends, a clean-up that replaces just the first match, or misses one
        // at an edge, fails here.
        QTest::addRow("%s twice", p.name)
            << (p.find + u"x"_s + p.find) << (p.with + u"x"_s + p.with);
    }

    QTest::newRow("outer braces") << u"{\"a\":1}"_s << u"\"a\":1"_s;
    QTest::newRow("only one brace each end") << u"{{x}}"_s << u"{x}"_s;
    QTest::newRow("lone brace") << u"{"_s << u""_s;
    // The braces are looked at before CR LF is removed. Here the last character is LF, so the
    // closing brace stays, though the CR LF behind it then goes.
    QTest::newRow("brace before final CR LF stays") << u"{x}\r\n"_s << u"x}"_s;
    QTest::newRow("CR LF pairs") << u"a\r\nb\r\nc"_s << u"abc"_s;
    QTest::newRow("lone LF and CR stay") << u"a\nb\rc"_s << u"a\nb\rc"_s;
    // The removal runs once, from left to right: taking out the middle CR LF joins the outer CR
    // and LF, and that new pair is not looked at again.
    QTest::newRow("CR LF formed by removal stays") << u"\r\r\n\n"_s << u"\r\n"_s;
    QTest::newRow("three blanks") << u"x   y"_s << u"xy"_s;
    // Blanks go in threes and the remainder stays: four leave 4 - 3 = 1, five leave 2, and six are
    // two whole threes.
    QTest::newRow("four blanks leave one") << u"x    y"_s << u"x y"_s;
    QTest::newRow("five blanks leave two") << u"x     y"_s << u"x  y"_s;
    QTest::newRow("six blanks leave none") << u"x      y"_s << u"xy"_s;
    QTest::newRow("two blanks stay") << u"ISKRA  2M550T"_s << u"ISKRA  2M550T"_s;
    // Order matters: the first two tags go as a double break and the third becomes a blank. With
    // the single tag replaced first, all three would turn into blanks.
    QTest::newRow("double break before single") << u"x<br><br><br>y"_s << u"x y"_s;
    QTest::newRow("escaped double break before singles") << u"x\\r\\n\\r\\ny\\r\\nz"_s
                                                          << u"xyz"_s;
    QTest::newRow("markup in a message") << u"<b>Let op:</b> \\\"x\\\"<br>ok"_s
                                         << u"Let op: <q>x<q> ok"_s;
    QTest::newRow("plain text") << u"abc"_s << u"abc"_s;
    QTest::newRow("empty") << u""_s << u""_s;
}

void TestFlatten::cleanJsonText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CleanJsonText(text), expected);
}

void TestFlatten::unquote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quoted") << u"\"abc\""_s << u"abc"_s;
    QTest::newRow("quoted keeps inner blanks") << u"\" a b \""_s << u" a b "_s;
    QTest::newRow("quoted keeps inner quote") << u"\"a\"b\""_s << u"a\"b"_s;
    QTest::newRow("empty quotes") << u"\"\""_s << u""_s;
    // The one character is both first and last, so cutting a quote from each end must not run past
    // the text.
    QTest::newRow("single quote character") << u"\""_s << u""_s;
    QTest::newRow("quote at start only") << u"  \"abc \t"_s << u"\"abc"_s;
    QTest::newRow("quote at end only") << u"abc\""_s << u"abc\""_s;
    // The quotes are looked for before the blanks are trimmed. This text begins with a blank, so
    // it counts as unquoted: the blanks go, the quotes stay.
    QTest::newRow("blanks outside quotes") << u" \"a\" "_s << u"\"a\""_s;
    QTest::newRow("number trimmed") << u" 12 \r\n"_s << u"12"_s;
    // QString::trimmed() would get this row and the next wrong: it keeps U+0001 and U+001F but
    // removes the no-break space.
    QTest::newRow("control characters trimmed") << cp({0x01, u'1', 0x1F}) << u"1"_s;
    QTest::newRow("no-break space not trimmed") << cp({0x00A0, u'1'}) << cp({0x00A0, u'1'});
    QTest::newRow("empty") << u""_s << u""_s;
}

void TestFlatten::unquote()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Unquote(text), expected);
}

void TestFlatten::flattenReply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("socket state")
        << u"{\"power_on\":true,\"switch_lock\":false,\"brightness\":255}"_s
        << QStringList{u"power_on;true"_s, u"switch_lock;false"_s, u"brightness;255"_s};
    QTest::newRow("empty string value")
        << u"{\"a\":\"x\",\"b\":\"\"}"_s << QStringList{u"a;x"_s, u"b;"_s};
    // Members are cut at a comma directly followed by a quote, without regard to nesting. The
    // comma before "d" therefore splits the inner object, and its closing brace ends up in the
    // value 3}. The comma in [1,2] has no quote behind it, so the array stays whole.
    QTest::newRow("nested object and array")
        << u"{\"a\":1,\"b\":{\"c\":2,\"d\":3},\"e\":[1,2]}"_s
        << QStringList{u"a;1"_s, u"b;{\"c\":2"_s, u"d;3}"_s, u"e;[1,2]"_s};
    // The cut inside the array leaves "y"] as a piece without a quote and colon. That ends the
    // walk, so b is lost although it is well formed.
    QTest::newRow("array of strings stops the walk")
        << u"{\"a\":[\"x\",\"y\"],\"b\":1}"_s << QStringList{u"a;[\"x\""_s};
    QTest::newRow("blank after comma hides the separator")
        << u"{\"a\": 1, \"b\": 2}"_s << QStringList{u"a;1, \"b\": 2"_s};
    QTest::newRow("final CR LF") << u"{\"a\":1}\r\n"_s << QStringList{u"a;1"_s};
    // One final CR LF is taken off before the braces are looked at. The second still hides the
    // closing brace, which lands in the last value.
    QTest::newRow("two final CR LF keep the brace")
        << u"{\"a\":1,\"b\":2}\r\n\r\n"_s << QStringList{u"a;1"_s, u"b;2}"_s};
    QTest::newRow("final LF keeps the brace")
        << u"{\"a\":1,\"b\":2}\n"_s << QStringList{u"a;1"_s, u"b;2}"_s};
    QTest::newRow("escaped quote") << u"{\"a\":\"x\\\"y\"}"_s << QStringList{u"a;x<q>y"_s};
    QTest::newRow("three blanks in a value")
        << u"{\"a\":\"x   y\",\"b\":\"ISKRA  2M\"}"_s << QStringList{u"a;xy"_s, u"b;ISKRA  2M"_s};
    QTest::newRow("typographic double quotes")
        << (u"{\"a\":\""_s + cp({0x00E2, 0x20AC, 0x0153}) + u"hi"_s
            + cp({0x00E2, 0x20AC, 0x009D}) + u"\"}"_s)
        << QStringList{u"a;<q>hi</q>"_s};
    // Removing CR LF and the three blanks of the indent brings comma and quote together; only then
    // can the members be cut apart.
    QTest::newRow("indented with CR LF")
        << u"{\r\n   \"a\":1,\r\n   \"b\":\"x\"\r\n}"_s << QStringList{u"a;1"_s, u"b;x"_s};
    QTest::newRow("semicolon in a value") << u"{\"a\":\"x;y\"}"_s << QStringList{u"a;x;y"_s};
    QTest::newRow("null and negative")
        << u"{\"a\":null,\"b\":-4.5}"_s << QStringList{u"a;null"_s, u"b;-4.5"_s};
    QTest::newRow("member without value ends the walk")
        << u"{\"a\":1,\"b\",\"c\":3}"_s << QStringList{u"a;1"_s};
    QTest::newRow("leading comma and quote")
        << u"{,\"a\":1}"_s << QStringList{};
    // A key needs at least one character before its closing quote and colon. Here there is none,
    // so the walk ends; in the empty key row the opening quote is enough.
    QTest::newRow("quote-colon at the start")
        << u"{\":1,\"a\":2}"_s << QStringList{};
    QTest::newRow("empty key") << u"{\"\":1}"_s << QStringList{u";1"_s};

    // Not JSON: kept as text lines.
    QTest::newRow("empty reply") << u""_s << QStringList{};
    QTest::newRow("only CR LF") << u"\r\n"_s << QStringList{};
    // After one final CR LF is taken off, the other still ends a line, an empty one. In the row
    // above nothing is left, hence no lines.
    QTest::newRow("empty line kept") << u"\r\n\r\n"_s << QStringList{u""_s};
    QTest::newRow("mixed line breaks")
        << u"a\rb\nc\r\nd"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("telegram-like text")
        << u"/XMX5\r\n\r\n1-0:1.8.1(1.5*kWh)\r\n!AB12\r\n"_s
        << QStringList{u"/XMX5"_s, u""_s, u"1-0:1.8.1(1.5*kWh)"_s, u"!AB12"_s};
    QTest::newRow("error message")
        << u"Socket Error # 10061\r\nConnection refused."_s
        << QStringList{u"Socket Error # 10061"_s, u"Connection refused."_s};
    QTest::newRow("braces without a member") << u"{}"_s << QStringList{u"{}"_s};
    QTest::newRow("html page")
        << u"<html>\n<body>{x}</body>\n</html>"_s
        << QStringList{u"<html>"_s, u"<body>{x}</body>"_s, u"</html>"_s};
}

void TestFlatten::flattenReply()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The code of a raw reply is the offset RawReply plus the call type. Flattening takes the
    // offset off, which leaves the code of the processed result.
    const FlatReply reply = FlattenReply(text, ResultCode::RawReply + CallType::SocketState);
    QCOMPARE(reply.lines, expected);
    QCOMPARE(reply.tag, ResultCode::SocketState);
}

void TestFlatten::resultCode_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    const int raw = ResultCode::RawReply;
    QTest::newRow("basic info") << raw + CallType::BasicInfo << ResultCode::BasicInfo;
    QTest::newRow("data") << raw + CallType::Data << ResultCode::Data;
    QTest::newRow("device to add") << raw + CallType::AddDevice << ResultCode::AddDevice;
    QTest::newRow("failure text") << raw + ResultCode::NoAnswer << ResultCode::NoAnswer;
    // The shift applies strictly between RawReply and RawReplyEnd: the last code below the end
    // still moves, while both bounds stay as they are.
    QTest::newRow("upper bound") << ResultCode::RawReplyEnd - 1 << ResultCode::RawReplyEnd - 1 - raw;
    QTest::newRow("100 stays") << raw << raw;
    QTest::newRow("200 stays") << ResultCode::RawReplyEnd << ResultCode::RawReplyEnd;
    QTest::newRow("51 stays") << ResultCode::NoAnswer << ResultCode::NoAnswer;
    QTest::newRow("0 stays") << ResultCode::None << ResultCode::None;
}

void TestFlatten::resultCode()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QCOMPARE(FlattenReply(u"{\"a\":1}"_s, before).tag, after);
    QCOMPARE(FlattenReply(u"no json"_s, before).tag, after);
    QCOMPARE(FlattenReply(QString(), before).tag, after);
}

void TestFlatten::findField_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact key") << u"active_power_w"_s << 1;
    // A line matches when it begins with the key, so a short key can hit a longer one in front of
    // it: active_power_l1 finds active_power_l1_w at 0. With the separator added it finds its own
    // line, 2.
    QTest::newRow("beginning of an earlier key") << u"active_power_l1"_s << 0;
    QTest::newRow("key with separator") << u"active_power_l1;"_s << 2;
    QTest::newRow("first of two equal keys") << u"wifi_ssid"_s << 3;
    QTest::newRow("letter case counts") << u"Active_power_w"_s << -1;
    QTest::newRow("missing") << u"total_gas_m3"_s << -1;
    QTest::newRow("inside a line only") << u"power_w"_s << -1;
    QTest::newRow("a whole line") << u"wifi_ssid;b"_s << 4;
    QTest::newRow("longer than every line") << u"active_power_l1_w;-676;x"_s << -1;
    QTest::newRow("differs in its last character only") << u"active_power_l1_v"_s << -1;
    QTest::newRow("empty key: the first line") << QString() << 0;
}

void TestFlatten::findField()
{
    QFETCH(QString, key);
    QFETCH(int, expected);
    const QStringList lines{u"active_power_l1_w;-676"_s, u"active_power_w;-543"_s,
                            u"active_power_l1;9"_s, u"wifi_ssid;a"_s, u"wifi_ssid;b"_s};
    QCOMPARE(FindField(lines, key), expected);
    QCOMPARE(FindField({}, key), -1);
}

void TestFlatten::fieldValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("comma");

    QTest::newRow("no reference") << u"a"_s << u""_s << u"0.1"_s << u"0.1"_s;
    // With reference 0 the value is read as a number in the running locale. A value close to zero,
    // or one that can't be read, gives 0; the switch lies between 0.144 and 0.145. Under a comma
    // locale 0.145 is not a number and gives 0 too.
    QTest::newRow("reference 0, value 0.1") << u"a"_s << u"0"_s << u"0"_s << u"0"_s;
    QTest::newRow("reference 0, value 2") << u"b"_s << u"0"_s << u"2"_s << u"2"_s;
    QTest::newRow("reference 0, value -0.1") << u"c"_s << u"0"_s << u"0"_s << u"0"_s;
    QTest::newRow("reference 0, value 0.144") << u"d"_s << u"0"_s << u"0"_s << u"0"_s;
    QTest::newRow("reference 0, value 0.145") << u"e"_s << u"0"_s << u"0.145"_s << u"0"_s;
    QTest::newRow("reference 0, value 0,1") << u"f"_s << u"0"_s << u"0"_s << u"0"_s;
    QTest::newRow("reference 0, value 0,2") << u"g"_s << u"0"_s << u"0"_s << u"0,2"_s;
    QTest::newRow("reference 0, value no number") << u"k"_s << u"0"_s << u"0"_s << u"0"_s;
    QTest::newRow("reference 0, empty value") << u"j"_s << u"0"_s << u"0"_s << u"0"_s;
    QTest::newRow("reference 5") << u"a"_s << u"5"_s << u"0.1"_s << u"0.1"_s;
    // A reference that is not a number acts like 0. So 0,5 keeps the value under a comma locale
    // but turns 0.1 into 0 under a point locale, and 0.5 does the reverse.
    QTest::newRow("reference minus sign only") << u"a"_s << u"-"_s << u"0"_s << u"0"_s;
    QTest::newRow("reference 0,5") << u"a"_s << u"0,5"_s << u"0"_s << u"0.1"_s;
    QTest::newRow("reference 0.5") << u"a"_s << u"0.5"_s << u"0.1"_s << u"0"_s;
    QTest::newRow("semicolon cuts the value") << u"h"_s << u""_s << u"x"_s << u"x"_s;
    // A semicolon followed by a blank belongs to the value, unlike the one in the row above, which
    // ends it.
    QTest::newRow("semicolon and blank kept") << u"i"_s << u""_s << u"x; y"_s << u"x; y"_s;
    QTest::newRow("empty value") << u"j"_s << u""_s << u""_s << u""_s;
    QTest::newRow("missing key") << u"z"_s << u""_s << u""_s << u""_s;
    // A missing key gives an empty text even with reference 0. A key that is present with an empty
    // value gives 0 instead.
    QTest::newRow("missing key, reference 0") << u"z"_s << u"0"_s << u""_s << u""_s;
}

void TestFlatten::fieldValue()
{
    QFETCH(QString, key);
    QFETCH(QString, reference);
    QFETCH(QString, point);
    QFETCH(QString, comma);
    const QStringList lines{u"a;0.1"_s,  u"b;2"_s,   u"c;-0.1"_s, u"d;0.144"_s,
                            u"e;0.145"_s, u"f;0,1"_s, u"g;0,2"_s,  u"h;x;y"_s,
                            u"i;x; y"_s,  u"j;"_s,    u"k;abc"_s};
    QCOMPARE(FieldValue(lines, key, reference), perLocale(point, comma));
}

void TestFlatten::localDecimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("comma");
    QTest::newRow("only the first point") << u"1.5.2"_s << u"1.5.2"_s << u"1,5.2"_s;
    QTest::newRow("reading") << u"10830.511"_s << u"10830.511"_s << u"10830,511"_s;
    QTest::newRow("whole number") << u"12"_s << u"12"_s << u"12"_s;
    QTest::newRow("comma left alone") << u"1,5"_s << u"1,5"_s << u"1,5"_s;
    QTest::newRow("empty") << u""_s << u""_s << u""_s;
}

void TestFlatten::localDecimal()
{
    QFETCH(QString, text);
    QFETCH(QString, point);
    QFETCH(QString, comma);
    QCOMPARE(LocalDecimal(text), perLocale(point, comma));
}

void TestFlatten::numericPart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("comma");
    // Digits, the minus and the running locale's decimal sign stay. The other sign is dropped and
    // the digits close up, so -12,5 becomes -125 under a point locale. Text must therefore carry
    // the locale's own sign before it comes here.
    QTest::newRow("negative power with comma") << u"-12,5 W"_s << u"-125"_s << u"-12,5"_s;
    QTest::newRow("voltage with point") << u"230.1 V"_s << u"230.1"_s << u"2301"_s;
    QTest::newRow("leading zeros kept") << u"00.123 kW"_s << u"00.123"_s << u"00123"_s;
    QTest::newRow("arrow and unit") << (cp({0x2B06}) + u" 1.5 Watt"_s) << u"1.5"_s << u"15"_s;
    QTest::newRow("no digits") << u"abc"_s << u""_s << u""_s;
    QTest::newRow("minus alone") << u"- W"_s << u"-"_s << u"-"_s;
    QTest::newRow("superscript is no digit") << cp({u'1', 0x00B2, u'3'}) << u"13"_s << u"13"_s;
    // QChar::isDigit() would be too wide a check, as it accepts these two characters; just 0 to 9
    // count here.
    QTest::newRow("digits above 255 removed") << cp({0x0661, 0x0662}) << u""_s << u""_s;
    QTest::newRow("empty") << u""_s << u""_s << u""_s;
}

void TestFlatten::numericPart()
{
    QFETCH(QString, text);
    QFETCH(QString, point);
    QFETCH(QString, comma);
    QCOMPARE(NumericPart(text), perLocale(point, comma));
}

QTEST_GUILESS_MAIN(TestFlatten)
#include "test_flatten.moc"
