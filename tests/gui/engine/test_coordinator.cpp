// The request engine seen from the window: one request at a time, results
// dispatched by their code, failures reported and polling re-armed, stuck and
// cancelled requests, and a long run of requests with random faults.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTest>

#include "app/mainform.h"
#include "engine/mailbox.h"
#include "engine/worker.h"
#include "simdevice.h"
#include "simwindow.h"
#include "store/device.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

// Samples the number of live workers while it exists.
class WorkerWatch
{
public:
    // Samples every millisecond, but a timer fires only while the event loop runs; the QTRY waits
    // in the tests provide that.
    WorkerWatch()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, &timer,
                         [this] { most = qMax(most, TTheNet::LiveWorkers()); });
        timer.start();
    }
    // Declared before the timer and so destroyed after it: the timer's slot cannot write to a
    // counter that is gone.
    int most = 0;
    QTimer timer;
};

// The path is added without a slash of its own, so HTTP_IP() has to end in one.
QString DataUrl(TMainForm &form)
{
    return form.ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/data");
}

// Idle takes three things at once: the busy state is zero, no worker lives, and the timer that
// handles a received result is off. Without the last, a reply still to be dispatched would pass
// for idle. BusyState is tested for null because closing the window clears it. Gives false when
// the time runs out.
bool WaitIdle(TMainForm &form, int ms = 5000)
{
    return QTest::qWaitFor(
        [&] {
            return form.BusyState && form.BusyState->Value() == 0 && TTheNet::LiveWorkers() == 0
                   && !form.TimerDataAfhandel->Enabled();
        },
        ms);
}

} // namespace

// Each test starts its own window with one simulated device on a loopback address of its own, then
// sets a fault on the device and watches request counts, notices, the label and Timer1. Waiting is
// done with QTRY macros, which keep the event loop going so that requests and timers can proceed.
class TestCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void startUpConnectsAndPolls();
    void statusNotOkIsQuiet_data();
    void statusNotOkIsQuiet();
    void failureNotifiesAndRearms();
    void diagnosticResultGoesToMemo();
    void hangingDeviceIsCancelled();
    void cancelDuringSlowReply();
    void randomFaultsNeverOverlap();
    void closeWhileRequestInFlight();
};

void TestCoordinator::startUpConnectsAndPolls()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2"), 63}});
    WorkerWatch watch;
    ModalAnswerer boxes;
    TMainForm &form = w.Start();
    SimDevice *dev = w.Device(0);
    // Compared for equality, not as a minimum: connecting asks for the basic info once.
    QTRY_COMPARE_WITH_TIMEOUT(dev->requestCount("GET", "/api"), 1, 5000);
    // The first poll follows the basic info; the telegram follows every data
    // reply of a meter without per-phase voltages, and polling goes on.
    QTRY_VERIFY_WITH_TIMEOUT(dev->requestCount("GET", "/api/v1/data") >= 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(dev->requestCount("GET", "/api/v1/telegram") >= 2, 5000);
    QCOMPARE(form.PageControl1->currentIndex(), 0);
    QVERIFY(watch.most <= 1);
    QVERIFY(boxes.Texts().isEmpty());
    QCOMPARE(form.Timer1->interval(), 500);
}

void TestCoordinator::statusNotOkIsQuiet_data()
{
    // The fault travels as an int and is cast back in the test, so the enum need not be known to
    // Qt's type system.
    QTest::addColumn<int>("fault");
    QTest::newRow("500") << int(SimFault::Http500);
    QTest::newRow("503") << int(SimFault::Http503);
}

void TestCoordinator::statusNotOkIsQuiet()
{
    QFETCH(int, fault);
    SimWindow w({{QStringLiteral("SDM630-wifi"), QStringLiteral("127.0.0.3"), 1}});
    ModalAnswerer boxes;
    TMainForm &form = w.Start();
    SimDevice *dev = w.Device(0);
    QTRY_VERIFY_WITH_TIMEOUT(dev->requestCount("GET", "/api/v1/data") >= 1, 5000);
    // Counted before the fault is set, so that the wait below ends on a later request than those
    // seen so far.
    const int before = dev->requestCount("GET", "/api/v1/data");
    dev->setFault(SimFault(fault));
    QTRY_VERIFY_WITH_TIMEOUT(dev->requestCount("GET", "/api/v1/data") > before, 5000);
    // Answered with another status: no notice; polling slows to 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(form.Timer1->interval(), 20000, 5000);
    // Stopped and yet enabled: Timer1 also runs the slow retry, so the tag alone does not tell
    // whether a request will follow.
    QCOMPARE(form.Timer1->Tag, PollState::Stopped);
    QVERIFY(form.Timer1->Enabled());
    QCOMPARE(form.LastResult, quint32(ResultCode::HttpFailure));
    QVERIFY(boxes.Texts().isEmpty());
}

