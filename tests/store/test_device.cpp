// The device record, the product catalogue and the date slots.
#include "store/catalogue.h"
#include "store/device.h"
#include "replies/numbers.h"
#include "store/fieldof.h"
#include "plainsupport.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using TestSupport::CommaLocale;
using TestSupport::Loc;

// Checks the device record, its catalogue and kind lookups, and the conversion between moments and
// slot numbers. Most tests are table-driven: Qt Test runs the function ending in _data first, then
// the test itself once for each row, and QFETCH picks the columns by name. Tests that need a
// record build their own, so nothing carries over from one to the next. Texts with decimals are
// made to fit the user's locale through Loc or CommaLocale, so the rows hold with a decimal comma
// as well as a decimal point.
class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void newRecordIsEmpty();
    void macNet_data();
    void macNet();
    void httpIp_data();
    void httpIp();
    void prijs_data();
    void prijs();
    void catalogueEntries();
    void deviceKind_data();
    void deviceKind();
    void defaultOptie_data();
    void defaultOptie();
    void setT_data();
    void setT();
    void setTIgnoresSlotsOutOfRange();
    void timeStamp();
    void slotOfDate_data();
    void slotOfDate();
    void slotRoundTripKeepsSeconds();
    void slotOfUtcIsLocal();
    void noDateSlots_data();
    void noDateSlots();
};

void TestDevice::newRecordIsEmpty()
{
    // Declared without braces, as the other tests do it, so the zeros and empty texts checked here
    // must come from the record's own initialisers.
    const TAdevice d;
    QVERIFY(d.PType.isEmpty() && d.PName.isEmpty() && d.IP.isEmpty() && d.MAC.isEmpty());
    QCOMPARE(d.Optie, 0u);
    for (double v : d.Offset)
        QCOMPARE(v, 0.0);
}

void TestDevice::macNet_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("expected");
    QTest::newRow("12 digits") << u"0a1b2c3d4e5f"_s << u"0a-1b-2c-3d-4e-5f"_s;
    QTest::newRow("upper case") << u"5C2FAF0A1B2C"_s << u"5C-2F-AF-0A-1B-2C"_s;
    // Dashes go in only at exactly 12 characters. A serial that is one short or one long comes
    // back as it is, rather than being cut into uneven pairs.
    QTest::newRow("11 unchanged") << u"0a1b2c3d4e5"_s << u"0a1b2c3d4e5"_s;
    QTest::newRow("13 unchanged") << u"0a1b2c3d4e5f6"_s << u"0a1b2c3d4e5f6"_s;
    // At 17 characters this falls under the same rule, so a dashed serial does not get a second
    // set of dashes.
    QTest::newRow("already dashed") << u"0a-1b-2c-3d-4e-5f"_s << u"0a-1b-2c-3d-4e-5f"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestDevice::macNet()
{
    QFETCH(QString, mac);
    QFETCH(QString, expected);
    TAdevice d;
    d.MAC = mac;
    QCOMPARE(d.MAC_Net(), expected);
    QCOMPARE(d.MAC, mac); // the stored serial keeps its form
}

void TestDevice::httpIp_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"192.168.1.40"_s << u"HTTP://192.168.1.40/"_s;
    QTest::newRow("not trimmed") << u" 10.0.0.7 "_s << u"HTTP:// 10.0.0.7 /"_s;
    QTest::newRow("not checked") << u"127.0.0.1:8080"_s << u"HTTP://127.0.0.1:8080/"_s;
    QTest::newRow("empty") << QString() << u"HTTP:///"_s;
}

void TestDevice::httpIp()
{
    QFETCH(QString, ip);
    QFETCH(QString, expected);
    TAdevice d;
    d.IP = ip;
    QCOMPARE(d.HTTP_IP(), expected);
    // The address ends in a slash, so callers append a path without a leading one.
    QCOMPARE(d.HTTP_IP() + u"api/v1/data"_s, u"HTTP://"_s + ip + u"/api/v1/data"_s);
}

