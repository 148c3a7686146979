// Addresses as typed and stored: the IPv4 check, the masked address box,
// the subnet prefix, the check before a connect, and the list items.
#include "devices/addresses.h"
#include "devices/deviceitems.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Runs the address functions over tables of input and expected result. Each _data slot fills named
// rows, and Qt Test calls the slot of the same name without _data once per row, which fetches its
// columns by name and compares one result. Where a function returns text, an empty string means
// that no usable address or prefix was found. No state passes between rows, so a row can be added
// or taken out alone.
class TestAddresses : public QObject
{
    Q_OBJECT

private slots:
    void validIPv4_data();
    void validIPv4();
    void addressFromBox_data();
    void addressFromBox();
    void subnetPrefix_data();
    void subnetPrefix();
    void checkAddress_data();
    void checkAddress();
    void addressAround_data();
    void addressAround();
    void listedDevice_data();
    void listedDevice();
};

void TestAddresses::validIPv4_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"192.168.1.10"_s << u"192.168.1.10"_s;
    QTest::newRow("blank before and after") << u" 192.168.1.10 "_s << u"192.168.1.10"_s;
    QTest::newRow("control characters around") << u"\t10.0.0.1\r\n"_s << u"10.0.0.1"_s;
    QTest::newRow("two dots") << u"192.168.1"_s << QString();
    QTest::newRow("four dots") << u"1.2.3.4.5"_s << QString();
    QTest::newRow("part above 255") << u"192.168.1.256"_s << QString();
    QTest::newRow("too short") << u"1.2.3."_s << QString();
    QTest::newRow("empty last part") << u"10.0.0."_s << QString();
    // Three groups of three, one of four and three dots make 16 characters, one more than a full
    // address takes. The group 0100 is not the reason: in the shorter 1.2.3.0100 it passes.
    QTest::newRow("16 characters") << u"192.168.001.0100"_s << QString();
    QTest::newRow("shortest") << u"10.0.0.1"_s << u"10.0.0.1"_s;
    QTest::newRow("seven characters") << u"1.2.3.4"_s << u"1.2.3.4"_s;
    // The text comes back as typed apart from its ends; the zeros are not taken out.
    QTest::newRow("leading zeros stay") << u"192.168.001.010"_s << u"192.168.001.010"_s;
    QTest::newRow("four digits worth 100") << u"1.2.3.0100"_s << u"1.2.3.0100"_s;
    QTest::newRow("letters") << u"192.168.a.1"_s << QString();
    // QString's own number conversion reads +1 as 1, so a check by value alone would let this
    // through. The groups have to be digits.
    QTest::newRow("sign") << u"192.168.+1.1"_s << QString();
    QTest::newRow("inner blank") << u"192.168. 1.1"_s << QString();
    QTest::newRow("empty part") << u"192..168.1"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestAddresses::validIPv4()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ValidIPv4(text), expected);
}

// The box shows its open places as "_"; they read as blanks and every
// blank goes, not only those at the ends.
void TestAddresses::addressFromBox_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks inside") << u"192.168.1__.10_"_s << u"192.168.1.10"_s;
    QTest::newRow("blanks as spaces") << u"192.168.1  .10 "_s << u"192.168.1.10"_s;
    QTest::newRow("full") << u"192.168.100.200"_s << u"192.168.100.200"_s;
    // Without its open places the box leaves just three dots, which is no address, so an untouched
    // box reads as empty.
    QTest::newRow("untouched box") << u"___.___.___.___"_s << QString();
    QTest::newRow("last group open") << u"192.168.1__.___"_s << QString();
    QTest::newRow("group above 255") << u"192.168.1__.999"_s << QString();
}

void TestAddresses::addressFromBox()
{
    QFETCH(QString, display);
    QFETCH(QString, expected);
    QCOMPARE(AddressFromBox(display), expected);
}

void TestAddresses::subnetPrefix_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("ten net") << u"10.0.0.5"_s << u"10.0.0."_s;
    QTest::newRow("home net") << u"192.168.1.5"_s << u"192.168.1."_s;
    QTest::newRow("loopback") << u"127.0.0.1"_s << u"127.0.0."_s;
    QTest::newRow("unknown") << QString() << QString();
    QTest::newRow("no dot") << u"localhost"_s << QString();
}

void TestAddresses::subnetPrefix()
{
    QFETCH(QString, address);
    QFETCH(QString, prefix);
    QCOMPARE(SubnetPrefixOf(address), prefix);
}

