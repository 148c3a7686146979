// Bad inputs and what becomes of them: device files that no save of the
// program writes (broken headers, odd line ends, junk, a very long list) and
// addresses typed in odd ways.
#include "devices/addresses.h"
#include "store/devicefile.h"

#include <QElapsedTimer>
#include <QTest>

#include <climits>

using namespace Qt::StringLiterals;

namespace {

// One record of four lines, ended by CR LF.
QByteArray Record(const char *type, const char *optie = "7", const char *slotLine = "1;2;3;")
{
    // The defaults give optie 7 and slots 1, 2 and 3, which is where the 7u and 3.0 expected by
    // many rows come from.
    return QByteArray(type) + ";Naam\r\n127.0.0.1;5c2faf0a1b2c\r\n" + optie + "\r\n" + slotLine
           + "\r\n";
}

TAdevice Sample(int i)
{
    TAdevice d;
    d.PType = u"HWE-SKT"_s;
    d.PName = u"Socket %1"_s.arg(i);
    // Dividing by 250 keeps both parts within 0 to 255 for the 10,000 devices used: 9999 gives
    // 127.0.39.249.
    d.IP = u"127.0.%1.%2"_s.arg(i / 250).arg(i % 250);
    d.MAC = u"3c39e7%1"_s.arg(i, 6, 16, QLatin1Char('0'));
    d.Optie = quint32(i);
    d.Offset[Slot::ExportStartT1] = i + 0.5;
    return d;
}

} // namespace

// deviceFiles feeds raw bytes to ParseDeviceFile and compares the fields read, tenThousandDevices
// sends a long list through FormatDeviceFile and back, and typedAddresses checks which typed texts
// ValidIPv4 gives back.
class TestBadInputs : public QObject
{
    Q_OBJECT

private slots:
    void deviceFiles_data();
    void deviceFiles();
    void tenThousandDevices();
    void typedAddresses_data();
    void typedAddresses();
};

void TestBadInputs::deviceFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("headerRead");
    QTest::addColumn<int>("linesPerRecord");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("selection"); // SelectionInList
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<quint32>("optie");  // of the first device
    QTest::addColumn<double>("slot2");   // of the first device

    const QByteArray p1 = Record("HWE-P1");
    // The lower-case type has to come out as HWE-SKT, as the rows that read both records expect.
    const QByteArray skt = Record("hwe-skt", "2", "0;0;2.5;");
    const QStringList none;

    // One line, or four in the next row, is too few: the header counts as unread and the interval
    // is 2000, not the 1500 in the text.
    QTest::newRow("header only") << QByteArray("0;4;1500;1;128\r\n")
                                 << false << 0 << 2000 << -1 << none << 0u << 0.0;
    QTest::newRow("header and three lines") << "0;4;1500;1;128\r\n" + p1.left(p1.lastIndexOf("1;2"))
                                            << false << 0 << 2000 << -1 << none << 0u << 0.0;
    // The header is still accepted and -4 reported as read, but no record is taken and the
    // selection is -1.
    QTest::newRow("negative lines per record") << "0;-4;1500;1;128\r\n" + p1
                                               << true << -4 << 1500 << -1 << none << 0u << 0.0;
    QTest::newRow("three lines per record") << "0;3;1500;1;128\r\n" + p1
                                            << true << 3 << 1500 << -1 << none << 0u << 0.0;
    // The first record has its four lines and is read; a step of INT_MAX lines then leads past the
    // end, so the second is not. That step must not overflow an int.
    QTest::newRow("huge lines per record") << "0;2147483647;1500;1;128\r\n" + p1 + skt
                                           << true << INT_MAX << 1500 << 0
                                           << QStringList{u"HWE-P1"_s} << 7u << 3.0;
    QTest::newRow("lines per record beyond int") << "0;99999999999;1500;1;128\r\n" + p1
                                                 << true << 0 << 1500 << -1 << none << 0u << 0.0;
    QTest::newRow("non-numeric header") << "nul;vier;snel;mini;dicht\r\n" + p1
                                        << true << 0 << 2000 << -1 << none << 0u << 0.0;
    // "; " does not separate: the header's fields shift by one.
    QTest::newRow("blank after a header separator") << "0; 4;1500;1;128\r\n" + p1
                                                    << true << 1500 << 1 << -1
                                                    << QStringList{u"HWE-P1"_s} << 7u << 3.0;
    // Each unreadable field becomes 0 by itself, and the next record is still read. 1e999 must not
    // turn into infinity, which deviceFiles checks with qIsFinite.
    QTest::newRow("non-numeric optie and slots")
        << "1;4;1500;1;128\r\n" + Record("HWE-SKT", "zeven", "x;;abc;1e999;") + p1
        << true << 4 << 1500 << 1 << QStringList{u"HWE-SKT"_s, u"HWE-P1"_s} << 0u << 0.0;
    // 4294967296 is 2^32, one more than a quint32 holds; optie becomes 0 and the slots are still
    // read.
    QTest::newRow("optie beyond 32 bits") << "0;4;1500;1;128\r\n" + Record("HWE-P1", "4294967296")
                                          << true << 4 << 1500 << 0 << QStringList{u"HWE-P1"_s}
                                          << 0u << 3.0;
    static const char junk[] = "\x00\xff\xfe;\x01\x02\r\n\x80\x81\r\n\x1b[0m\r\n\xc3\x28;\xa0\r\n"
                               "\x00\x00\x00\r\n";
    // The length is passed because the data starts with a NUL byte, where a plain C string would
    // end; the 1 taken off is the literal's own terminator. Its five lines are enough for the
    // header to count as read.
    QTest::newRow("binary junk") << QByteArray(junk, sizeof junk - 1)
                                 << true << 0 << 2000 << -1 << none << 0u << 0.0;
    QTest::newRow("CR-only line ends")
        << QByteArray("1;4;1500;1;128\r") + QByteArray(p1 + skt).replace("\r\n", "\r")
                                       << true << 4 << 1500 << 1
                                       << QStringList{u"HWE-P1"_s, u"HWE-SKT"_s} << 7u << 3.0;
    QTest::newRow("mixed line ends")
        << QByteArray("1;4;1500;1;128\n") + p1 + QByteArray(skt).replace("\r\n", "\r")
                                     << true << 4 << 1500 << 1
                                     << QStringList{u"HWE-P1"_s, u"HWE-SKT"_s} << 7u << 3.0;
    QTest::newRow("only line breaks") << QByteArray("\r\n\r\n\r\n\r\n\r\n\r\n")
                                      << true << 0 << 2000 << -1 << none << 0u << 0.0;
    // Cuts the second record after its address line. The incomplete record is dropped and the
    // first stays.
    QTest::newRow("record cut short") << "0;4;1500;1;128\r\n" + p1 + skt.left(skt.indexOf("2\r\n"))
                                      << true << 4 << 1500 << 0 << QStringList{u"HWE-P1"_s}
                                      << 7u << 3.0;
}

