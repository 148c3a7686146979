// Reading and writing the device file "wwdevices.cfg".
#include "devicefile_fixture.h"
#include "store/devicefile.h"
#include "plainsupport.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::CommaLocale;
using TestSupport::Loc;

// Checks that FormatDeviceFile and ParseDeviceFile agree on the text of the device file, working
// on byte arrays in memory. A file is one header line (selected index, lines per record, interval,
// mini choice, opacity) followed by records: type and name, address and serial, option bits, slot
// numbers. Some tests send records through the writer and back; others build lines by hand with
// CrlfFile, to give the reader text that the writer would not produce. The main function runs this
// class first, then the fault tests, and adds up the failures.
class TestDeviceFile : public QObject
{
    Q_OBJECT

private slots:
    void writesExactFormat();
    void roundTrip();
    void readsCommaExample();
    void fiveLinesPerRecord();
    void shortSlotLine();
    void selectionOutsideList_data();
    void selectionOutsideList();
    void lowerCaseTypeUpperCased();
    void headerFields_data();
    void headerFields();
    void tooFewLinesIgnored_data();
    void tooFewLinesIgnored();
    void optieNotANumber();
    void semicolonInName();
    void nonAsciiName();
    void bareLineFeeds();
};

void TestDeviceFile::writesExactFormat()
{
    const QByteArray bytes = FormatDeviceFile(0, u"2000"_s, 1, 128, {SampleMeter()});
    // The 4 is the writer's own number of lines per record, not an argument. The slot line holds
    // all 19 slots, five from SampleMeter and fourteen zeros, and each is closed by a semicolon,
    // the last one too.
    const QByteArray expected = "0;4;2000;1;128\r\n"
                                "HWE-P1;P1 meter\r\n"
                                "192.168.1.40;5c2faf0a1b2c\r\n"
                                "7\r\n"
                                + Loc(u"812.5;990.25;0.08;0.29;45292.5;"_s).toLocal8Bit()
                                + "0;0;0;0;0;0;0;0;0;0;0;0;0;0;\r\n";
    QCOMPARE(bytes, expected);
}

void TestDeviceFile::roundTrip()
{
    TAdevice meter = SampleMeter();
    meter.Offset[Slot::ReferenceMoment] = 45366.25;
    // One third has no finite decimal form, so the text can only come close. QCOMPARE on doubles
    // allows for that with a small relative tolerance, which still tells 1.5e-20 in a later slot
    // from zero.
    meter.Offset[Slot::ReferenceImportT1] = 1.0 / 3.0;
    meter.Offset[Slot::ReferenceImportT2] = -0.05;
    meter.Offset[Slot::ReferenceExportT1] = 1.5e-20;
    meter.Offset[Slot::ReferenceExportT2] = 1.23456789012345e20;
    meter.Offset[Slot::ReferenceGas] = 123456789012345.0;
    TAdevice socket;
    socket.PType = u"HWE-SKT"_s;
    socket.PName = u"Energy Socket"_s;
    socket.IP = u"192.168.1.41"_s;
    socket.MAC = u"5c2faf0a1b2d"_s;
    // The largest 32-bit unsigned value. Reading the option bits through a signed int would lose
    // it.
    socket.Optie = 4294967295u;

    const QByteArray bytes = FormatDeviceFile(1, u"750"_s, 3, 5, {meter, socket});
    const DeviceFileData back = ParseDeviceFile(bytes);
    QVERIFY(back.headerRead);
    QCOMPARE(back.selected, 1);
    QCOMPARE(back.linesPerRecord, 4);
    QCOMPARE(back.interval, 750);
    QCOMPARE(back.miniChoice, 3);
    QCOMPARE(back.opacity, 5);
    QCOMPARE(back.devices.size(), size_t(2));
    const TAdevice *want[] = {&meter, &socket};
    for (size_t i = 0; i < 2; ++i) {
        const TAdevice &got = back.devices[i];
        QCOMPARE(got.PType, want[i]->PType);
        QCOMPARE(got.PName, want[i]->PName);
        QCOMPARE(got.IP, want[i]->IP);
        QCOMPARE(got.MAC, want[i]->MAC);
        QCOMPARE(got.Optie, want[i]->Optie);
        for (int k = 0; k < TAdevice::SlotCount; ++k)
            QCOMPARE(got.Offset[size_t(k)], want[i]->Offset[size_t(k)]);
    }
    // Written again, the file is the same.
    QCOMPARE(FormatDeviceFile(1, u"750"_s, 3, 5, back.devices), bytes);
}

