// Adding a device by its address: the reply listed in the memo, the new
// device's record and option bits, duplicates, unsupported types, failures
// and the cases where the button does nothing. Devices are simulated on
// 127.0.0.x port 80.
#include "devicewindow.h"

#include "engine/mailbox.h"
#include "store/device.h"
#include "store/devicefile.h"

#include <QTest>

using namespace Qt::StringLiterals;
using DeviceTest::ApiRequests;
using DeviceTest::TDevices;
using DeviceTest::TTitleAnswerer;
using DeviceTest::TWindow;

namespace {

const QString Address = u"127.0.0.41"_s;
// Both notices are compared as whole texts, so a change of wording in the program has to be made
// here too.
const QString Unsupported = u"Sorry, dit apparaat wordt niet ondersteund!"_s;
const QString Added = u"Apparaat toegevoegd"_s;

// Types the address into the box and presses "Apparaat toevoegen".
void AddByAddress(TMainForm &f, const QString &address)
{
    f.MaskEdit1->setText(address);
    // click() does nothing on a disabled button, so a refused address shows up here and not as a
    // timeout later. QVERIFY returns from this helper only; the calling test still runs on into
    // its own wait.
    QVERIFY(f.Button4->isEnabled());
    f.Button4->click();
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. Every test makes its own TWindow, so no device list or data folder carries over from
// one row to the next.
class TestAddDevice : public QObject
{
    Q_OBJECT

private slots:
    void addNew_data();
    void addNew();
    void duplicate_data();
    void duplicate();
    void unsupportedType();
    void unsupportedReply_data();
    void unsupportedReply();
    void otherResultIgnored();
    void noDeviceAtAddress();
    void leadingZerosAreDecimal_data();
    void leadingZerosAreDecimal();
    void buttonDoesNothing_data();
    void buttonDoesNothing();
};

void TestAddDevice::addNew_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("storedType");
    // The type of a column must match the values streamed into it exactly: 7u fits quint32, where
    // a plain 7 would be an int and stop the test at run time.
    QTest::addColumn<quint32>("optie");

    QTest::newRow("P1 meter") << u"HWE-P1"_s << u"P1 Meter"_s << u"HWE-P1"_s << 7u;
    QTest::newRow("socket") << u"HWE-SKT"_s << u"Energy Socket"_s << u"HWE-SKT"_s << 2u;
    // The SDM types are reported with "wifi" in lower case and stored in upper case, so the record
    // and the device file are compared with storedType and not with type.
    QTest::newRow("SDM230") << u"SDM230-wifi"_s << u"kWh Meter"_s << u"SDM230-WIFI"_s << 1u;
    QTest::newRow("SDM630") << u"SDM630-wifi"_s << u"kWh Meter 3-phase"_s << u"SDM630-WIFI"_s
                            << 15u;
    QTest::newRow("KWH1") << u"HWE-KWH1"_s << u"kWh Meter"_s << u"HWE-KWH1"_s << 1u;
    QTest::newRow("KWH3") << u"HWE-KWH3"_s << u"kWh Meter 3-phase"_s << u"HWE-KWH3"_s << 15u;
}

void TestAddDevice::addNew()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, storedType);
    QFETCH(quint32, optie);

    TDevices devices;
    QVERIFY(devices.Add(type, Address));
    // Start returns the reason why the devices are not up. Without the right to open port 80 the
    // row is skipped, not failed.
    if (const QString why = devices.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    TWindow w;
    TMainForm &f = w.form();
    TTitleAnswerer answerer;

    AddByAddress(f, Address);
    // The notice alone is not enough: the connect to the new device is counted below, so the
    // window must be idle again as well.
    QTRY_VERIFY_WITH_TIMEOUT(answerer.Texts().contains(Added) && w.Idle(), 15000);

    QCOMPARE(answerer.Texts(), QStringList{Added});
    QCOMPARE(f.DeviceCount(), 1);
    // An item made here has a space after the semicolon and the MAC in pairs with dashes, while
    // the record below keeps the same twelve digits bare.
    QCOMPARE(f.ComboBox1->itemText(0), name + u"; 3c-39-e7-aa-bb-cc"_s);
    QCOMPARE(f.ComboBox1->currentIndex(), 0);
    const TAdevice *d = f.ActiveDevice();
    QCOMPARE(d->PType, storedType);
    QCOMPARE(d->PName, name);
    QCOMPARE(d->MAC, u"3c39e7aabbcc"_s);
    QCOMPARE(d->IP, Address);
    QCOMPARE(d->Optie, optie);
    // The flag stays set even though the file, read back below, already holds the device.
    QVERIFY(f.SaveParam);
    // Written at once: a program that is killed now keeps it.
    const DeviceFileData kept = ReadDeviceFile(DeviceFilePath(false));
    QCOMPARE(kept.devices.size(), size_t(1));
    QCOMPARE(kept.devices.front().MAC, u"3c39e7aabbcc"_s);
    QCOMPARE(kept.devices.front().PType, storedType);
    QCOMPARE(kept.devices.front().Optie, optie);
    // The add request, then the connect to the new device.
    QCOMPARE(ApiRequests(devices.At(Address)), 2);
    QVERIFY(w.platform().sweptPrefixes.isEmpty());
}

