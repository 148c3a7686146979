// The live page of a device on the second API fed by its push: readings
// arrive without polling, no more often than the poll interval, polling
// takes over while the socket is down and the socket comes back; frames
// that are too big or not JSON do no harm. Without a keyring the token
// lives in memory, and the user is told so once.
#include "secondapiwindow.h"

#include "../devices/devicewindow.h"

#include "apiv2/pushfeed.h"
#include "gui/apiv2/shownpush.h"
#include "store/device.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace SecondApiTest;
using DeviceTest::TTitleAnswerer;

namespace {

int Measurements(const SimDevice *device)
{
    return device->requestCount("GET", "/api/measurement");
}

int Telegrams(const SimDevice *device)
{
    return device->requestCount("GET", "/api/telegram");
}

int BatteryGroups(const SimDevice *device)
{
    return device->requestCount("GET", "/api/batteries");
}

} // namespace

class TestPushWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pushDrivesTheDisplay();
    void noFasterThanTheInterval();
    void followUpsPacedWhileLive();
    void batteryGroupByPush();
    void pollingWhileTheSocketIsDown();
    void linkOnlyWhileShown();
    void badFrames_data();
    void badFrames();

private:
    // A window with the device paired and the live page shown, fed by push.
    TMainForm &livePaired(int intervalMs);
    std::unique_ptr<TSecondApiWindow> w;
    std::unique_ptr<TTitleAnswerer> answerer;
};

void TestPushWindow::init()
{
    w = std::make_unique<TSecondApiWindow>();
    const QString error = w->setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    w->device()->setPushInterval(100);
}

void TestPushWindow::cleanup()
{
    answerer.reset();
    w.reset();
}

TMainForm &TestPushWindow::livePaired(int intervalMs)
{
    TMainForm &f = w->start(intervalMs);
    answerer = std::make_unique<TTitleAnswerer>();
    TPairingDriver user(w->device(), TPairingDriver::Action::Press, 1);
    w->addByAddress(w->address());
    if (!QTest::qWaitFor([&] { return answerer->Texts().contains(u"Apparaat gekoppeld"_s) && w->idle(); }, 20000))
        qFatal("not paired");
    f.PageControl1->setCurrentIndex(TMainForm::LivePage);
    f.PowerShow();
    if (!QTest::qWaitFor([&] { return w->device()->authorisedPushSessions() == 1; }, 10000))
        qFatal("no push");
    return f;
}

void TestPushWindow::pushDrivesTheDisplay()
{
    TMainForm &f = livePaired(300);
    QTRY_VERIFY_WITH_TIMEOUT(f.Label2->text().contains(u"543"_s), 5000);
    // The next readings come by push alone.
    const int polled = Measurements(w->device());
    QVERIFY(w->device()->setDataFile(u"measurement_1_phase_no_gas.json"_s));
    QTRY_VERIFY2_WITH_TIMEOUT(f.Label2->text().contains(u"678"_s), qPrintable(f.Label2->text()), 5000);
    QCOMPARE(Measurements(w->device()), polled);
    QCOMPARE(w->device()->pushSessionCount(), 1);
    // No keyring in this test: the user heard once that the token lasts
    // this run only. Windows always has its Credential Manager, which keeps
    // the token: nothing to tell there.
    const QStringList told = answerer->Texts().filter(u"Geen sleutelbos gevonden"_s);
#ifdef WW_KEYRING_ALWAYS_THERE
    QVERIFY2(told.isEmpty(), qPrintable(told.join(u'\n')));
#else
    QCOMPARE(told.size(), 1);
#endif
}

void TestPushWindow::noFasterThanTheInterval()
{
    w->device()->setPushInterval(20);
    TMainForm &f = livePaired(500);
    SecondApi::TPushFeed &feed = f.LivePush->feed();
    QTRY_VERIFY(feed.shownCount >= 1);
    const int before = feed.shownCount;
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(2000);
    const int shown = feed.shownCount - before;
    // About a hundred pushes; one reading shown per interval.
    QVERIFY2(shown >= 2 && shown <= int(clock.elapsed() / 500) + 1, qPrintable(QString::number(shown)));
}

// The telegram with the phases' details costs a TLS connection: while the
// push is live it is asked with the first reading and then at a slow pace,
// and after every polled reply again once polling has taken over.
void TestPushWindow::followUpsPacedWhileLive()
{
    TMainForm &f = livePaired(300);
    SecondApi::TPushFeed &feed = f.LivePush->feed();
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(feed.shownCount >= 2, 5000);
    const int telegrams = Telegrams(w->device());
    const int shown = feed.shownCount;
    QTRY_VERIFY_WITH_TIMEOUT(feed.shownCount >= shown + 5, 5000);
    QVERIFY(clock.elapsed() < SecondApi::kFollowUpIntervalMs); // still within one pace
    QVERIFY2(Telegrams(w->device()) <= telegrams + 1, qPrintable(QString::number(Telegrams(w->device()))));

    w->device()->setPushFault(SimPushFault::Refuse);
    w->device()->killPushSessions();
    const int polledTelegrams = Telegrams(w->device());
    QTRY_VERIFY_WITH_TIMEOUT(Telegrams(w->device()) >= polledTelegrams + 3, 10000);
}

