// What an announcement's TXT records make of a found device, and the memo
// lines for it: well-formed records of both services, and records a broken
// or hostile announcer might send.
#include "devices/announcements.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks the way from an announcement to the memo. ReadAnnouncement turns service, address and TXT
// records into an optional device, SafeTxtText makes a record's value fit to show, FoundDeviceLine
// writes a device as one line, and TFoundDevices keeps the devices while announcements come and
// go. V1 and V2 build announcements with the same instance name but another service and port, so
// that two services can be seen merging into one device. The other tests run row by row, but table
// is one sequence in which later steps build on earlier ones.
TAnnouncement V1(const QList<QByteArray> &txt, const QString &address = u"192.168.1.40"_s)
{
    return {ServiceApiV1, u"p1meter-AABBCC"_s, address, 80, txt};
}

TAnnouncement V2(const QList<QByteArray> &txt, const QString &address = u"192.168.1.40"_s)
{
    return {ServiceApiV2, u"p1meter-AABBCC"_s, address, 443, txt};
}

// The serial is in capitals here and in small letters in the expected device, so the first row
// also checks that ReadAnnouncement lowers it.
const QList<QByteArray> P1Txt = {"api_enabled=1", "path=/api/v1", "serial=3C39E7AABBCC",
                                 "product_name=P1 meter", "product_type=HWE-P1"};

} // namespace

// Types used as test columns have to be known to Qt's meta-type system, the optional as a type of
// its own.
Q_DECLARE_METATYPE(TAnnouncement)
Q_DECLARE_METATYPE(TFoundDevice)
Q_DECLARE_METATYPE(std::optional<TFoundDevice>)

class TestAnnouncements : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void safeText_data();
    void safeText();
    void line_data();
    void line();
    void table();
};

void TestAnnouncements::read_data()
{
    QTest::addColumn<TAnnouncement>("announcement");
    QTest::addColumn<std::optional<TFoundDevice>>("expected");

    // Filled by position: serial, address, type, name, then three flags, of which the false one is
    // v2. The other expected devices are copies with only their difference changed.
    const TFoundDevice p1{u"3c39e7aabbcc"_s, u"192.168.1.40"_s, u"HWE-P1"_s, u"P1 meter"_s,
                          true, false, true};
    TFoundDevice p1v2 = p1;
    p1v2.v1 = false;
    p1v2.v2 = true;
    TFoundDevice off = p1;
    off.apiEnabled = false;
    TFoundDevice bare = p1;
    bare.productType.clear();
    bare.productName.clear();

    QTest::newRow("first API") << V1(P1Txt) << std::optional(p1);
    // There is no api_enabled record here, yet the expected device counts as enabled. A missing
    // record does not switch the API off; the value 0 does.
    QTest::newRow("second API")
        << V2({"api_version=2.0.0", "id=appliance/p1dongle/3c39e7aabbcc", "serial=3c39e7aabbcc",
               "product_name=P1 meter", "product_type=HWE-P1"})
        << std::optional(p1v2);
    QTest::newRow("api switched off")
        << V1({"api_enabled=0", "serial=3c39e7aabbcc", "product_name=P1 meter",
               "product_type=HWE-P1"})
        << std::optional(off);
    // Keys match in any case, so SERIAL and serial are the same key and the first record decides:
    // 3c39e7aabbcc, not 5c2faf000000.
    QTest::newRow("keys in capitals, first of two wins")
        << V1({"SERIAL=3c39e7aabbcc", "serial=5c2faf000000", "Product_Name=P1 meter",
               "product_type=HWE-P1"})
        << std::optional(p1);
    QTest::newRow("only a serial") << V1({"serial=3c39e7aabbcc"}) << std::optional(bare);
    QTest::newRow("no serial")
        << V1({"api_enabled=1", "product_name=P1 meter", "product_type=HWE-P1"})
        << std::optional<TFoundDevice>();
    QTest::newRow("serial without value") << V1({"serial"}) << std::optional<TFoundDevice>();
    // Ten hex digits; a serial needs twelve, two for each of the six bytes of a MAC.
    QTest::newRow("serial too short") << V1({"serial=3c39e7aabb"}) << std::optional<TFoundDevice>();
    QTest::newRow("serial not hex") << V1({"serial=3c39e7aabbzz"}) << std::optional<TFoundDevice>();
    // The length is given because the NUL byte would otherwise end the value: 7 characters for
    // "serial=", 6 digits and 4 odd bytes make 17.
    QTest::newRow("serial with odd bytes")
        << V1({QByteArray("serial=3c39e7\xff\xfe\x00\x01", 17)}) << std::optional<TFoundDevice>();
    QTest::newRow("no records") << V1({}) << std::optional<TFoundDevice>();
    // The records are the good ones of the first row, so the service name alone causes the
    // refusal.
    QTest::newRow("another service")
        << TAnnouncement{u"_http._tcp"_s, u"x"_s, u"192.168.1.40"_s, 80, P1Txt}
        << std::optional<TFoundDevice>();
    QTest::newRow("address not IPv4") << V1(P1Txt, u"fe80::1"_s) << std::optional<TFoundDevice>();
    // ValidIPv4 trims the ends, but an announced address has to be exact: one leading blank and
    // there is no device.
    QTest::newRow("address with blanks")
        << V1(P1Txt, u" 192.168.1.40"_s) << std::optional<TFoundDevice>();
}