void TestBadInputs::deviceFiles()
{
    QFETCH(QByteArray, bytes);
    const DeviceFileData d = ParseDeviceFile(bytes);
    QTEST(d.headerRead, "headerRead");
    QTEST(d.linesPerRecord, "linesPerRecord");
    QTEST(d.interval, "interval");
    QTEST(SelectionInList(d), "selection");
    QStringList types;
    for (const TAdevice &dev : d.devices)
        types << dev.PType;
    QTEST(types, "types");
    // front() needs a device, so rows without one carry 0u and 0.0 merely to fill their columns;
    // those are not compared.
    if (!d.devices.empty()) {
        QTEST(d.devices.front().Optie, "optie");
        QTEST(d.devices.front().Offset[Slot::ExportPriceT1], "slot2");
        for (const TAdevice &dev : d.devices)
            for (const double v : dev.Offset)
                QVERIFY(qIsFinite(v));
    }
}

void TestBadInputs::tenThousandDevices()
{
    std::vector<TAdevice> list;
    for (int i = 0; i < 10000; ++i)
        list.push_back(Sample(i));
    const QByteArray bytes = FormatDeviceFile(9999, u"2000"_s, 0, 128, list);
    QElapsedTimer clock;
    clock.start();
    const DeviceFileData d = ParseDeviceFile(bytes);
    qInfo("10,000 devices (%lld bytes) read in %lld ms", qint64(bytes.size()), clock.elapsed());
    QCOMPARE(d.devices.size(), size_t(10000));
    QCOMPARE(SelectionInList(d), 9999);
    const TAdevice &last = d.devices.back();
    QCOMPARE(last.PName, Sample(9999).PName);
    QCOMPARE(last.IP, Sample(9999).IP);
    QCOMPARE(last.MAC, Sample(9999).MAC);
    QCOMPARE(last.Optie, 9999u);
    QCOMPARE(last.Offset[Slot::ExportStartT1], 9999.5);
    // Writing the parsed list again must give the same bytes, which covers the whole list and not
    // just the last device checked above.
    QCOMPARE(FormatDeviceFile(9999, u"2000"_s, 0, 128, d.devices), bytes);
}

void TestBadInputs::typedAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blank after") << u"1.2.3.4 "_s << u"1.2.3.4"_s;
    // Valid text comes back as typed, trimmed but with its leading zeros.
    QTest::newRow("leading zeros") << u"01.02.03.04"_s << u"01.02.03.04"_s;
    QTest::newRow("first part 256") << u"256.1.1.1"_s << QString();
    QTest::newRow("two dots in a row") << u"1..2.3"_s << QString();
    QTest::newRow("two dots in a row, long enough") << u"10..20.30"_s << QString();
    QTest::newRow("Arabic-Indic digits") << u"\u0661.\u0662.\u0663.\u0664"_s << QString();
    QTest::newRow("Arabic-Indic digits, seven long")
        << u"\u0661\u0660.\u0662.\u0663.\u0664"_s << QString();
    QTest::newRow("full-width digits") << u"\uFF11\uFF10.0.0.\uFF11"_s << QString();
    QTest::newRow("plus sign") << u"+1.2.3.4"_s << QString();
    // An integer parser would accept -0 as 0, inside the range of a part, so signs have to be
    // refused as characters.
    QTest::newRow("minus zero") << u"-0.2.3.4"_s << QString();
    QTest::newRow("dot at the end") << u"1.2.3.4."_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("15 characters") << u"255.255.255.255"_s << u"255.255.255.255"_s;
    QTest::newRow("16 characters") << u"255.255.255.0255"_s << QString();
    // The limit of 15 applies after trimming: this text has 18 characters as typed and still
    // passes.
    QTest::newRow("15 after trimming") << u"\t255.255.255.255\r\n"_s << u"255.255.255.255"_s;
    // QString::trimmed() would strip no-break spaces as well and let this text through; the
    // expected result is empty.
    QTest::newRow("no-break space around") << u"\u00A01.2.3.4\u00A0"_s << QString();
    QTest::newRow("port") << u"1.2.3.4:80"_s << QString();
    QTest::newRow("hexadecimal") << u"0x1.2.3.4"_s << QString();
}

void TestBadInputs::typedAddresses()
{
    QFETCH(QString, text);
    QTEST(ValidIPv4(text), "expected");
}

QTEST_GUILESS_MAIN(TestBadInputs)
#include "test_badinputs.moc"