// The battery group's changes come over the link as well: while it is live
// the group is not asked for, and it is again once polling has taken over.
void TestPushWindow::batteryGroupByPush()
{
    TMainForm &f = livePaired(300);
    const TBatteryPanels &b = f.Battery;
    QTRY_VERIFY_WITH_TIMEOUT(b.groupShown && f.LivePush->batteriesPushed(), 5000);
    // A request made before the link brought the group may still land.
    const int first = f.LivePush->feed().shownCount;
    QTRY_VERIFY_WITH_TIMEOUT(f.LivePush->feed().shownCount >= first + 2, 5000);
    const int asked = BatteryGroups(w->device());
    SimBatteries group = w->device()->batteries();
    group.mode = "standby";
    w->device()->setBatteries(group);
    QTRY_COMPARE_WITH_TIMEOUT(b.groupLines[0]->text(), u"Stand-by"_s, 5000);
    const int shown = f.LivePush->feed().shownCount;
    QTRY_VERIFY_WITH_TIMEOUT(f.LivePush->feed().shownCount >= shown + 3, 5000);
    QCOMPARE(BatteryGroups(w->device()), asked);

    w->device()->setPushFault(SimPushFault::Refuse);
    w->device()->killPushSessions();
    QTRY_VERIFY_WITH_TIMEOUT(BatteryGroups(w->device()) > asked, 10000);
    QVERIFY(!f.LivePush->batteriesPushed());
}

void TestPushWindow::pollingWhileTheSocketIsDown()
{
    TMainForm &f = livePaired(300);
    QTRY_VERIFY_WITH_TIMEOUT(f.Label2->text().contains(u"543"_s), 5000);
    const int polled = Measurements(w->device());
    w->device()->setPushFault(SimPushFault::Refuse);
    w->device()->killPushSessions();
    // Polling takes over while the socket is refused ...
    QTRY_VERIFY_WITH_TIMEOUT(Measurements(w->device()) >= polled + 3, 10000);
    QCOMPARE(w->device()->pushSessionCount(), 0);
    QVERIFY(w->device()->setDataFile(u"measurement_1_phase_no_gas.json"_s));
    QTRY_VERIFY2_WITH_TIMEOUT(f.Label2->text().contains(u"678"_s), qPrintable(f.Label2->text()), 5000);
    // ... and the socket comes back once it is allowed again.
    w->device()->setPushFault(SimPushFault::None);
    QTRY_VERIFY_WITH_TIMEOUT(w->device()->authorisedPushSessions() == 1, 20000);
    const int after = Measurements(w->device());
    QTest::qWait(1000);
    QVERIFY(Measurements(w->device()) <= after + 1); // a poll under way may still land
    QCOMPARE(w->device()->pushSessionCount(), 1);
}

// The link is for the device shown: showing another device ends it, and
// showing the meter again makes it anew and its readings come by push again.
void TestPushWindow::linkOnlyWhileShown()
{
    const QString socketAddress = u"127.0.0.91"_s;
    SimDevice *socket = w->sim.addDevice(u"HWE-SKT"_s, QHostAddress(socketAddress), 80);
    QVERIFY(socket && socket->isOpen());
    socket->setSerial(u"3c39e7000001"_s);
    TMainForm &f = livePaired(300);
    QTRY_VERIFY_WITH_TIMEOUT(f.Label2->text().contains(u"543"_s), 5000);
    auto *record = new TAdevice;
    record->PType = u"HWE-SKT"_s;
    record->PName = u"Energy Socket"_s;
    record->IP = socketAddress;
    record->MAC = u"3c39e7000001"_s;
    f.AddDeviceItem(record->PName + u';' + record->MAC_Net(), record);

    f.SelectDeviceQuietly(1);
    emit f.ComboBox1->activated(1);
    QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 10000);
    f.PowerShow();
    QTRY_COMPARE_WITH_TIMEOUT(w->device()->pushSessionCount(), 0, 10000);

    f.SelectDeviceQuietly(0);
    emit f.ComboBox1->activated(0);
    QTRY_VERIFY_WITH_TIMEOUT(w->idle(), 10000);
    f.PowerShow();
    QTRY_VERIFY_WITH_TIMEOUT(w->device()->authorisedPushSessions() == 1, 20000);
    const int measurements = Measurements(w->device());
    QVERIFY(w->device()->setDataFile(u"measurement_1_phase_no_gas.json"_s));
    QTRY_VERIFY2_WITH_TIMEOUT(f.Label2->text().contains(u"678"_s), qPrintable(f.Label2->text()), 5000);
    QVERIFY(Measurements(w->device()) <= measurements + 1); // a poll under way may still land
    QCOMPARE(w->device()->pushSessionCount(), 1);
}

void TestPushWindow::badFrames_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("reconnects");
    QTest::newRow("2 MiB frame") << int(SimPushFault::Huge) << false;
    QTest::newRow("garbage frames") << int(SimPushFault::Garbage) << false;
}

void TestPushWindow::badFrames()
{
    QFETCH(int, fault);
    QFETCH(bool, reconnects);
    TMainForm &f = livePaired(300);
    QTRY_VERIFY_WITH_TIMEOUT(f.Label2->text().contains(u"543"_s), 5000);
    SecondApi::TPushFeed &feed = f.LivePush->feed();
    QSignalSpy dropped(feed.link, &SecondApi::TPushLink::dropped);
    QSignalSpy noted(feed.link, &SecondApi::TPushLink::noted);
    w->device()->setPushFault(SimPushFault(fault));
    QTRY_VERIFY_WITH_TIMEOUT(!noted.isEmpty(), 10000);
    QCOMPARE(!dropped.isEmpty(), reconnects);
    w->device()->setPushFault(SimPushFault::None);
    QVERIFY(w->device()->setDataFile(u"measurement_1_phase_no_gas.json"_s));
    QTRY_VERIFY_WITH_TIMEOUT(f.Label2->text().contains(u"678"_s), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w->device()->authorisedPushSessions() == 1, 20000);
}

QTEST_MAIN(TestPushWindow)
#include "test_push_window.moc"