// Prijs(a, b) tells whether a slot from a up to and including b differs from zero. The column
// setSlot names the one slot that is filled, and -1 leaves them all at zero.
void TestDevice::prijs_data()
{
    QTest::addColumn<int>("setSlot");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing set") << -1 << 0.0 << 2 << 3 << false;
    QTest::newRow("7..8, only 8 set") << 8 << 0.31 << 7 << 8 << true;
    QTest::newRow("7..7, only 8 set") << 8 << 0.31 << 7 << 7 << false;
    QTest::newRow("8..8, 8 set") << 8 << 0.31 << 8 << 8 << true;
    QTest::newRow("11..11, 11 set") << 11 << 1.25 << 11 << 11 << true;
    QTest::newRow("11..11, 10 set") << 10 << 1200.0 << 11 << 11 << false;
    QTest::newRow("11..11, 12 set") << 12 << 45000.0 << 11 << 11 << false;
    // The test is for "not zero", not for "above zero": a price of -0.05 is still a price.
    QTest::newRow("negative price counts") << 3 << -0.05 << 2 << 3 << true;
    QTest::newRow("2..3, only 2 set") << 2 << 0.08 << 2 << 3 << true;
    // With a = 8 and b = 7 the range is empty, yet slot 8 is still looked at. The next row shows
    // that slot 7 is not.
    QTest::newRow("a above b, a set") << 8 << 0.31 << 8 << 7 << true;
    QTest::newRow("a above b, b set only") << 7 << 0.31 << 8 << 7 << false;
    // The record has 19 slots, so 18 is the last index. A larger b must not read past the array.
    QTest::newRow("b beyond 18 stops at 18") << 18 << 3.0 << 17 << 40 << true;
}

void TestDevice::prijs()
{
    QFETCH(int, setSlot);
    QFETCH(double, value);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, expected);
    TAdevice d;
    // The guard has to come before the cast: -1 as size_t would be a huge index.
    if (setSlot >= 0)
        d.Offset[static_cast<size_t>(setSlot)] = value;
    QCOMPARE(d.Prijs(a, b), expected);
}

void TestDevice::catalogueEntries()
{
    const QStringList expected = {u"HWE-P1"_s,      u"HWE-SKT"_s,  u"SDM230-wifi"_s,
                                  u"SDM630-wifi"_s, u"HWE-KWH1"_s, u"HWE-KWH3"_s,
                                  u"HWE-WTR"_s};
    // Field numbers start at 1 and list indices at 0, hence n - 1. A number past the last entry
    // gives an empty text instead of an error.
    for (int n = 1; n <= expected.size(); ++n)
        QCOMPARE(FieldOf(DeviceCatalogue, n, true), expected.at(n - 1));
    QCOMPARE(FieldOf(DeviceCatalogue, 8, true), QString());
}

void TestDevice::deviceKind_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("kind");
    QTest::newRow("HWE-P1") << u"HWE-P1"_s << 1;
    QTest::newRow("HWE-SKT") << u"HWE-SKT"_s << 2;
    QTest::newRow("SDM230-wifi fresh") << u"SDM230-wifi"_s << 3;
    // The device file reader turns types into upper case, so a type must give the same kind fresh
    // from the device and after loading.
    QTest::newRow("SDM230-WIFI stored") << u"SDM230-WIFI"_s << 3;
    QTest::newRow("SDM630-wifi fresh") << u"SDM630-wifi"_s << 4;
    QTest::newRow("SDM630-WIFI stored") << u"SDM630-WIFI"_s << 4;
    QTest::newRow("HWE-KWH1") << u"HWE-KWH1"_s << 5;
    QTest::newRow("HWE-KWH3") << u"HWE-KWH3"_s << 6;
    QTest::newRow("lower-case hwe-p1") << u"hwe-p1"_s << -1;
    // This type is in the catalogue but has no kind, so being listed there does not mean
    // DeviceKind knows it.
    QTest::newRow("HWE-WTR") << u"HWE-WTR"_s << -1;
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("unknown") << u"HWE-XYZ"_s << -1;
    // The substring tests go in order: P1 before KWH1.
    QTest::newRow("P1 wins over KWH1") << u"KWH1-P1"_s << 1;
    QTest::newRow("SKT inside") << u"XSKTX"_s << 2;
}

void TestDevice::deviceKind()
{
    QFETCH(QString, type);
    QFETCH(int, kind);
    QCOMPARE(DeviceKind(type), kind);
}

