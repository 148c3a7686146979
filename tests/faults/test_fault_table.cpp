// Every way a device can misbehave, met by every kind of request the window
// makes: what the dispatcher receives (a reply, a status other than 200, a
// failure), which notices the user sees, and whether polling goes on, slows
// down or stays off. Each row is a fresh window against a simulated device.
//
// The engine's waits are shortened for speed: rounds of 10 ms instead of
// 100 ms, and a request that never ends is abandoned after 50 rounds.
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "app/mainform.h"
#include "engine/mailbox.h"
#include "engine/worker.h"
#include "simdevice.h"
#include "simserver.h"
#include "simwindow.h"
#include "store/device.h"
#include "testsupport.h"
#include "processstats.h"
#include "windowprobe.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace TestSupport;

namespace {

// What the dispatcher takes up first after the request was made.
enum Outcome { Reply, Status, Failure };
// The poll timer afterwards: off, running at an ordinary interval, or
// re-armed slowly (20 s) after a failure.
enum Poll { Off, Running, Slow };

const QString kRefused = QStringLiteral("^Verbinding geweigerd$");
const QString kNoAnswer = QStringLiteral("^Geen antwoord van het apparaat$");
const QString kCutOff = QStringLiteral("^Antwoord onvolledig: \\d+ van \\d+ bytes ontvangen$");
const QString kTooLarge = QStringLiteral("^Antwoord te groot \\(meer dan 1 MiB\\)$");
const QString kNotADevice = QStringLiteral("^IP adres is geen HomeWizard apparaat, of API niet actief!$");
const QString kUnsupported = QStringLiteral("^Sorry, dit apparaat wordt niet ondersteund!$");
const QString kAdded = QStringLiteral("^Apparaat toegevoegd$");
const QString kTakeReadings = QStringLiteral("^Gebruik huidige meterstand \\?$");

// The device address a device is added by.
const QString kNewDevice = QStringLiteral("127.0.0.60");

// The window made ready for one kind of request: the right device, page and
// quiet engine. Polling runs at 90 s, so no poll of its own comes between.
struct Bench
{
    explicit Bench(int callType)
        : window({{callType == 4 ? QStringLiteral("HWE-SKT") : QStringLiteral("HWE-P1"),
                   QStringLiteral("127.0.0.2"), callType == 4 ? 2u : 63u}},
                 0, 90000)
    {
        if (callType == 9) {
            QString error;
            if (!extra.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(kNewDevice), 0, &error)
                || !extra.start(&error))
                qFatal("simulator: %s", qPrintable(error));
        }
    }

    SimDevice *Target(int callType)
    {
        return callType == 9 ? extra.devices().first() : window.Device(0);
    }

    QString Url(const QString &path) { return window.Form().ActiveDevice()->HTTP_IP() + path; }

    SimWindow window;
    SimServer extra;
};

bool Matches(const QStringList &texts, const QStringList &patterns)
{
    if (texts.size() != patterns.size())
        return false;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (!QRegularExpression(patterns.at(i)).match(texts.at(i)).hasMatch())
            return false;
    }
    return true;
}

} // namespace

class TestFaultTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void faultByCallType_data();
    void faultByCallType();
    void endlessReplyKeepsMemoryBounded();
};