// The decimal commas are fixed in the text, not made by Loc, so under a point locale this shows
// that the reader accepts the separator the locale does not use.
void TestDeviceFile::readsCommaExample()
{
    // Written under a comma locale; it reads back under either locale.
    const QByteArray file = CrlfFile({u"0;4;2000;1;128"_s, u"HWE-P1;P1 meter"_s,
                                      u"192.168.1.40;5c2faf0a1b2c"_s, u"7"_s,
                                      u"812,5;990,25;0,08;0,29;45292,5;0;0;0;0;0;0;0;0;0;0;0;0;0;0;"_s});
    const DeviceFileData d = ParseDeviceFile(file);
    QVERIFY(d.headerRead);
    QCOMPARE(d.selected, 0);
    QCOMPARE(SelectionInList(d), 0);
    QCOMPARE(d.interval, 2000);
    QCOMPARE(d.miniChoice, 1);
    QCOMPARE(d.opacity, 128);
    QCOMPARE(d.devices.size(), size_t(1));
    const TAdevice &m = d.devices.front();
    QCOMPARE(m.PType, u"HWE-P1"_s);
    QCOMPARE(m.PName, u"P1 meter"_s);
    QCOMPARE(m.IP, u"192.168.1.40"_s);
    QCOMPARE(m.MAC, u"5c2faf0a1b2c"_s);
    QCOMPARE(m.Optie, 7u);
    QCOMPARE(m.Offset[Slot::ExportStartT1], 812.5);
    QCOMPARE(m.Offset[Slot::ImportStartT1], 990.25);
    QCOMPARE(m.Offset[Slot::ExportPriceT1], 0.08);
    QCOMPARE(m.Offset[Slot::ImportPriceT1], 0.29);
    QCOMPARE(m.Offset[Slot::DateT1], 45292.5);
    // The fraction .5 of 45292.5 is half a day, so the time is noon.
    QCOMPARE(SlotToDateTime(m.Offset[Slot::DateT1]).time(), QTime(12, 0));
    QCOMPARE(LoadedEntryText(m), u"P1 meter;5c-2f-af-0a-1b-2c"_s);
    // The writer uses the locale's own separator, so only a comma locale can give these same bytes
    // back.
    if (CommaLocale())
        QCOMPARE(FormatDeviceFile(0, u"2000"_s, 1, 128, d.devices), file);
}

void TestDeviceFile::fiveLinesPerRecord()
{
    const QString slotLine = Loc(u"1.5;2.5;"_s);
    // The header's 5 sets the step from one record to the next. With a fixed step of four, "extra
    // line one" would be taken for the type and name of the second device.
    const QByteArray file = CrlfFile({u"1;5;2000;0;200"_s,
                                      u"HWE-P1;P1 meter"_s, u"192.168.1.40;5c2faf0a1b2c"_s, u"7"_s,
                                      slotLine, u"extra line one"_s,
                                      u"HWE-KWH1;kWh meter"_s, u"192.168.1.42;5c2faf0a1b2e"_s,
                                      u"2"_s, u"3;"_s, u"extra line two"_s});
    const DeviceFileData d = ParseDeviceFile(file);
    QCOMPARE(d.linesPerRecord, 5);
    QCOMPARE(d.devices.size(), size_t(2));
    QCOMPARE(d.devices[0].Offset[Slot::ImportStartT1], 2.5);
    QCOMPARE(d.devices[1].PType, u"HWE-KWH1"_s);
    QCOMPARE(d.devices[1].IP, u"192.168.1.42"_s);
    QCOMPARE(d.devices[1].Optie, 2u);
    QCOMPARE(d.devices[1].Offset[Slot::ExportStartT1], 3.0);
    QCOMPARE(SelectionInList(d), 1);
    // The writer always writes four lines a record: the extra lines go.
    const QByteArray again = FormatDeviceFile(1, u"2000"_s, 0, 200, d.devices);
    QVERIFY(!again.contains("extra line"));
    QVERIFY(again.startsWith("1;4;2000;0;200\r\n"));
    // One header line and two records of four lines: 1 + 2 * 4 = 9.
    QCOMPARE(again.count("\r\n"), 9);
}