// A device already listed, in either item form and any letter case, is not
// added again, and nothing is said; the memo shows its reply.
void TestAddDevice::duplicate_data()
{
    QTest::addColumn<QString>("item");

    QTest::newRow("from the device file") << u"P1 Meter;3c-39-e7-aa-bb-cc"_s;
    QTest::newRow("added earlier") << u"P1 Meter; 3c-39-e7-aa-bb-cc"_s;
    // Name and MAC are both in upper case here, while the reply gives "P1 Meter" and 3c39e7aabbcc,
    // so the comparison has to ignore case.
    QTest::newRow("other letter case") << u"P1 METER;3C-39-E7-AA-BB-CC"_s;
}

void TestAddDevice::duplicate()
{
    QFETCH(QString, item);

    TDevices devices;
    QVERIFY(devices.Add(u"HWE-P1"_s, Address));
    if (const QString why = devices.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    TWindow w;
    TMainForm &f = w.form();
    auto *listed = new TAdevice;
    listed->PType = u"HWE-P1"_s;
    listed->PName = u"P1 Meter"_s;
    listed->IP = u"127.0.0.50"_s;
    listed->MAC = u"3c39e7aabbcc"_s;
    f.AddDeviceItem(item, listed);
    TTitleAnswerer answerer;

    AddByAddress(f, Address);
    // No box appears for a duplicate, so the wait looks for api_version, the last line of the
    // listing, as the sign that the whole reply is in the memo.
    QTRY_VERIFY_WITH_TIMEOUT(f.Memo1->toPlainText().contains(u"api_version"_s) && w.Idle(), 15000);

    QCOMPARE(f.Memo1->toPlainText(), u"Gevonden HomeWizard apparaat:\n"
                                     "\n"
                                     "product_type: HWE-P1\n"
                                     "product_name: P1 Meter\n"
                                     "serial: 3c39e7aabbcc\n"
                                     "firmware_version: 2.11\n"
                                     "api_version: v1"_s);
    QCOMPARE(f.DeviceCount(), 1);
    QCOMPARE(f.ComboBox1->count(), 1);
    // Compares pointers: the list must still hold the very record put in above, not a new one made
    // from the reply.
    QCOMPARE(f.DeviceAt(0), listed);
    QVERIFY(answerer.Titles().isEmpty());
    QVERIFY(!f.SaveParam);
    // Only the add request. The connect that makes it two in addNew must not follow for a
    // duplicate.
    QCOMPARE(ApiRequests(devices.At(Address)), 1);
}

void TestAddDevice::unsupportedType()
{
    TDevices devices;
    QVERIFY(devices.Add(u"HWE-WTR"_s, Address));
    if (const QString why = devices.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    TWindow w;
    TMainForm &f = w.form();
    TTitleAnswerer answerer;

    AddByAddress(f, Address);
    QTRY_VERIFY_WITH_TIMEOUT(answerer.Texts().contains(Unsupported) && w.Idle(), 15000);
    QCOMPARE(answerer.Texts(), QStringList{Unsupported});
    QCOMPARE(f.DeviceCount(), 0);
    // The reply is listed before the type is refused, so the memo is filled although no device is
    // added.
    QVERIFY(f.Memo1->toPlainText().startsWith(u"Gevonden HomeWizard apparaat:\n\nproduct_type: HWE-WTR\n"_s));
    QVERIFY(!f.SaveParam);
}

// Replies that name no supported type, handed to the handler directly.
void TestAddDevice::unsupportedReply_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("memo");

    // Each "key;value" line becomes "key: value". Without a product_type the heading is left out
    // but its empty line stays, hence the leading line break.
    QTest::newRow("no product type")
        << QStringList{u"error;not found"_s} << u"\nerror: not found"_s;
    QTest::newRow("unknown product type")
        << QStringList{u"product_type;HWE-XYZ"_s, u"serial;3c39e7aabbcc"_s}
        << u"Gevonden HomeWizard apparaat:\n\nproduct_type: HWE-XYZ\nserial: 3c39e7aabbcc"_s;
    // Types are matched with regard to case: HWE-SKT is supported, hwe-skt is not.
    QTest::newRow("type in lower case")
        << QStringList{u"product_type;hwe-skt"_s} << u"Gevonden HomeWizard apparaat:\n\nproduct_type: hwe-skt"_s;
}

void TestAddDevice::unsupportedReply()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, memo);

    TWindow w;
    TMainForm &f = w.form();
    TTitleAnswerer answerer;
    // The mailbox must hold both lines and tag before the handler is called. No device or port 80
    // is involved, so this test needs no skip, and the box must have been seen by the time the
    // call returns.
    f.ResultMailbox->SetLines(lines);
    f.ResultMailbox->SetTag(ResultCode::AddDevice);
    f.AddFoundDevice();
    QCOMPARE(answerer.Texts(), QStringList{Unsupported});
    QCOMPARE(f.Memo1->toPlainText(), memo);
    QCOMPARE(f.DeviceCount(), 0);
}