void TestFaultTable::faultByCallType_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("callType");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("notices"); // patterns, in order
    QTest::addColumn<int>("poll");
    QTest::addColumn<bool>("effect"); // the handler's own result is checked

    const auto row = [](SimFault fault, int type, Outcome outcome, const QStringList &notices, Poll poll,
                        bool effect) {
        const QByteArray name = SimFaultName(fault).toLatin1() + " / type " + QByteArray::number(type);
        QTest::newRow(name.constData()) << int(fault) << type << int(outcome) << notices << int(poll)
                                        << effect;
    };
    using F = SimFault;

    // 1: basic info (BasisInfo on the live page). A reply shapes the page and
    // leaves polling to the caller; garbage shows nothing useful but is no
    // failure; a reordered reply names the wrong member in Label1.
    row(F::None, 1, Reply, {}, Off, true);
    row(F::Refuse, 1, Failure, {kRefused}, Slow, false);
    row(F::Hang, 1, Failure, {kNoAnswer}, Slow, false);
    row(F::Slow, 1, Reply, {}, Off, true);
    row(F::Http500, 1, Status, {}, Slow, false);
    row(F::Http503, 1, Status, {}, Slow, false);
    row(F::Garbage, 1, Reply, {}, Off, false);
    row(F::Cutoff, 1, Failure, {kCutOff}, Slow, false);
    row(F::Empty, 1, Reply, {}, Off, false);
    row(F::Reorder, 1, Reply, {}, Off, false);
    row(F::Huge, 1, Failure, {kTooLarge}, Slow, false);

    // 2: the data poll (Timer1Timer). A reply (and its telegram) re-arms the
    // poll timer at the user's interval; failures slow it down to 20 s.
    row(F::None, 2, Reply, {}, Running, true);
    row(F::Refuse, 2, Failure, {kRefused}, Slow, true);
    row(F::Hang, 2, Failure, {kNoAnswer}, Slow, true);
    row(F::Slow, 2, Reply, {}, Running, true);
    row(F::Http500, 2, Status, {}, Slow, false);
    row(F::Http503, 2, Status, {}, Slow, false);
    row(F::Garbage, 2, Reply, {}, Running, false);
    row(F::Cutoff, 2, Failure, {kCutOff}, Slow, true);
    row(F::Empty, 2, Reply, {}, Running, false);
    row(F::Reorder, 2, Reply, {}, Running, true);
    row(F::Huge, 2, Failure, {kTooLarge}, Slow, true);

    // 3: the P1 telegram, as the data display asks for it.
    row(F::None, 3, Reply, {}, Running, true);
    row(F::Refuse, 3, Failure, {kRefused}, Slow, false);
    row(F::Hang, 3, Failure, {kNoAnswer}, Slow, false);
    row(F::Slow, 3, Reply, {}, Running, true);
    row(F::Http500, 3, Status, {}, Slow, false);
    row(F::Http503, 3, Status, {}, Slow, false);
    row(F::Garbage, 3, Reply, {}, Running, false);
    row(F::Cutoff, 3, Failure, {kCutOff}, Slow, false);
    row(F::Empty, 3, Reply, {}, Running, false);
    row(F::Reorder, 3, Reply, {}, Running, true); // a text reply is not reordered
    row(F::Huge, 3, Failure, {kTooLarge}, Slow, false);

    // 4: the socket's state, polled on the "Switch Status" page.
    row(F::None, 4, Reply, {}, Running, true);
    row(F::Refuse, 4, Failure, {kRefused}, Slow, false);
    row(F::Hang, 4, Failure, {kNoAnswer}, Slow, false);
    row(F::Slow, 4, Reply, {}, Running, true);
    row(F::Http500, 4, Status, {}, Slow, false);
    row(F::Http503, 4, Status, {}, Slow, false);
    row(F::Garbage, 4, Reply, {}, Running, false);
    row(F::Cutoff, 4, Failure, {kCutOff}, Slow, false);
    row(F::Empty, 4, Reply, {}, Running, false);
    row(F::Reorder, 4, Reply, {}, Running, true);
    row(F::Huge, 4, Failure, {kTooLarge}, Slow, false);

    // 5: the system reply, as the diagnostic dump asks for it on the settings
    // page: written into the memo; nothing re-arms polling there.
    row(F::None, 5, Reply, {}, Off, true);
    row(F::Refuse, 5, Failure, {kRefused}, Off, false);
    row(F::Hang, 5, Failure, {kNoAnswer}, Off, false);
    row(F::Slow, 5, Reply, {}, Off, true);
    row(F::Http500, 5, Status, {}, Off, false);
    row(F::Http503, 5, Status, {}, Off, false);
    row(F::Garbage, 5, Reply, {}, Off, false);
    row(F::Cutoff, 5, Failure, {kCutOff}, Off, false);
    row(F::Empty, 5, Reply, {}, Off, false);
    row(F::Reorder, 5, Reply, {}, Off, true);
    row(F::Huge, 5, Failure, {kTooLarge}, Off, false);

    // 6: the current readings for the start readings page, after the user
    // said yes to the question. The page is handed back in every case.
    row(F::None, 6, Reply, {kTakeReadings}, Off, true);
    row(F::Refuse, 6, Failure, {kTakeReadings, kRefused}, Off, false);
    row(F::Hang, 6, Failure, {kTakeReadings, kNoAnswer}, Off, false);
    row(F::Slow, 6, Reply, {kTakeReadings}, Off, true);
    row(F::Http500, 6, Status, {kTakeReadings}, Off, false);
    row(F::Http503, 6, Status, {kTakeReadings}, Off, false);
    row(F::Garbage, 6, Reply, {kTakeReadings}, Off, false);
    row(F::Cutoff, 6, Failure, {kTakeReadings, kCutOff}, Off, false);
    row(F::Empty, 6, Reply, {kTakeReadings}, Off, false);
    row(F::Reorder, 6, Reply, {kTakeReadings}, Off, true);
    row(F::Huge, 6, Failure, {kTakeReadings, kTooLarge}, Off, false);

    // 9: adding a device by its address. Only a reply that names a supported
    // product adds it; a failure says the address is no such device.
    row(F::None, 9, Reply, {kAdded}, Off, true);
    row(F::Refuse, 9, Failure, {kNotADevice, kRefused}, Off, false);
    row(F::Hang, 9, Failure, {kNotADevice, kNoAnswer}, Off, false);
    row(F::Slow, 9, Reply, {kAdded}, Off, true);
    row(F::Http500, 9, Status, {}, Off, false);
    row(F::Http503, 9, Status, {}, Off, false);
    row(F::Garbage, 9, Reply, {kUnsupported}, Off, false);
    row(F::Cutoff, 9, Failure, {kNotADevice, kCutOff}, Off, false);
    row(F::Empty, 9, Reply, {kUnsupported}, Off, false);
    row(F::Reorder, 9, Reply, {kAdded}, Off, true);
    row(F::Huge, 9, Failure, {kNotADevice, kTooLarge}, Off, false);
}