void TestDeviceFile::shortSlotLine()
{
    // The empty second field still holds its place, so 0.08 lands in slot 2 and not in slot 1. The
    // line also ends without a semicolon and far short of 19 fields; the slots it does not reach
    // stay 0.
    const QByteArray file = CrlfFile({u"0;4;2000;0;-1"_s, u"HWE-P1;P1 meter"_s,
                                      u"192.168.1.40;5c2faf0a1b2c"_s, u"7"_s,
                                      Loc(u"812.5;;0.08"_s)});
    const DeviceFileData d = ParseDeviceFile(file);
    QCOMPARE(d.devices.size(), size_t(1));
    const TAdevice &m = d.devices.front();
    QCOMPARE(m.Offset[Slot::ExportStartT1], 812.5);
    QCOMPARE(m.Offset[Slot::ImportStartT1], 0.0);
    QCOMPARE(m.Offset[Slot::ExportPriceT1], 0.08);
    for (int k = 3; k < TAdevice::SlotCount; ++k)
        QCOMPARE(m.Offset[size_t(k)], 0.0);
}

// The reader keeps the index as the file gives it, and SelectionInList turns whatever does not
// point at a loaded device into -1. The two columns hold these two results.
void TestDeviceFile::selectionOutsideList_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("inList");
    QTest::newRow("3 of two devices") << u"3"_s << 3 << -1;
    // The first index past the end: two devices have indices 0 and 1.
    QTest::newRow("2 of two devices") << u"2"_s << 2 << -1;
    QTest::newRow("second") << u"1"_s << 1 << 1;
    QTest::newRow("none") << u"-1"_s << -1 << -1;
    QTest::newRow("below none") << u"-7"_s << -7 << -1;
    // Unreadable text becomes -1, the value for no selection, and not 0, which would select the
    // first device.
    QTest::newRow("not a number") << u"x"_s << -1 << -1;
}

void TestDeviceFile::selectionOutsideList()
{
    QFETCH(QString, index);
    QFETCH(int, selected);
    QFETCH(int, inList);
    const QByteArray file = CrlfFile({index + u";4;2000;0;-1"_s,
                                      u"HWE-P1;P1 meter"_s, u"192.168.1.40;5c2faf0a1b2c"_s, u"7"_s, u"0;"_s,
                                      u"HWE-SKT;Energy Socket"_s, u"192.168.1.41;5c2faf0a1b2d"_s, u"2"_s, u"0;"_s});
    const DeviceFileData d = ParseDeviceFile(file);
    QCOMPARE(d.devices.size(), size_t(2));
    QCOMPARE(d.selected, selected);
    QCOMPARE(SelectionInList(d), inList);
}

void TestDeviceFile::lowerCaseTypeUpperCased()
{
    const QByteArray file = CrlfFile({u"0;4;2000;0;-1"_s, u"sdm230-wifi;kWh meter"_s,
                                      u"192.168.1.43;5c2faf0a1b2f"_s, u"1"_s, u"0;"_s});
    const DeviceFileData d = ParseDeviceFile(file);
    QCOMPARE(d.devices.size(), size_t(1));
    // Only the type is changed; the name after the semicolon keeps its case. DeviceKind has to
    // accept this upper-case spelling.
    QCOMPARE(d.devices.front().PType, u"SDM230-WIFI"_s);
    QCOMPARE(d.devices.front().PName, u"kWh meter"_s);
}