void TestAnnouncements::read()
{
    QFETCH(TAnnouncement, announcement);
    QFETCH(std::optional<TFoundDevice>, expected);

    const std::optional<TFoundDevice> found = ReadAnnouncement(announcement);
    // A difference here ends the test function, so expected has a value wherever found has one and
    // the fields below can be read.
    QCOMPARE(found.has_value(), expected.has_value());
    if (found) {
        QCOMPARE(found->serial, expected->serial);
        QCOMPARE(found->address, expected->address);
        QCOMPARE(found->productType, expected->productType);
        QCOMPARE(found->productName, expected->productName);
        QCOMPARE(found->v1, expected->v1);
        QCOMPARE(found->v2, expected->v2);
        QCOMPARE(found->apiEnabled, expected->apiEnabled);
    }
}

// Whatever a name holds, it stays one short line of the memo.
void TestAnnouncements::safeText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << QByteArray("Energy Socket") << u"Energy Socket"_s;
    QTest::newRow("blanks trimmed") << QByteArray("  kWh meter ") << u"kWh meter"_s;
    // Control characters become question marks before the ends are trimmed. Trimming first would
    // take the closing carriage return away, and the last ? would be missing.
    QTest::newRow("tab and newline") << QByteArray("a\tb\nc\r") << u"a?b?c?"_s;
    QTest::newRow("NUL and DEL") << QByteArray("a\0b\x7f", 4) << u"a?b?"_s;
    QTest::newRow("invalid UTF-8") << QByteArray("P1\xff\xfe") << u"P1\uFFFD\uFFFD"_s;
    QTest::newRow("UTF-8 kept") << QByteArray("Wärmepumpe ☀") << u"Wärmepumpe ☀"_s;
    QTest::newRow("forty characters kept")
        << QByteArray(40, 'x') << QString(40, u'x');
    // 39 characters and the ellipsis make 40, so a cut text is no longer than the longest one that
    // is kept whole.
    QTest::newRow("longer cut")
        << QByteArray(300, 'x') << QString(39, u'x') + u"…"_s;
    // Each emoji takes two UTF-16 units, so the text has 38 + 4 = 42. A cut after 39 would leave
    // half a pair, so it falls back to 38.
    QTest::newRow("cut keeps a surrogate pair whole")
        << QByteArray(38, 'x') + QByteArray("😀😀")
        << QString(38, u'x') + u"…"_s;
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestAnnouncements::safeText()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    QCOMPARE(SafeTxtText(value), shown);
}

