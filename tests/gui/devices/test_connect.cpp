// Connecting to the selected device: the check of its address before the
// request, the question after a failed start, the search by MAC, and
// removing a device. Devices are simulated on 127.0.0.x port 80; the LAN
// scan reads a canned neighbour table.
#include "devicewindow.h"

#include "engine/mailbox.h"
#include "store/device.h"
#include "store/devicefile.h"

#include <QTest>

using namespace Qt::StringLiterals;
using DeviceTest::ApiRequests;
using DeviceTest::DataRequests;
using DeviceTest::TDevices;
using DeviceTest::TTitleAnswerer;
using DeviceTest::TWindow;

namespace {

// Serial and Mac are the same address in two forms: bare digits as a device record stores them,
// pairs with dashes as the neighbour table and the item texts show them.
const QString Serial = u"3c39e7aabbcc"_s;
const QString Mac = u"3c-39-e7-aa-bb-cc"_s;
// Question is the title of a box and serves as key for the answerer; NoConnection is the text of a
// box and is looked up in Texts().
const QString Question = u"Ongeldig IP adres"_s;
const QString NoConnection = u"Geen connectie kunnen maken .."_s;

// "127.0.0.41=3c-39-e7-aa-bb-cc" entries, or one raw table text.
void FillTable(TestSupport::TFakePlatform &platform, const QStringList &table)
{
    // A single entry that starts with "Interface" is taken as the complete table text. An empty
    // list fails this test and the loop below, and so leaves the table as it was.
    if (table.size() == 1 && table.first().startsWith(u"Interface"_s)) {
        platform.rawNeighbourTable = table.first();
        return;
    }
    for (const QString &entry : table)
        platform.AddNeighbour(entry.section(u'=', 0, 0), entry.section(u'=', 1));
}

} // namespace

class TestConnect : public QObject
{
    Q_OBJECT

private slots:
    void startWithoutDevices();
    void connectAtStart_data();
    void connectAtStart();
    void checkBeforeConnect_data();
    void checkBeforeConnect();
    void pickDevice();
    void storedLeadingZeros();
    void removeDevice_data();
    void removeDevice();
    void removeWithNothingSelected();
};

void TestConnect::startWithoutDevices()
{
    TWindow w;
    // Init has already run in the constructor of TWindow. With an empty list it must show the
    // settings page (index 3) and start neither a request nor a scan.
    QCOMPARE(w.form().PageControl1->currentIndex(), 3);
    QVERIFY(w.form().TheHttp.isNull());
    QVERIFY(w.platform().sweptPrefixes.isEmpty());
}