void TestDeviceFile::headerFields_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("opacity");
    // The file holds one record, so this column is 1 when the header's line count lets it load and
    // 0 when it does not.
    QTest::addColumn<int>("devices");
    QTest::newRow("all given") << u"0;4;1500;2;64"_s << 0 << 4 << 1500 << 2 << 64 << 1;
    // An empty line still counts as a header that was read. Its missing line count becomes 0, so
    // the record below it is not loaded.
    QTest::newRow("empty header") << QString() << -1 << 0 << 2000 << 0 << -1 << 0;
    // Each field falls back by itself: the index to -1, the interval to 2000, the choice to 0 and
    // the opacity to -1, while the readable 4 in between is kept.
    QTest::newRow("not numbers") << u"x;4;abc;;?"_s << -1 << 4 << 2000 << 0 << -1 << 1;
    QTest::newRow("only two fields") << u"0;4"_s << 0 << 4 << 2000 << 0 << -1 << 1;
    // A record needs four lines, so a count of 3 loads no devices. The other settings in the
    // header still apply.
    QTest::newRow("three lines a record") << u"0;3;500;1;200"_s << 0 << 3 << 500 << 1 << 200 << 0;
    QTest::newRow("lines not a number") << u"0;four;1000;3;5"_s << 0 << 0 << 1000 << 3 << 5 << 0;
    // The reader does not limit values to a range: an interval of 100 and a choice of -1 come
    // through unchanged, so the caller has to expect them.
    QTest::newRow("interval out of range kept") << u"0;4;100;-1;0"_s << 0 << 4 << 100 << -1 << 0 << 1;
    QTest::newRow("decimal interval") << Loc(u"0;4;2000.5;0;9"_s) << 0 << 4 << 2000 << 0 << 9 << 1;
}

void TestDeviceFile::headerFields()
{
    QFETCH(QString, header);
    QFETCH(int, selected);
    QFETCH(int, lines);
    QFETCH(int, interval);
    QFETCH(int, choice);
    QFETCH(int, opacity);
    QFETCH(int, devices);
    // With the header this makes five lines, just enough for the file to be accepted. One less and
    // the header would be ignored too, see tooFewLinesIgnored.
    const QByteArray file = CrlfFile({header, u"HWE-P1;P1 meter"_s, u"192.168.1.40;5c2faf0a1b2c"_s,
                                      u"7"_s, u"0;"_s});
    const DeviceFileData d = ParseDeviceFile(file);
    QVERIFY(d.headerRead);
    QCOMPARE(d.selected, selected);
    QCOMPARE(d.linesPerRecord, lines);
    QCOMPARE(d.interval, interval);
    QCOMPARE(d.miniChoice, choice);
    QCOMPARE(d.opacity, opacity);
    QCOMPARE(int(d.devices.size()), devices);
}

void TestDeviceFile::tooFewLinesIgnored_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << CrlfFile({u"0;4;750;2;64"_s});
    QTest::newRow("header and 3 lines")
        << CrlfFile({u"0;4;750;2;64"_s, u"HWE-P1;P1 meter"_s, u"192.168.1.40;5c2faf0a1b2c"_s, u"7"_s});
    // Text after the last line break counts as a line, but this is still only four, one short of a
    // header and a full record.
    QTest::newRow("4 lines, last without break")
        << QByteArray("0;4;750;2;64\r\nHWE-P1;P1 meter\r\n192.168.1.40;5c2faf0a1b2c\r\n7");
}

void TestDeviceFile::tooFewLinesIgnored()
{
    QFETCH(QByteArray, file);
    const DeviceFileData d = ParseDeviceFile(file);
    // The header is ignored as well: every setting keeps its initial value.
    QVERIFY(!d.headerRead);
    // These differ from the 0, 4, 750, 2 and 64 in the rows with a header, so a header that was
    // read after all would show up here.
    QCOMPARE(d.selected, -1);
    QCOMPARE(d.linesPerRecord, 0);
    QCOMPARE(d.interval, 2000);
    QCOMPARE(d.miniChoice, 0);
    QCOMPARE(d.opacity, -1);
    QVERIFY(d.devices.empty());
}

