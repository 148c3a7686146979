// A long run of polls against a device that misbehaves at random, watched
// all the way: never two workers, never a busy state that stays, no workers
// or memory left behind, and a window that keeps answering. Also: waiting
// never burns the processor.
//
// The run is short by default; WW_SOAK_POLLS=10000 runs the full length.
//
// How the polls are driven: the real poll road throughout (Timer1 fires,
// Timer1Timer, GetInfo and its wait, the worker, the result timer,
// DisplayData and its telegram follow-up, the failure path). Only two things
// are made faster: after every dispatched result a poll timer that is
// running is brought to 50 ms (the user's interval cannot go below 500 ms
// and a failure re-arms at 20 s), and the engine waits in rounds of 5 ms
// instead of 100 ms, giving up on a request after 60 rounds.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include "app/mainform.h"
#include "engine/mailbox.h"
#include "engine/worker.h"
#include "processstats.h"
#include "simdevice.h"
#include "simwindow.h"
#include "store/device.h"
#include "testsupport.h"
#include "windowprobe.h"

using namespace TestSupport;

namespace {

constexpr int DefaultPolls = 300;
constexpr int PollIntervalMs = 50;
constexpr qint64 MiB = 1024 * 1024;
// How late a 20-ms tick of the window may come outside a message box. Below
// the 0.3 s after which the engine abandons a request here, so that a wait
// that holds the window for a whole request still fails; above what a
// loaded machine adds under AddressSanitizer (102 ms seen with four
// processes busy on two cores).
constexpr qint64 WindowAnswersWithinMs = 250;

// Ticks every 20 ms on the UI thread and keeps the largest delay of a tick,
// leaving out the stretches in which a modal box was up.
class LatenessWatch : public QObject
{
public:
    LatenessWatch()
    {
        qApp->installEventFilter(this);
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(TickMs);
        connect(&timer, &QTimer::timeout, this, &LatenessWatch::Tick);
        clock.start();
        timer.start();
    }
    ~LatenessWatch() override { qApp->removeEventFilter(this); }

    static constexpr int TickMs = 20;
    qint64 worst = 0;
    int modalTicks = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog *>(watched))
            modalSeen = true;
        return false;
    }

private:
    void Tick()
    {
        const qint64 late = clock.restart() - TickMs;
        const bool modal = modalSeen || QApplication::activeModalWidget();
        if (modal)
            ++modalTicks;
        else
            worst = qMax(worst, late);
        modalSeen = QApplication::activeModalWidget() != nullptr;
    }

    QTimer timer;
    QElapsedTimer clock;
    bool modalSeen = false;
};

// Samples the busy state every millisecond: the longest stretch it stayed
// other than 0.
class BusyWatch
{
public:
    explicit BusyWatch(TMainForm &form)
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, &form] {
            if (form.BusyState && form.BusyState->Value() != 0) {
                if (!since.isValid())
                    since.start();
                longest = qMax(longest, since.elapsed());
            } else {
                since.invalidate();
            }
        });
        timer.start();
    }
    qint64 longest = 0;

private:
    QTimer timer;
    QElapsedTimer since;
};

int SoakPolls()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("WW_SOAK_POLLS", &ok);
    return ok && n > 0 ? n : DefaultPolls;
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void pollsWithRandomFaults();
    void pauseNeverSpins();
    void waitOnHangingDeviceNeverSpins();
};