void TestDevice::defaultOptie_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("bits");
    QTest::newRow("P1") << 1 << 7u;
    QTest::newRow("socket") << 2 << 2u;
    QTest::newRow("SDM230") << 3 << 1u;
    QTest::newRow("SDM630") << 4 << 15u;
    // The kWh1 and kWh3 take the SDM230's and SDM630's bits.
    QTest::newRow("KWH1") << 5 << 1u;
    QTest::newRow("KWH3") << 6 << 15u;
    // -1 is what DeviceKind returns for a type it does not know. It gets the same bits as a
    // socket.
    QTest::newRow("none") << -1 << 2u;
}

void TestDevice::defaultOptie()
{
    QFETCH(int, kind);
    QFETCH(quint32, bits);
    QCOMPARE(DefaultOptie(kind), bits);
}

void TestDevice::setT_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("plain");  // SetT: the user's locale only
    QTest::addColumn<double>("stored"); // SetStoredT: either separator
    // The same number with the separator that the running locale does not use. SetT reads it as 0,
    // SetStoredT as 812.5.
    const QString otherSep = CommaLocale() ? u"812.5"_s : u"812,5"_s;
    // Grouped the way the locale itself would do it, and still refused by both: the result is 0,
    // not 1234.5.
    const QString thousands = CommaLocale() ? u"1.234,5"_s : u"1,234.5"_s;
    QTest::newRow("locale decimal") << Loc(u"812.5"_s) << 812.5 << 812.5;
    QTest::newRow("whole") << u"45292"_s << 45292.0 << 45292.0;
    QTest::newRow("negative") << Loc(u"-0.05"_s) << -0.05 << -0.05;
    QTest::newRow("zero") << u"0"_s << 0.0 << 0.0;
    QTest::newRow("empty") << QString() << 0.0 << 0.0;
    QTest::newRow("not a number") << u"abc"_s << 0.0 << 0.0;
    QTest::newRow("other separator") << otherSep << 0.0 << 812.5;
    QTest::newRow("thousands separator") << thousands << 0.0 << 0.0;
    QTest::newRow("exponent") << Loc(u"1.5E-5"_s) << 1.5e-5 << 1.5e-5;
}

void TestDevice::setT()
{
    QFETCH(QString, text);
    QFETCH(double, plain);
    QFETCH(double, stored);
    TAdevice d;
    // Filled with 99 first, so that an expected 0 proves the slot was overwritten and not merely
    // left alone. The same is done again before SetStoredT.
    d.Offset[Slot::DateT1] = 99;
    d.SetT(Slot::DateT1, text);
    QCOMPARE(d.Offset[Slot::DateT1], plain);
    d.Offset[Slot::DateT1] = 99;
    d.SetStoredT(Slot::DateT1, text);
    QCOMPARE(d.Offset[Slot::DateT1], stored);
    QCOMPARE(d.Offset[Slot::ImportPriceT1], 0.0);
    QCOMPARE(d.Offset[Slot::ExportStartT2], 0.0);
}

void TestDevice::setTIgnoresSlotsOutOfRange()
{
    TAdevice d;
    d.SetT(-1, u"5"_s);
    d.SetT(Slot::Count, u"5"_s);
    d.SetStoredT(Slot::Count, u"5"_s);
    d.SetT(Slot::ReferenceGas, u"5"_s);
    // Stops at slot 17, because slot 18, the last one, was validly set to 5 above. The writes to
    // -1 and Count must have left no trace.
    for (int i = 0; i < 18; ++i)
        QCOMPARE(d.Offset[static_cast<size_t>(i)], 0.0);
    QCOMPARE(d.Offset[Slot::ReferenceGas], 5.0);
    QCOMPARE(d.TimeStamp(Slot::Count), QString());
    QCOMPARE(d.TimeStamp(-1), QString());
}