// The road of the connect at start, for a P1 meter stored at 127.0.0.40.
void TestConnect::connectAtStart_data()
{
    QTest::addColumn<quint32>("misc");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("deviceAt");   // where a simulated device answers
    QTest::addColumn<QStringList>("table");  // the neighbour table the scan finds
    QTest::addColumn<int>("answer");         // to the question, if it comes
    QTest::addColumn<int>("questions");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<bool>("live");

    // Copied into quint32, and the buttons below into int, because the type of a streamed value
    // must equal that of its column.
    const quint32 start = RequestFlag::StartUp;
    const int yes = QMessageBox::Yes, no = QMessageBox::No;
    // Must stay equal to the address that connectAtStart stores for its device; the rows count on
    // that one being tried first.
    const QString old = u"127.0.0.40"_s;
    const QString moved = u"127.0.0.41"_s;
    const QStringList none;
    // The other device comes first, so a search that took the first entry instead of matching the
    // MAC would fail.
    const QStringList movedTable{u"127.0.0.9=aa-bb-cc-dd-ee-ff"_s, moved + u"="_s + Mac};
    const QString notFound = u"P1 Meter 3c-39-e7-aa-bb-cc niet gevonden!"_s;

    // As the settings page is shown (no live page polling meanwhile), and as
    // at a real start, where the live page keeps reconnecting meanwhile.
    for (const bool live : {false, true}) {
        // Every name gives two rows, for example "answer no" and "answer no (live page)", with the
        // same expectations.
        const auto row = [live](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QString::fromLatin1(name)
                                            + (live ? u" (live page)"_s : QString())));
        };
        row("reply: polling begins")
            << start << Serial << old << none << yes << 0 << none << old << 0 << false << true
            << live;
        // Nothing simulated answers at .40, so the question comes. Yes starts the scan, the MAC
        // turns up at .41, that address is stored and marked for saving, and the polling starts
        // there.
        row("moved, yes, found")
            << start << Serial << moved << movedTable << yes << 1 << none << moved << 0 << true
            << true << live;
        // The table does hold the device at .41, so the unchanged address shows that after "no" it
        // was not used. The selection is dropped (-1).
        row("answer no") << start << Serial << QString() << movedTable << no << 1 << none << old
                         << -1 << false << false << live;
        row("yes, not found") << start << Serial << QString() << none << yes << 1
                              << QStringList{notFound} << old << -1 << false << false << live;
        // The scan returns the address that has just failed. The second failure must end in a
        // notice and not in the same question again; the device stays selected, and SaveParam is
        // set although the address is unchanged.
        row("found at its old address, fails again")
            << start << Serial << QString() << QStringList{old + u"="_s + Mac} << yes << 1
            << QStringList{NoConnection} << old << 0 << true << false << live;
        // Without a MAC there is nothing to search for, so the answer goes unused and the device
        // stays selected. A box must still appear, because the wait in connectAtStart asks for one
        // when no polling is expected.
        row("no MAC: no question") << start << QString() << QString() << movedTable << yes << 0
                                   << none << old << 0 << false << false << live;
        row("plain connect fails: no question")
            << quint32(0) << Serial << QString() << movedTable << yes << 0 << none << old << 0
            << false << false << live;
    }
    QTest::newRow("MAC on two lines: the upper one")
        << start << Serial << u"127.0.0.42"_s
        << QStringList{u"Interface: 127.0.0.1 --- 0x2\n"
                       "  127.0.0.42            3c-39-e7-aa-bb-cc     dynamic   \n"
                       "  127.0.0.41            3c-39-e7-aa-bb-cc     dynamic   \n"_s}
        << yes << 1 << none << u"127.0.0.42"_s << 0 << true << true << false;
}