void TestAnnouncements::line_data()
{
    QTest::addColumn<TFoundDevice>("device");
    QTest::addColumn<QString>("line");

    const TFoundDevice p1{u"3c39e7aabbcc"_s, u"192.168.1.40"_s, u"HWE-P1"_s, u"P1 meter"_s,
                          true, false, true};
    TFoundDevice both = p1;
    both.v2 = true;
    TFoundDevice v2 = p1;
    v2.v1 = false;
    v2.v2 = true;
    TFoundDevice off = p1;
    off.apiEnabled = false;
    TFoundDevice unnamed = p1;
    unnamed.productName.clear();
    unnamed.productType.clear();

    // The serial is written as a MAC in hyphenated pairs, and tabs part the columns as in the
    // scan's listing.
    QTest::newRow("first API") << p1 << u"192.168.1.40\t3c-39-e7-aa-bb-cc\tHWE-P1 P1 meter v1  ◀"_s;
    QTest::newRow("both") << both << u"192.168.1.40\t3c-39-e7-aa-bb-cc\tHWE-P1 P1 meter v1+v2  ◀"_s;
    QTest::newRow("second") << v2 << u"192.168.1.40\t3c-39-e7-aa-bb-cc\tHWE-P1 P1 meter v2  ◀"_s;
    QTest::newRow("api off")
        << off
        << u"192.168.1.40\t3c-39-e7-aa-bb-cc\tHWE-P1 P1 meter v1 (lokale API staat uit: zet die "
           "aan in de HomeWizard Energy app)  ◀"_s;
    // With type and name empty their blanks go as well: the last column starts at v1.
    QTest::newRow("no names") << unnamed << u"192.168.1.40\t3c-39-e7-aa-bb-cc\tv1  ◀"_s;
}

void TestAnnouncements::line()
{
    QFETCH(TFoundDevice, device);
    QFETCH(QString, line);
    QCOMPARE(FoundDeviceLine(device), line);
}

// Instances of both services with one serial are one device; an instance
// that goes takes its part along; a device announced anew has moved.
void TestAnnouncements::table()
{
    TFoundDevices t;
    QVERIFY(t.Add(V1(P1Txt)));
    QVERIFY(t.Add(V2({"serial=3c39e7aabbcc", "product_type=HWE-P1", "product_name=P1 meter"})));
    // A refused announcement gives false and leaves no entry; the count below is 2, not 3.
    QVERIFY(!t.Add({ServiceApiV1, u"broken"_s, u"192.168.1.50"_s, 80, {"serial=nope"}}));
    QVERIFY(t.Add({ServiceApiV1, u"energysocket-000001"_s, u"192.168.1.41"_s, 80,
                   {"serial=3c39e7000001", "product_type=HWE-SKT", "api_enabled=0"}}));

    QList<TFoundDevice> d = t.Devices();
    QCOMPARE(d.size(), 2);
    // The first two announcements share a serial and became one entry that carries both services.
    QCOMPARE(ApiLabel(d.at(0)), u"v1+v2"_s);
    QVERIFY(d.at(0).apiEnabled);
    QCOMPARE(d.at(1).serial, u"3c39e7000001"_s);
    QVERIFY(!d.at(1).apiEnabled);

    // Every form of a stored MAC finds the serial.
    for (const QString &mac : {u"3c39e7aabbcc"_s, u"3C-39-E7-AA-BB-CC"_s, u"3c:39:e7:aa:bb:cc"_s})
        QCOMPARE(t.AddressOf(mac), u"192.168.1.40"_s);
    QCOMPARE(t.AddressOf(u"3c39e7ffffff"_s), QString());
    // An empty MAC must find nothing rather than the first device.
    QCOMPARE(t.AddressOf(QString()), QString());

    // Service and instance name together pick what is removed. The second service announced the
    // same name, so it survives and keeps the device in the list.
    t.Remove(ServiceApiV1, u"p1meter-AABBCC"_s);
    d = t.Devices();
    QCOMPARE(d.size(), 2);
    QCOMPARE(d.at(0).serial, u"3c39e7aabbcc"_s);
    QCOMPARE(ApiLabel(d.at(0)), u"v2"_s);

    // The device moves: its instance comes again with a new address.
    QVERIFY(t.Add(V2({"serial=3c39e7aabbcc"}, u"192.168.1.77"_s)));
    // The same service and name replace the earlier instance instead of adding one, so the serial
    // leads to the new address and the count stays at 2.
    QCOMPARE(t.AddressOf(u"3c39e7aabbcc"_s), u"192.168.1.77"_s);
    QCOMPARE(t.Devices().size(), 2);

    // This was the last instance with the serial, so the device goes with it and only the energy
    // socket is left.
    t.Remove(ServiceApiV2, u"p1meter-AABBCC"_s);
    QCOMPARE(t.AddressOf(u"3c39e7aabbcc"_s), QString());
    QCOMPARE(t.Devices().size(), 1);
}

QTEST_GUILESS_MAIN(TestAnnouncements)
#include "test_announcements.moc"