void TestFaultTable::faultByCallType()
{
    QFETCH(int, fault);
    QFETCH(int, callType);
    QFETCH(int, outcome);
    QFETCH(QStringList, notices);
    QFETCH(int, poll);
    QFETCH(bool, effect);

    Bench bench(callType);
    TMainForm &form = bench.window.Start();
    form.WaitRoundMs = 10;
    form.WaitRounds = 50; // a request that never ends is abandoned after 0.5 s
    form.NotifyTimeoutMs = 5000; // the answerer closes every box before that
    TWindowProbe probe(form);
    // Connected and polled once: a meter's telegram follows its data.
    const quint32 lastOfStart = callType == 4 ? 2 : 3;
    QTRY_VERIFY_WITH_TIMEOUT(form.LastResult == lastOfStart && probe.Idle(), 5000);
    QCOMPARE(form.PageControl1->currentIndex(), 0);

    const int page = callType == 4 ? 1 : callType == 6 ? 2 : callType == 5 || callType == 9 ? 3 : 0;
    form.PageControl1->setCurrentIndex(page);
    if (page == 1) // its state is asked for at once
        QTRY_VERIFY_WITH_TIMEOUT(form.LastResult == 4, 5000);
    QVERIFY(probe.SettleIdle(100, 5000));

    SimDevice *target = bench.Target(callType);
    target->setSlowDelay(300);
    target->setHugeBytes(0); // endless
    if (callType == 4)
        target->setState({true, false, 128});
    target->setFault(SimFault(fault));
    const int devicesBefore = form.DeviceCount();
    form.Memo1->clear();

    const qsizetype seenBefore = probe.Dispatched().size();
    ModalAnswerer boxes(callType == 6 ? QList<QMessageBox::StandardButton>{QMessageBox::Yes}
                                      : QList<QMessageBox::StandardButton>{});
    switch (callType) {
    case 1:
        form.BasisInfo(0);
        break;
    case 2:
        form.Timer1Timer();
        break;
    case 3:
        QVERIFY(!form.GetInfo(bench.Url(QStringLiteral("api/v1/telegram")), 3, 0));
        break;
    case 4:
        form.TimerState();
        break;
    case 5:
        QVERIFY(!form.GetInfo(bench.Url(QStringLiteral("api/v1/system")), 5, RequestFlag::Diagnostic));
        break;
    case 6:
        form.SpeedButton1->click();
        break;
    case 9: {
        const SimDevice *d = bench.extra.devices().first();
        form.PendingAddIp = d->address().toString() + QLatin1Char(':') + QString::number(d->port());
        QVERIFY(!form.GetInfo(QStringLiteral("http://") + form.PendingAddIp + QStringLiteral("/api"), 9, 0));
        break;
    }
    default:
        QFAIL("no such call type");
    }

    QTRY_VERIFY_WITH_TIMEOUT(probe.Dispatched().size() > seenBefore, 8000);
    QVERIFY(probe.SettleIdle(150, 8000));

    // What the dispatcher received first.
    const TDispatched first = probe.Dispatched().at(seenBefore);
    const int expectedTag = outcome == Reply ? 100 + callType : outcome == Status ? 50 : 51;
    QCOMPARE(first.mailboxTag, expectedTag);
    QCOMPARE(first.flags & 0xFFFF, outcome == Reply ? 0u : quint32(callType));
    if (outcome == Status)
        QCOMPARE(first.text.trimmed(), fault == int(SimFault::Http500) ? QStringLiteral("500")
                                                                       : QStringLiteral("503"));

    // What the user saw.
    QVERIFY2(Matches(boxes.Texts(), notices),
             qPrintable(QStringLiteral("notices: [%1]").arg(boxes.Texts().join(QStringLiteral(" | ")))));
    for (qsizetype i = 0; i < boxes.Titles().size(); ++i) {
        if (!QRegularExpression(kTakeReadings).match(boxes.Texts().at(i)).hasMatch())
            QCOMPARE(boxes.Titles().at(i), QStringLiteral("Wattwacht"));
    }

    // How polling goes on.
    switch (poll) {
    case Off:
        QVERIFY2(!form.Timer1->Enabled(), "the poll timer runs");
        break;
    case Running:
        QVERIFY2(form.Timer1->Enabled(), "the poll timer is off");
        QVERIFY(form.Timer1->interval() != 20000);
        break;
    case Slow:
        QVERIFY2(form.Timer1->Enabled(), "the poll timer is off");
        QCOMPARE(form.Timer1->interval(), 20000);
        QCOMPARE(form.Timer1->Tag, 10);
        break;
    }

    // The handler's own result.
    if (effect) {
        switch (callType) {
        case 1:
            QCOMPARE(form.Label1->text(), QStringLiteral("P1 Meter"));
            break;
        case 2:
            if (outcome == Failure) {
                QVERIFY2(form.Label11->text().endsWith(QStringLiteral(" ⨻")), qPrintable(form.Label11->text()));
            } else {
                QVERIFY2(form.Label2->text().endsWith(QStringLiteral(" Watt")), qPrintable(form.Label2->text()));
                QVERIFY2(form.Label11->text().endsWith(QStringLiteral(" ◊")), qPrintable(form.Label11->text()));
            }
            break;
        case 3:
            QVERIFY2(form.Label25->text().startsWith(QStringLiteral("236")), qPrintable(form.Label25->text()));
            break;
        case 4:
            QVERIFY(form.ToggleSwitch1->IsOn());
            QCOMPARE(form.TrackBar1->value(), 128);
            break;
        case 5:
            QVERIFY2(form.Memo1->toPlainText().contains(QStringLiteral("cloud_enabled")),
                     qPrintable(form.Memo1->toPlainText()));
            break;
        case 6:
            QCOMPARE(form.NumberBox2->value(), 10830.511);
            break;
        case 9:
            QCOMPARE(form.DeviceCount(), devicesBefore + 1);
            QCOMPARE(form.ActiveDevice()->IP, form.PendingAddIp);
            break;
        default:
            break;
        }
    } else if (callType == 9) {
        QCOMPARE(form.DeviceCount(), devicesBefore);
    }

    // The engine is at rest and was never doubled up.
    QVERIFY(form.ActieOK);
    QCOMPARE(form.BusyState->Value(), 0u);
    QCOMPARE(TTheNet::LiveWorkers(), 0);
    QVERIFY(probe.MostWorkers() <= 1);
}