void TestConnect::connectAtStart()
{
    QFETCH(quint32, misc);
    QFETCH(QString, serial);
    QFETCH(QString, deviceAt);
    QFETCH(QStringList, table);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(QStringList, notices);
    QFETCH(QString, ip);
    QFETCH(int, selected);
    QFETCH(bool, saved);
    QFETCH(bool, polling);
    QFETCH(bool, live);

    TDevices devices;
    if (!deviceAt.isEmpty())
        QVERIFY(devices.Add(u"HWE-P1"_s, deviceAt));
    if (const QString why = devices.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));

    TWindow w;
    TMainForm &f = w.form();
    FillTable(w.platform(), table);
    TAdevice *device = w.AddStoredDevice(u"HWE-P1"_s, u"P1 Meter"_s, u"127.0.0.40"_s, serial);
    // A reading that is clearly not the reset state, so that the "?" checked below proves the
    // display was cleared.
    f.Label1->setText(u"1.234 Watt"_s);
    if (live) {
        // Blocks the signals of the page control while the page changes, so that the switch itself
        // sets nothing off before the connect under test.
        const QSignalBlocker quiet(f.PageControl1);
        f.PageControl1->setCurrentIndex(TMainForm::LivePage);
    }
    TTitleAnswerer answerer({{Question, QMessageBox::StandardButton(answer)}});

    f.ConnectActiveDevice(misc);
    const SimDevice *sim = deviceAt.isEmpty() ? nullptr : devices.At(deviceAt);
    // Being idle is not enough, as the window can also be idle between two steps. Polling rows
    // need at least one data request, the others at least one box, and the expected questions and
    // notices must all have been seen.
    const auto settled = [&] {
        if (!w.Idle() || answerer.Count(Question) < questions)
            return false;
        if (polling ? DataRequests(sim) < 1 : answerer.Titles().isEmpty())
            return false;
        for (const QString &n : notices)
            if (!answerer.Texts().contains(n))
                return false;
        return true;
    };
    // Used only as the message when the wait times out. sim may be null here, for which the
    // request counters return 0.
    const auto state = [&]() -> QString {
        return w.State() + u"; boxes: "_s + answerer.Texts().join(u" | "_s)
               + u"; api %1, data %2"_s.arg(ApiRequests(sim)).arg(DataRequests(sim));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(settled(), qPrintable(state()), 20000);

    QCOMPARE(answerer.Count(Question), questions);
    if (questions > 0)
        QCOMPARE(answerer.Texts().at(answerer.Titles().indexOf(Question)),
                 u"P1 Meter IP 127.0.0.40 niet actief.\rDit apparaat opzoeken?"_s);
    QCOMPARE(f.ComboBox1->currentIndex(), selected);
    QCOMPARE(device->IP, ip);
    // (Once data arrive, the daily reference is stored as well.)
    if (!polling)
        QCOMPARE(f.SaveParam, saved);
    // In the moved row the failed first request went to .40, so the device at .41 sees just one.
    // With the live page, reconnecting may add more, so there the number is not checked.
    if (sim && !live)
        QCOMPARE(ApiRequests(sim), 1);
    const bool searched = questions > 0 && answer == QMessageBox::Yes;
    QCOMPARE(w.platform().sweptPrefixes, searched ? QStringList{u"127.0.0."_s} : QStringList());
    if (selected < 0) {
        // Given up: display reset and the settings page shown.
        QCOMPARE(f.PageControl1->currentIndex(), 3);
        QCOMPARE(f.Label1->text(), u"?"_s);
    }
    // Here the device stays selected, but the display is still reset and the settings page is
    // shown, also when the live page was open.
    if (notices.contains(NoConnection)) {
        QCOMPARE(f.Label2->text(), u"-"_s);
        QCOMPARE(f.PageControl1->currentIndex(), 3);
    }
    // The scan's listing is read and cleared again.
    if (searched)
        QVERIFY(f.Memo1->toPlainText().isEmpty() || !f.Memo1->toPlainText().contains(Mac));
}

// Before every connect the stored address is checked against the computer's
// subnet; outside it the device is looked up by MAC first, without asking.
void TestConnect::checkBeforeConnect_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("storedIp");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("deviceAt");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("swept");

    const QString stored = u"127.0.0.23"_s;
    // The table offers the same MAC at .40 as bait: a needless scan would change the stored
    // address.
    QTest::newRow("in the subnet: no scan")
        << u"127.0.0.5"_s << stored << Serial << QStringList{u"127.0.0.40="_s + Mac} << stored
        << true << stored << false;
    QTest::newRow("computer moved: found by MAC")
        << u"127.0.1.7"_s << stored << Serial
        << QStringList{u"127.0.1.2=aa-bb-cc-dd-ee-ff"_s, u"127.0.1.40="_s + Mac}
        << u"127.0.1.40"_s << true << u"127.0.1.40"_s << true;
    // The device would answer at its stored address, so a count of 0 shows that the connect was
    // really dropped after the failed search.
    QTest::newRow("computer moved: not found, dropped")
        << u"127.0.1.7"_s << stored << Serial << QStringList{u"127.0.1.2=aa-bb-cc-dd-ee-ff"_s}
        << stored << false << stored << true;
    QTest::newRow("outside, no MAC: tried as it is")
        << u"127.0.1.7"_s << stored << QString() << QStringList() << stored << true << stored
        << false;
    // "127.0.0" has two dots where a full address has three. With no MAC to search for either,
    // there is nothing left to ask.
    QTest::newRow("outside, no MAC, two dots: dropped")
        << u"127.0.1.7"_s << u"127.0.0"_s << QString() << QStringList() << stored << false
        << u"127.0.0"_s << false;
    QTest::newRow("own address unknown: always searched")
        << QString() << stored << Serial << QStringList{u"127.0.0.40="_s + Mac}
        << u"127.0.0.40"_s << true << u"127.0.0.40"_s << true;
}