void TestAddDevice::otherResultIgnored()
{
    TWindow w;
    TMainForm &f = w.form();
    TTitleAnswerer answerer;
    f.Memo1->setPlainText(u"listing"_s);
    // With the AddDevice tag this reply would be a valid new device; only the tag set below makes
    // the handler leave it alone.
    f.ResultMailbox->SetLines({u"product_type;HWE-P1"_s, u"product_name;P1 Meter"_s,
                               u"serial;3c39e7aabbcc"_s});
    f.ResultMailbox->SetTag(ResultCode::BasicInfo);
    f.AddFoundDevice();
    QCOMPARE(f.Memo1->toPlainText(), u"listing"_s);
    QCOMPARE(f.DeviceCount(), 0);
    QVERIFY(answerer.Titles().isEmpty());
}

// The box's groups of three invite leading zeros: the device at the
// decimal address is asked and added, never 010 read as octal 8 or 009
// looked up as a name.
void TestAddDevice::leadingZerosAreDecimal_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");

    QTest::newRow("010 is ten") << u"127.000.000.010"_s << u"127.0.0.10"_s;
    QTest::newRow("009 is nine") << u"127.000.000.009"_s << u"127.0.0.9"_s;
}

void TestAddDevice::leadingZerosAreDecimal()
{
    QFETCH(QString, typed);
    QFETCH(QString, address);

    TDevices devices;
    // The simulated device exists at the decimal address only, so an address read in any other way
    // does not reach it.
    QVERIFY(devices.Add(u"HWE-P1"_s, address));
    if (const QString why = devices.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    TWindow w;
    TMainForm &f = w.form();
    TTitleAnswerer answerer;

    AddByAddress(f, typed);
    // The second condition ends the wait as soon as a second box is seen, so that the comparison
    // below reports the texts without waiting out the 15 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((answerer.Texts().contains(Added) && w.Idle())
                                 || answerer.Texts().size() > 1,
                             15000);
    QCOMPARE(answerer.Texts(), QStringList{Added});
    QCOMPARE(f.ActiveDevice()->IP, address);
    QCOMPARE(ApiRequests(devices.At(address)), 2);
}

void TestAddDevice::noDeviceAtAddress()
{
    TWindow w;
    TMainForm &f = w.form();
    TTitleAnswerer answerer;
    AddByAddress(f, u"127.0.0.50"_s);
    const QString notice = u"IP adres is geen HomeWizard apparaat, of API niet actief!"_s;
    QTRY_VERIFY_WITH_TIMEOUT(answerer.Texts().contains(notice) && w.Idle(), 15000);
    // Only the first box is fixed here; unlike in addNew, later ones would not fail the test.
    QCOMPARE(answerer.Texts().first(), notice);
    QCOMPARE(f.DeviceCount(), 0);
    QVERIFY(!f.SaveParam);
}

void TestAddDevice::buttonDoesNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<quint32>("busy");

    // Each row has one obstacle: here the last group is blank with nothing under way, in the next
    // row the address is complete but BusyState is not 0.
    QTest::newRow("incomplete address") << u"127.0.0  .   "_s << 0u;
    QTest::newRow("request under way") << Address << 3u;
}

void TestAddDevice::buttonDoesNothing()
{
    QFETCH(QString, typed);
    QFETCH(quint32, busy);

    TWindow w;
    TMainForm &f = w.form();
    f.Memo1->setPlainText(u"listing"_s);
    f.MaskEdit1->setText(typed);
    f.BusyState->SetValue(busy);
    // The handler is called directly because click() on a disabled button would never reach its
    // own checks.
    f.Button4Click();
    QVERIFY(f.TheHttp.isNull());
    QVERIFY(f.PendingAddIp.isEmpty());
    QCOMPARE(f.Memo1->toPlainText(), u"listing"_s);
    // The value was set by hand with no request behind it, so it is also cleared by hand before
    // the window is destroyed.
    f.BusyState->SetValue(0);
}

// QTEST_MAIN supplies main() with the application object the widgets need. The moc file is
// included below it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAddDevice)
#include "test_adddevice.moc"