void TestFaultTable::endlessReplyKeepsMemoryBounded()
{
    // A device that never stops sending: every poll ends at the 1 MiB limit
    // with the same clear notice, and the memory in use stays bounded while
    // it reads and returns to where it was afterwards.
    constexpr int Polls = 12;
    constexpr qint64 MiB = 1024 * 1024;
    Bench bench(2);
    TMainForm &form = bench.window.Start();
    form.WaitRoundMs = 10;
    TWindowProbe probe(form);
    SimDevice *device = bench.window.Device(0);
    QTRY_VERIFY_WITH_TIMEOUT(form.LastResult == 3 && probe.Idle(), 5000);
    device->setHugeBytes(0);
    device->setFault(SimFault::Huge);

    // The heap in use is sampled from a thread of its own while the worker
    // reads.
    const qint64 before = HeapInUse();
    std::atomic<qint64> most{before};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling.load()) {
            const qint64 now = HeapInUse();
            if (now > most.load())
                most.store(now);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    ModalAnswerer boxes;
    for (int i = 0; i < Polls; ++i) {
        const qsizetype seen = probe.Dispatched().size();
        form.Timer1Timer();
        QTRY_VERIFY_WITH_TIMEOUT(probe.Dispatched().size() > seen, 8000);
        QVERIFY(probe.SettleIdle(50, 8000));
        QCOMPARE(probe.Dispatched().last().mailboxTag, 51);
    }
    sampling.store(false);
    sampler.join();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 after = HeapInUse();

    QCOMPARE(boxes.Texts().size(), Polls);
    for (const QString &text : boxes.Texts())
        QVERIFY2(QRegularExpression(kTooLarge).match(text).hasMatch(), qPrintable(text));
    qInfo("heap in use: %.1f MiB before, at most %.1f MiB while reading, %.1f MiB after",
          double(before) / MiB, double(most.load()) / MiB, double(after) / MiB);
    QVERIFY2(most.load() - before < 8 * MiB, "a reply grew far beyond its limit");
    QVERIFY2(after - before < 2 * MiB, "memory of the failed replies stays in use");
    QVERIFY(device->requestCount("GET", "/api/v1/data") >= Polls + 1);
}

QTEST_MAIN(TestFaultTable)
#include "test_fault_table.moc"