void TestCoordinator::failureNotifiesAndRearms()
{
    SimWindow w({{QStringLiteral("HWE-KWH3"), QStringLiteral("127.0.0.4"), 0}});
    ModalAnswerer boxes;
    TMainForm &form = w.Start();
    form.NotifyTimeoutMs = 300;
    SimDevice *dev = w.Device(0);
    QTRY_VERIFY_WITH_TIMEOUT(dev->requestCount("GET", "/api/v1/data") >= 2, 5000);
    // The end of the label tells the state of the connection: ◊ after a good reply, ⨻ after a
    // failure. It is awaited first so that the change below is a real one.
    QTRY_VERIFY_WITH_TIMEOUT(form.Label11->text().endsWith(QStringLiteral(" ◊")), 5000);
    dev->setFault(SimFault::Refuse);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts().size(), 1, 5000);
    QCOMPARE(boxes.Titles().first(), QStringLiteral("Wattwacht"));
    QVERIFY(!boxes.Texts().first().isEmpty());
    QVERIFY2(form.Label11->text().endsWith(QStringLiteral(" ⨻")), qPrintable(form.Label11->text()));
    QCOMPARE(form.LastResult, quint32(ResultCode::NoAnswer));
    QTRY_COMPARE_WITH_TIMEOUT(form.Timer1->interval(), 20000, 3000);
    QVERIFY(form.Timer1->Enabled());
    // The device comes back: the retry restores the user's interval.
    dev->setFault(SimFault::None);
    // Brings the 20 s retry forward to 50 ms. The 500 ms awaited next therefore has to come from
    // the form, as the test did not set it.
    form.Timer1->SetInterval(50);
    QTRY_COMPARE_WITH_TIMEOUT(form.Timer1->interval(), 500, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(form.Label11->text().endsWith(QStringLiteral(" ◊")), 5000);
}

void TestCoordinator::diagnosticResultGoesToMemo()
{
    SimWindow w({{QStringLiteral("HWE-SKT"), QStringLiteral("127.0.0.5"), 2}});
    TMainForm &form = w.Start();
    // Polling is not re-armed on the settings page, so once the window is idle the request below
    // is the only one and the result in the memo must be its own.
    form.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    QVERIFY(WaitIdle(form));
    form.Memo1->clear();
    // GetInfo() gives false when the request was started, hence the negation.
    QVERIFY(!form.GetInfo(DataUrl(form), CallType::Data, RequestFlag::Diagnostic));
    QTRY_VERIFY_WITH_TIMEOUT(form.Memo1->toPlainText().contains(QStringLiteral("wifi_ssid: My Wi-Fi")),
                             5000);
    QCOMPARE(form.LastResult, quint32(ResultCode::Data));
    // Dispatching has to leave the mailbox empty, or the next request would find an old result.
    QCOMPARE(form.ResultMailbox->Tag(), ResultCode::None);
    QCOMPARE(form.ResultMailbox->Count(), 0);
}

void TestCoordinator::hangingDeviceIsCancelled()
{
    SimWindow w({{QStringLiteral("SDM230-wifi"), QStringLiteral("127.0.0.6"), 1}});
    ModalAnswerer boxes;
    TMainForm &form = w.Start();
    form.WaitRounds = 15; // 1.5 s instead of 30 s
    form.NotifyTimeoutMs = 300;
    SimDevice *dev = w.Device(0);
    QTRY_VERIFY_WITH_TIMEOUT(dev->requestCount("GET", "/api/v1/data") >= 1, 5000);
    dev->setFault(SimFault::Hang);
    // The request that never ends is abandoned after the wait and reported;
    // polling is re-armed and the window stays responsive.
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.Texts().size(), 1, 8000);
    // Well under the normal 30 s, which shows that the shortened wait ended the request.
    QVERIFY(clock.elapsed() < 6000);
    QTRY_COMPARE_WITH_TIMEOUT(form.Timer1->interval(), 20000, 3000);
    QVERIFY(WaitIdle(form));
    QCOMPARE(TTheNet::LiveWorkers(), 0);
}