void TestAddresses::checkAddress_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("expected");

    // The enum goes through the table as int, and the test converts the result of CheckAddress the
    // same way. QFETCH needs the very type the column was added with.
    const int usable = int(TAddressCheck::Usable);
    const int unusable = int(TAddressCheck::Unusable);
    const int search = int(TAddressCheck::Search);
    const QString mac = u"3c39e7aabbcc"_s;

    QTest::newRow("in subnet") << u"192.168.1.23"_s << mac << u"192.168.1."_s << false << usable;
    QTest::newRow("computer moved") << u"192.168.1.23"_s << mac << u"192.168.2."_s << false << search;
    QTest::newRow("forced in subnet") << u"192.168.1.23"_s << mac << u"192.168.1."_s << true << search;
    // Without a MAC there is nothing to search by, so neither another subnet nor force leads to a
    // search. The form of the address then decides between usable and unusable.
    QTest::newRow("outside, no MAC") << u"192.168.1.23"_s << QString() << u"192.168.2."_s << false
                                     << usable;
    QTest::newRow("outside, no MAC, two dots") << u"192.168.1"_s << QString() << u"192.168.2."_s
                                               << false << unusable;
    QTest::newRow("forced, no MAC") << u"192.168.1.23"_s << QString() << u"192.168.1."_s << true
                                    << usable;
    QTest::newRow("in subnet, two dots") << u"192.168.1."_s << mac << u"192.168.1."_s << false
                                         << usable;
    // Every text starts with an empty string, so an unknown prefix needs its own answer: search,
    // not usable.
    QTest::newRow("prefix unknown") << u"192.168.1.23"_s << mac << QString() << false << search;
    QTest::newRow("prefix must stand first") << u"10.192.168.1"_s << mac << u"192.168.1."_s
                                             << false << search;
    // The two texts part at the tenth character, a 0 against the dot that ends the prefix.
    QTest::newRow("prefix of a longer group") << u"192.168.10.4"_s << mac << u"192.168.1."_s
                                              << false << search;
}

void TestAddresses::checkAddress()
{
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    QFETCH(QString, prefix);
    QFETCH(bool, force);
    QFETCH(int, expected);
    QCOMPARE(int(CheckAddress(ip, mac, prefix, force)), expected);
}

// A double click selects only a number between dots; the whole address
// around the place counts.
void TestAddresses::addressAround_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");

    // Columns count from 0: the address fills 0 to 11 with a tab at 12, the MAC 13 to 29 and the
    // type 31 to 37.
    const QString line = u"192.168.1.40\t5c-2f-af-12-34-56\tdynamic  ◀"_s;
    QTest::newRow("start") << line << 0 << u"192.168.1.40"_s;
    QTest::newRow("inside") << line << 5 << u"192.168.1.40"_s;
    // Column 12 is the tab itself, just behind the last digit; a place there still belongs to the
    // address.
    QTest::newRow("end") << line << 12 << u"192.168.1.40"_s;
    QTest::newRow("in the MAC") << line << 15 << QString();
    QTest::newRow("in the type") << line << 34 << QString();
    QTest::newRow("beyond the line") << line << 99 << QString();
    QTest::newRow("header") << u"Interface: 10.0.0.5 --- 0x2"_s << 14 << u"10.0.0.5"_s;
}

void TestAddresses::addressAround()
{
    QFETCH(QString, line);
    QFETCH(int, column);
    QFETCH(QString, expected);
    QCOMPARE(AddressAround(line, column), expected);
}

void TestAddresses::listedDevice_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("listed");

    QTest::newRow("empty list") << QStringList() << false;
    // An item is name, semicolon and MAC, with or without one blank after the semicolon. Both
    // spellings have to match, or a listed device would not be recognised.
    QTest::newRow("from the device file") << QStringList{u"P1 Meter;3c-39-e7-aa-bb-cc"_s} << true;
    QTest::newRow("added earlier") << QStringList{u"P1 Meter; 3c-39-e7-aa-bb-cc"_s} << true;
    QTest::newRow("other case") << QStringList{u"p1 meter; 3C-39-E7-AA-BB-CC"_s} << true;
    QTest::newRow("second item") << QStringList{u"Energy Socket;3c-39-e7-00-00-01"_s,
                                                u"P1 METER;3C-39-E7-AA-BB-CC"_s}
                                 << true;
    QTest::newRow("other serial") << QStringList{u"P1 Meter;3c-39-e7-aa-bb-cd"_s} << false;
    // Just one blank is allowed for; a second one makes it another text.
    QTest::newRow("two blanks") << QStringList{u"P1 Meter;  3c-39-e7-aa-bb-cc"_s} << false;
    QTest::newRow("other name") << QStringList{u"kWh Meter;3c-39-e7-aa-bb-cc"_s} << false;
}

void TestAddresses::listedDevice()
{
    QFETCH(QStringList, items);
    QFETCH(bool, listed);
    // The device asked for is the same in all rows; only the list around it changes.
    QCOMPARE(IsListedDevice(items, u"P1 Meter"_s, u"3c-39-e7-aa-bb-cc"_s), listed);
}

// These functions work on text alone, so a QCoreApplication is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(TestAddresses)
#include "test_addresses.moc"