void TestDevice::timeStamp()
{
    TAdevice d;
    QCOMPARE(d.TimeStamp(Slot::DateT1), QString()); // never set
    d.Offset[Slot::DateT1] = -3.5;
    QCOMPARE(d.TimeStamp(Slot::DateT1), QString());

    const QDateTime moment(QDate(2024, 3, 15), QTime(13, 45, 30));
    d.Offset[Slot::DateT1] = DateTimeToSlot(moment);
    const QString text = d.TimeStamp(Slot::DateT1);
    const QLocale locale;
    QVERIFY2(text.startsWith(locale.toString(moment.date(), QLocale::ShortFormat)), qPrintable(text));
    QVERIFY2(text.contains(u":45:30"_s), qPrintable(text)); // seconds shown
    // Under a comma locale the test expects a 24-hour clock, otherwise a 12-hour one, where
    // 13:45:30 shows as 1:45:30.
    QVERIFY2(text.contains(CommaLocale() ? u"13:45:30"_s : u"1:45:30"_s), qPrintable(text));
    QCOMPARE(text, DateTimeText(moment));
    // Midnight still shows its time.
    d.Offset[Slot::DateT2] = DateTimeToSlot(QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    QVERIFY2(d.TimeStamp(Slot::DateT2).contains(u":00:00"_s), qPrintable(d.TimeStamp(Slot::DateT2)));
}

void TestDevice::slotOfDate_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<double>("slot");
    // A slot counts days, with the time of day as the fraction. 1 January 1900 being 2 puts day 0
    // at 30 December 1899; 6:00 adds 0.25 and 18:00 adds 0.75.
    QTest::newRow("1 Jan 1900") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 2.0;
    QTest::newRow("noon 1 Jan 2024") << QDateTime(QDate(2024, 1, 1), QTime(12, 0)) << 45292.5;
    QTest::newRow("6:00 15 Mar 2024") << QDateTime(QDate(2024, 3, 15), QTime(6, 0)) << 45366.25;
    QTest::newRow("18:00 31 Dec 1999") << QDateTime(QDate(1999, 12, 31), QTime(18, 0)) << 36525.75;
}

void TestDevice::slotOfDate()
{
    QFETCH(QDateTime, moment);
    QFETCH(double, slot);
    QCOMPARE(DateTimeToSlot(moment), slot);
    QCOMPARE(SlotToDateTime(slot), moment);
}

void TestDevice::slotRoundTripKeepsSeconds()
{
    // One second is 1/86400 of a day, about 0.0000116, which a double cannot hold exactly, so the
    // way back has to make up for the rounding error. The last second of a leap day and the first
    // after midnight would also show an error that tips into another day.
    const QDateTime moments[] = {
        QDateTime(QDate(2023, 7, 4), QTime(13, 45, 30)),
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)),
        QDateTime(QDate(2030, 10, 1), QTime(0, 0, 1)),
    };
    for (const QDateTime &m : moments) {
        const double slot = DateTimeToSlot(m);
        QCOMPARE(SlotToDateTime(slot), m);
        // Through the device file's text form as well.
        TAdevice d;
        // The text needs enough decimals to keep a second apart from the next. The slot is only a
        // carrier here: SetT treats its number like any other.
        d.SetT(Slot::ExportStartT1, FormatGeneral(slot));
        QCOMPARE(SlotToDateTime(d.Offset[Slot::ExportStartT1]), m);
    }
}

void TestDevice::slotOfUtcIsLocal()
{
    const QDateTime local(QDate(2024, 6, 1), QTime(9, 30));
    // A slot holds no time zone, so the moment is turned into local clock time first. Otherwise
    // the same moment would give two different numbers.
    QCOMPARE(DateTimeToSlot(local.toUTC()), DateTimeToSlot(local));
    QCOMPARE(SlotToDateTime(DateTimeToSlot(local)).timeSpec(), Qt::LocalTime);
}

void TestDevice::noDateSlots_data()
{
    QTest::addColumn<double>("slot");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -2.5;
    // Comparisons with NaN are false, so a plain check for "zero or below" would let it through as
    // a date.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
}

void TestDevice::noDateSlots()
{
    QFETCH(double, slot);
    QVERIFY(!SlotToDateTime(slot).isValid());
    // The other direction matches: an invalid moment becomes 0, which reads back as no date.
    QCOMPARE(DateTimeToSlot(QDateTime()), 0.0);
}

QTEST_GUILESS_MAIN(TestDevice)
#include "test_device.moc"