void TestCoordinator::cancelDuringSlowReply()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.7"), 0}});
    TMainForm &form = w.Start();
    form.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    QVERIFY(WaitIdle(form));
    SimDevice *dev = w.Device(0);
    // Longer than the 500 ms allowed for StopPolling() below, so the test passes only if
    // cancelling does not sit out the reply.
    dev->setSlowDelay(1500);
    dev->setFault(SimFault::Slow);
    form.Memo1->clear();
    const int before = dev->requestCount("GET", "/api/v1/data");
    QVERIFY(!form.GetInfo(DataUrl(form), CallType::Data, RequestFlag::Diagnostic));
    // Cancelling waits until the device has counted the request; otherwise it might hit one that
    // had not reached it yet.
    QTRY_COMPARE_WITH_TIMEOUT(dev->requestCount("GET", "/api/v1/data"), before + 1, 3000);
    QElapsedTimer clock;
    clock.start();
    form.StopPolling();
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(form.BusyState->Value(), 0u);
    QCOMPARE(TTheNet::LiveWorkers(), 0);
    // Nothing of the abandoned request is dispatched afterwards.
    QTest::qWait(1800);
    // The pause of 1800 ms outlasts the slow reply's 1500 ms, so a late result would have shown
    // itself by now.
    QCOMPARE(form.LastResult, quint32(ResultCode::None));
    QVERIFY(form.Memo1->toPlainText().isEmpty());
}

void TestCoordinator::randomFaultsNeverOverlap()
{
    SimWindow w({{QStringLiteral("HWE-SKT"), QStringLiteral("127.0.0.8"), 2}});
    ModalAnswerer boxes;
    TMainForm &form = w.Start();
    form.PageControl1->setCurrentIndex(TMainForm::SettingsPage); // nothing re-arms polling here
    QVERIFY(WaitIdle(form));
    form.WaitRoundMs = 5;
    // Together 40 * 5 = 200 ms for a request: ample for a slow reply of 30 ms, yet short enough to
    // get through many requests that hang.
    form.WaitRounds = 40;
    form.NotifyTimeoutMs = 1;
    SimDevice *dev = w.Device(0);
    dev->setSlowDelay(30);
    dev->setRandomFaults(0.5, 20261216);
    WorkerWatch watch;
    const QString url = DataUrl(form);
    int started = 0;
    for (int i = 0; i < 1000; ++i) {
        // No pause between the calls, so a new request is asked for while the one before may still
        // be under way; that is where an overlap would arise.
        if (!form.GetInfo(url, CallType::Data, 0))
            ++started;
        // Checked after each call besides the watch, which samples only when the event loop gets a
        // turn.
        QVERIFY2(TTheNet::LiveWorkers() <= 1, "two workers alive");
    }
    QVERIFY(WaitIdle(form, 10000));
    // Leaves room for at most ten of the thousand calls not to start a request.
    QVERIFY(started >= 990);
    QVERIFY(watch.most <= 1);
    // Deletions asked for with deleteLater() wait as posted events. Delivering them now lets the
    // count of existing workers, which is kept apart from the live ones, drop to zero.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE_WITH_TIMEOUT(TTheNet::ExistingWorkers(), 0, 2000);
    QCOMPARE(form.BusyState->Value(), 0u);
}

void TestCoordinator::closeWhileRequestInFlight()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.9"), 0}});
    TMainForm &form = w.Start();
    form.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    QVERIFY(WaitIdle(form));
    w.Device(0)->setFault(SimFault::Hang);
    QVERIFY(!form.GetInfo(DataUrl(form), CallType::Data, 0));
    // The worker has to be alive before the window closes, or there would be nothing in flight to
    // end.
    QTRY_COMPARE_WITH_TIMEOUT(TTheNet::LiveWorkers(), 1, 2000);
    form.close();
    // Checked without a wait: close() itself has to end the worker before it returns, since the
    // mailbox and busy state are gone right after.
    QCOMPARE(TTheNet::LiveWorkers(), 0);
    QVERIFY(form.ResultMailbox == nullptr);
    QVERIFY(form.BusyState == nullptr);
}

QTEST_MAIN(TestCoordinator)
#include "test_coordinator.moc"