void TestDeviceFile::optieNotANumber()
{
    // The option bits must be a plain whole number from first to last character. "7a", "0x7" and
    // 7.5 give 0 rather than the 7 that a more lenient reader would pick out.
    const QStringList bad = {u"7a"_s, QString(), u"0x7"_s, Loc(u"7.5"_s)};
    for (const QString &line : bad) {
        const DeviceFileData d = ParseDeviceFile(
            CrlfFile({u"0;4;2000;0;-1"_s, u"HWE-P1;P1"_s, u"192.168.1.40;5c2faf0a1b2c"_s, line, Loc(u"1.5;"_s)}));
        QCOMPARE(d.devices.size(), size_t(1));
        QCOMPARE(d.devices.front().Optie, 0u);
        QCOMPARE(d.devices.front().Offset[Slot::ExportStartT1], 1.5); // the rest of the record still loads
    }
}

void TestDeviceFile::semicolonInName()
{
    TAdevice cut = SampleMeter();
    // The reader splits at a semicolon unless a space follows it. "Meter;Zolder" therefore loses
    // its second half, while "Meter; Zolder" stays whole.
    cut.PName = u"Meter;Zolder"_s;
    TAdevice kept = SampleMeter();
    kept.PName = u"Meter; Zolder"_s;
    const DeviceFileData d = ParseDeviceFile(FormatDeviceFile(0, u"2000"_s, 0, 255, {cut, kept}));
    // Records are found by counting lines, so the cut name in the first one does not shift the
    // second.
    QCOMPARE(d.devices.size(), size_t(2));
    QCOMPARE(d.devices[0].PName, u"Meter"_s); // the writer does not escape
    QCOMPARE(d.devices[1].PName, u"Meter; Zolder"_s);
    QCOMPARE(d.devices[1].MAC, u"5c2faf0a1b2c"_s);
}

void TestDeviceFile::nonAsciiName()
{
    TAdevice m = SampleMeter();
    // Written as escapes, so the test does not depend on the encoding of the source text.
    m.PName = u"Kelder \u00E9\u00EB \u20AC"_s;
    const QByteArray bytes = FormatDeviceFile(0, u"2000"_s, 0, 255, {m});
    // The expected bytes come from toLocal8Bit as well, because the 8-bit encoding depends on the
    // system.
    QVERIFY(bytes.contains(m.PName.toLocal8Bit()));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF")); // no byte-order mark
    QCOMPARE(ParseDeviceFile(bytes).devices.front().PName, m.PName);
    // A byte-order mark put in by an editor does not spoil the header.
    QCOMPARE(ParseDeviceFile("\xEF\xBB\xBF" + bytes).selected, 0);
}

void TestDeviceFile::bareLineFeeds()
{
    QByteArray file = FormatDeviceFile(0, u"1000"_s, 2, 90, {SampleMeter()});
    // Five lines are left, the least the reader accepts. If it missed the bare breaks or dropped
    // the unfinished last line, the whole file would be ignored and the interval would be 2000
    // instead of 1000.
    file.replace("\r\n", "\n");
    file.chop(1); // nor a break after the last line
    const DeviceFileData d = ParseDeviceFile(file);
    QCOMPARE(d.interval, 1000);
    QCOMPARE(d.devices.size(), size_t(1));
    QCOMPARE(d.devices.front().Optie, 7u);
    QCOMPARE(d.devices.front().Offset[Slot::DateT1], 45292.5);
}

int main(int argc, char **argv)
{
    // Written out instead of using a QTEST macro, because one program runs two sets of tests. The
    // application object must exist before qExec and outlive both runs.
    QCoreApplication app(argc, argv);
    int failed = 0;
    {
        TestDeviceFile t;
        failed += QTest::qExec(&t, argc, argv);
    }
    failed += RunDeviceFileFaultTests(argc, argv);
    // The sum becomes the exit code, so 0 means that both sets passed.
    return failed;
}

#include "test_devicefile.moc"