void TestConnect::checkBeforeConnect()
{
    QFETCH(QString, own);
    QFETCH(QString, storedIp);
    QFETCH(QString, serial);
    QFETCH(QStringList, table);
    QFETCH(QString, deviceAt);
    QFETCH(bool, requested);
    QFETCH(QString, ip);
    QFETCH(bool, swept);

    TDevices devices;
    QVERIFY(devices.Add(u"HWE-SKT"_s, deviceAt));
    if (const QString why = devices.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));

    TWindow w;
    TMainForm &f = w.form();
    // Has to be set before the connect, which compares the stored address with it.
    w.platform().ownIPv4 = own;
    FillTable(w.platform(), table);
    TAdevice *device = w.AddStoredDevice(u"HWE-SKT"_s, u"Energy Socket"_s, storedIp, serial);
    TTitleAnswerer answerer;

    f.ConnectActiveDevice(0);
    // Checked directly after the call: the lookup by MAC is finished by then, and a request exists
    // only if the connect was not dropped.
    QCOMPARE(!f.TheHttp.isNull(), requested);
    QCOMPARE(device->IP, ip);
    // The flag is expected only when the lookup changed the address.
    QCOMPARE(f.SaveParam, ip != storedIp);
    QCOMPARE(w.platform().sweptPrefixes.size(), swept ? 1 : 0);
    if (swept)
        QCOMPARE(w.platform().sweptPrefixes.first(), own.left(own.lastIndexOf(u'.') + 1));
    if (requested)
        QTRY_COMPARE(ApiRequests(devices.At(deviceAt)), 1);
    QTRY_VERIFY(w.Idle());
    // Counted again once the window is idle, so that a second request would show up too.
    QCOMPARE(ApiRequests(devices.At(deviceAt)), requested ? 1 : 0);
    // Dropped connects say nothing.
    if (!requested)
        QVERIFY(answerer.Titles().isEmpty());
}

// A stored address with leading zeros reaches the device at the decimal
// address (040 is forty, not octal 32).
void TestConnect::storedLeadingZeros()
{
    TDevices devices;
    QVERIFY(devices.Add(u"HWE-P1"_s, u"127.0.0.40"_s));
    if (const QString why = devices.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    TWindow w;
    TMainForm &f = w.form();
    const TAdevice *device =
        w.AddStoredDevice(u"HWE-P1"_s, u"P1 Meter"_s, u"127.000.000.040"_s, Serial);
    // An answer is ready in case the question does come, so the box cannot hold up the test; the
    // check on Titles below then fails it.
    TTitleAnswerer answerer({{Question, QMessageBox::No}});
    f.ConnectActiveDevice(0);
    QTRY_VERIFY_WITH_TIMEOUT(ApiRequests(devices.At(u"127.0.0.40"_s)) == 1 && w.Idle(), 20000);
    QCOMPARE(f.ComboBox1->currentIndex(), 0);
    QVERIFY(answerer.Titles().isEmpty());
    QVERIFY(w.platform().sweptPrefixes.isEmpty()); // in the subnet, once read right
    // Kept, and written back, in its normal form.
    QCOMPARE(device->IP, u"127.0.0.40"_s);
    QVERIFY(f.SaveParam);
}

void TestConnect::pickDevice()
{
    TDevices devices;
    QVERIFY(devices.Add(u"HWE-P1"_s, u"127.0.0.41"_s));
    QVERIFY(devices.Add(u"HWE-SKT"_s, u"127.0.0.42"_s));
    if (const QString why = devices.Start(); !why.isEmpty())
        QSKIP(qPrintable(why));

    TWindow w;
    TMainForm &f = w.form();
    w.AddStoredDevice(u"HWE-P1"_s, u"P1 Meter"_s, u"127.0.0.41"_s, Serial);
    w.AddStoredDevice(u"HWE-SKT"_s, u"Energy Socket"_s, u"127.0.0.42"_s, u"3c39e7000001"_s);
    TTitleAnswerer answerer;

    // activated is sent for a choice by the user and not for a change made in code, so the test
    // selects the item first and then emits the signal itself.
    f.SelectDeviceQuietly(1);
    emit f.ComboBox1->activated(1);
    QTRY_COMPARE(ApiRequests(devices.At(u"127.0.0.42"_s)), 1);
    QTRY_VERIFY(w.Idle());
    // Storing two devices and selecting one quietly must not have started a connect to the first.
    QCOMPARE(ApiRequests(devices.At(u"127.0.0.41"_s)), 0);
    QVERIFY(answerer.Titles().isEmpty());
}

void TestConnect::removeDevice_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("left");

    QTest::newRow("the only device") << 1 << int(QMessageBox::Yes) << 0;
    QTest::newRow("one of two") << 2 << int(QMessageBox::Yes) << 1;
    QTest::newRow("answer no") << 1 << int(QMessageBox::No) << 1;
}