void TestSoak::pollsWithRandomFaults()
{
    const int polls = SoakPolls();
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2"), 63}}, 0, 500);
    ModalAnswerer boxes;
    boxes.KeepTexts(false);
    TMainForm &form = w.Start();
    form.WaitRoundMs = 5;
    form.WaitRounds = 60; // a request that never ends is abandoned after 0.3 s
    form.NotifyTimeoutMs = 40;
    SimDevice *dev = w.Device(0);
    QTRY_VERIFY_WITH_TIMEOUT(dev->requestCount("GET", "/api/v1/data") >= 1, 5000);

    // Every fault a single request can show, one request in five.
    dev->setSlowDelay(120);
    dev->setHugeBytes(0);
    dev->setRandomFaults(0.2, 20261216,
                         {SimFault::Hang, SimFault::Slow, SimFault::Http500, SimFault::Http503,
                          SimFault::Garbage, SimFault::Cutoff, SimFault::Empty, SimFault::Reorder,
                          SimFault::Huge});
    // Refusing is the listener's state: closed for 120 ms every 1.7 s.
    QTimer refuser;
    refuser.setInterval(1700);
    QObject::connect(&refuser, &QTimer::timeout, &refuser, [dev, &refuser] {
        dev->setFault(SimFault::Refuse);
        QTimer::singleShot(120, &refuser, [dev] { dev->setFault(SimFault::None); });
    });
    refuser.start();

    // After each dispatched result (the form's own handler runs first).
    QObject pacer;
    QObject::connect(form.TimerDataAfhandel, &QTimer::timeout, &pacer, [&form] {
        if (form.Timer1->Enabled() && form.Timer1->interval() != PollIntervalMs)
            form.Timer1->SetInterval(PollIntervalMs);
    });
    form.Timer1->SetInterval(PollIntervalMs);

    TWindowProbe probe(form);
    probe.KeepList(false);
    BusyWatch busy(form);
    LatenessWatch lateness;

    // Progress: the longest time without a new data request.
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    qint64 longestStall = 0;
    int lastCount = 0;
    // The simulator runs in this process: its request log is emptied every
    // few seconds and before each measurement of the heap, the count carried
    // on, so that the log's own growth is not taken for the window's.
    int countedBefore = 0;
    const auto count = [dev, &countedBefore] { return countedBefore + dev->requestCount("GET", "/api/v1/data"); };
    const auto emptyLog = [dev, &countedBefore] {
        countedBefore += dev->requestCount("GET", "/api/v1/data");
        dev->clearLog();
    };

    const int warmUp = qMax(50, polls / 10);
    qint64 heapStart = 0, rssStart = 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(polls) * 1000 + 30000;
    int rounds = 0;
    while (count() < polls && clock.elapsed() < limitMs) {
        QTest::qWait(50);
        if (++rounds % 40 == 0)
            emptyLog();
        const int now = count();
        if (now != lastCount) {
            lastCount = now;
            sinceProgress.restart();
        }
        longestStall = qMax(longestStall, sinceProgress.elapsed());
        if (heapStart == 0 && now >= warmUp) {
            emptyLog();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            heapStart = HeapInUse();
            rssStart = ResidentBytes();
        }
    }
    const qint64 runMs = clock.elapsed();
    refuser.stop();
    dev->setRandomFaults(0, 0);
    dev->setFault(SimFault::None);

    // Stopping leaves the engine at rest at once, and nothing behind.
    form.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    QTRY_VERIFY_WITH_TIMEOUT(probe.Idle(), 3000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE_WITH_TIMEOUT(TTheNet::ExistingWorkers(), 0, 2000);
    const int polled = count();
    emptyLog();
    const qint64 heapEnd = HeapInUse();
    const qint64 rssEnd = ResidentBytes();

    const int replies = probe.Replies(), statuses = probe.Statuses(), failures = probe.Failures();
    qInfo("%d polls in %.1f s: %d replies, %d statuses other than 200, %d failures, %lld notices",
          polled, double(runMs) / 1000, replies, statuses, failures, qlonglong(boxes.Count()));
    qInfo("most workers alive at once: %d; longest busy stretch %lld ms; longest wait for a poll %lld ms",
          probe.MostWorkers(), qlonglong(busy.longest), qlonglong(longestStall));
    qInfo("UI timer at most %lld ms late outside modal boxes (%d ticks with a box up)",
          qlonglong(lateness.worst), lateness.modalTicks);
    qInfo("heap in use %.2f -> %.2f MiB; resident %.1f -> %.1f MiB (peak %.1f MiB)%s",
          double(heapStart) / MiB, double(heapEnd) / MiB, double(rssStart) / MiB, double(rssEnd) / MiB,
          double(PeakResidentBytes()) / MiB, UnderAddressSanitizer() ? ", under AddressSanitizer" : "");

    QVERIFY2(polled >= polls, "the polls did not come through in time");
    QCOMPARE(probe.MostWorkers(), 1);
    // The longest a request may take: the engine's give-up limit, the notice
    // and the re-arm around it.
    QVERIFY2(busy.longest < 3000, "the busy state stayed set");
    QVERIFY2(longestStall < 5000, "polling stalled");
    QVERIFY2(lateness.worst <= WindowAnswersWithinMs, "the window stopped answering");
    QVERIFY(statuses > 0);
    QVERIFY(failures > 0);
    QVERIFY(replies > polls / 2);
    // Flat memory: what the polls leave in use does not grow with their number.
    QVERIFY2(heapEnd - heapStart < 2 * MiB, "the heap in use grows");
    if (!UnderAddressSanitizer()) // its quarantine keeps freed blocks resident
        QVERIFY2(rssEnd - rssStart < 24 * MiB, "the resident size grows");
    QCOMPARE(form.BusyState->Value(), 0u);
}

void TestSoak::pauseNeverSpins()
{
    const double before = ProcessCpuMs();
    QElapsedTimer clock;
    clock.start();
    Pause(1000);
    const qint64 wall = clock.elapsed();
    const double cpu = ProcessCpuMs() - before;
    qInfo("Pause(1000): %lld ms wall, %.1f ms processor", qlonglong(wall), cpu);
    QVERIFY(wall >= 1000);
    QVERIFY2(cpu < 100, "Pause keeps the processor busy");
}

void TestSoak::waitOnHangingDeviceNeverSpins()
{
    // The engine waiting for a device that never answers: rounds of Pause
    // until it gives up, with the window and the simulator otherwise idle.
    SimWindow w({{QStringLiteral("SDM630-wifi"), QStringLiteral("127.0.0.3"), 1}});
    ModalAnswerer boxes;
    TMainForm &form = w.Start();
    TWindowProbe probe(form);
    QTRY_VERIFY_WITH_TIMEOUT(w.Device(0)->requestCount("GET", "/api/v1/data") >= 1, 5000);
    form.PageControl1->setCurrentIndex(TMainForm::SettingsPage); // nothing re-arms polling here
    QVERIFY(probe.SettleIdle(200, 5000));
    form.WaitRounds = 20; // the request is abandoned after 2 s
    w.Device(0)->setFault(SimFault::Hang);
    QVERIFY(!form.GetInfo(form.ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/data"), CallType::Data, 0));
    form.WaitRounds = 40; // so the wait below outlasts it

    const double before = ProcessCpuMs();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(form.WaitUntilIdle());
    const qint64 wall = clock.elapsed();
    const double cpu = ProcessCpuMs() - before;
    qInfo("waiting on a hanging device: %lld ms wall, %.1f ms processor", qlonglong(wall), cpu);
    QVERIFY(wall >= 1500);
    QCOMPARE(boxes.Texts(), QStringList{QStringLiteral("Geen antwoord van het apparaat")});
    QVERIFY2(cpu < 0.15 * double(wall), "waiting keeps the processor busy");
}

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