void TestConnect::removeDevice()
{
    QFETCH(int, devices);
    QFETCH(int, answer);
    QFETCH(int, left);

    TWindow w;
    TMainForm &f = w.form();
    TAdevice *kept = nullptr;
    if (devices == 2)
        kept = w.AddStoredDevice(u"HWE-SKT"_s, u"Energy Socket"_s, u"127.0.0.42"_s, u"3c39e7000001"_s);
    // Added last and therefore the selected one: index 0 when alone, index 1 when the socket was
    // stored before it.
    w.AddStoredDevice(u"HWE-P1"_s, u"P1 Meter"_s, u"127.0.0.41"_s, Serial);
    f.Label1->setText(u"1.234 Watt"_s);
    TTitleAnswerer answerer({{u"Apparaat verwijderen"_s, QMessageBox::StandardButton(answer)}});

    // The question is asked and answered within this call, so the results can be checked without a
    // wait.
    f.SpeedButton4Click();

    QCOMPARE(answerer.Titles(), QStringList{u"Apparaat verwijderen"_s});
    QCOMPARE(answerer.Texts(), QStringList{u"P1 Meter;3c-39-e7-aa-bb-cc verwijderen ?"_s});
    QCOMPARE(f.DeviceCount(), left);
    QCOMPARE(f.ComboBox1->count(), left);
    const bool removed = answer == QMessageBox::Yes;
    QCOMPARE(f.SaveParam, removed);
    if (removed) {
        // Written at once: the device does not come back after a kill.
        QCOMPARE(ReadDeviceFile(DeviceFilePath(false)).devices.size(), size_t(left));
        // Nothing is selected after a removal, even if a device is left; the checks below also
        // require that no connect to that one starts.
        QCOMPARE(f.ComboBox1->currentIndex(), -1);
        QCOMPARE(f.Label1->text(), u"?"_s);
        QVERIFY(f.TheHttp.isNull());
        if (kept)
            QCOMPARE(f.DeviceAt(0), kept);
    } else {
        QCOMPARE(f.ComboBox1->currentIndex(), devices - 1);
        QCOMPARE(f.Label1->text(), u"1.234 Watt"_s);
    }
}

void TestConnect::removeWithNothingSelected()
{
    TWindow w;
    TMainForm &f = w.form();
    w.AddStoredDevice(u"HWE-P1"_s, u"P1 Meter"_s, u"127.0.0.41"_s, Serial);
    // The device stays in the list while nothing is selected, so it is the missing selection and
    // not an empty list that has to stop the removal.
    f.SelectDeviceQuietly(-1);
    TTitleAnswerer answerer;
    f.SpeedButton4Click();
    QVERIFY(answerer.Titles().isEmpty());
    QCOMPARE(f.DeviceCount(), 1);
    QVERIFY(!f.SaveParam);
}

QTEST_MAIN(TestConnect)
#include "test_connect.moc"
