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
        : window({{callType == CallType::SocketState ? QStringLiteral("HWE-SKT") : QStringLiteral("HWE-P1"),
                   QStringLiteral("127.0.0.2"), callType == CallType::SocketState ? 2u : 63u}},
                 0, 90000)
    {
        if (callType == CallType::AddDevice) {
            QString error;
            if (!extra.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(kNewDevice), 0, &error)
                || !extra.start(&error))
                qFatal("simulator: %s", qPrintable(error));
        }
    }

    SimDevice *Target(int callType)
    {
        return callType == CallType::AddDevice ? extra.devices().first() : window.Device(0);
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
    row(F::None, CallType::BasicInfo, Reply, {}, Off, true);
    row(F::Refuse, CallType::BasicInfo, Failure, {kRefused}, Slow, false);
    row(F::Hang, CallType::BasicInfo, Failure, {kNoAnswer}, Slow, false);
    row(F::Slow, CallType::BasicInfo, Reply, {}, Off, true);
    row(F::Http500, CallType::BasicInfo, Status, {}, Slow, false);
    row(F::Http503, CallType::BasicInfo, Status, {}, Slow, false);
    row(F::Garbage, CallType::BasicInfo, Reply, {}, Off, false);
    row(F::Cutoff, CallType::BasicInfo, Failure, {kCutOff}, Slow, false);
    row(F::Empty, CallType::BasicInfo, Reply, {}, Off, false);
    row(F::Reorder, CallType::BasicInfo, Reply, {}, Off, false);
    row(F::Huge, CallType::BasicInfo, Failure, {kTooLarge}, Slow, false);

    // 2: the data poll (Timer1Timer). A reply (and its telegram) re-arms the
    // poll timer at the user's interval; failures slow it down to 20 s.
    row(F::None, CallType::Data, Reply, {}, Running, true);
    row(F::Refuse, CallType::Data, Failure, {kRefused}, Slow, true);
    row(F::Hang, CallType::Data, Failure, {kNoAnswer}, Slow, true);
    row(F::Slow, CallType::Data, Reply, {}, Running, true);
    row(F::Http500, CallType::Data, Status, {}, Slow, false);
    row(F::Http503, CallType::Data, Status, {}, Slow, false);
    row(F::Garbage, CallType::Data, Reply, {}, Running, false);
    row(F::Cutoff, CallType::Data, Failure, {kCutOff}, Slow, true);
    row(F::Empty, CallType::Data, Reply, {}, Running, false);
    row(F::Reorder, CallType::Data, Reply, {}, Running, true);
    row(F::Huge, CallType::Data, Failure, {kTooLarge}, Slow, true);

    // 3: the P1 telegram, as the data display asks for it.
    row(F::None, CallType::Telegram, Reply, {}, Running, true);
    row(F::Refuse, CallType::Telegram, Failure, {kRefused}, Slow, false);
    row(F::Hang, CallType::Telegram, Failure, {kNoAnswer}, Slow, false);
    row(F::Slow, CallType::Telegram, Reply, {}, Running, true);
    row(F::Http500, CallType::Telegram, Status, {}, Slow, false);
    row(F::Http503, CallType::Telegram, Status, {}, Slow, false);
    row(F::Garbage, CallType::Telegram, Reply, {}, Running, false);
    row(F::Cutoff, CallType::Telegram, Failure, {kCutOff}, Slow, false);
    row(F::Empty, CallType::Telegram, Reply, {}, Running, false);
    row(F::Reorder, CallType::Telegram, Reply, {}, Running, true); // a text reply is not reordered
    row(F::Huge, CallType::Telegram, Failure, {kTooLarge}, Slow, false);

    // 4: the socket's state, polled on the "Switch Status" page.
    row(F::None, CallType::SocketState, Reply, {}, Running, true);
    row(F::Refuse, CallType::SocketState, Failure, {kRefused}, Slow, false);
    row(F::Hang, CallType::SocketState, Failure, {kNoAnswer}, Slow, false);
    row(F::Slow, CallType::SocketState, Reply, {}, Running, true);
    row(F::Http500, CallType::SocketState, Status, {}, Slow, false);
    row(F::Http503, CallType::SocketState, Status, {}, Slow, false);
    row(F::Garbage, CallType::SocketState, Reply, {}, Running, false);
    row(F::Cutoff, CallType::SocketState, Failure, {kCutOff}, Slow, false);
    row(F::Empty, CallType::SocketState, Reply, {}, Running, false);
    row(F::Reorder, CallType::SocketState, Reply, {}, Running, true);
    row(F::Huge, CallType::SocketState, Failure, {kTooLarge}, Slow, false);

    // 5: the system reply, as the diagnostic dump asks for it on the settings
    // page: written into the memo; nothing re-arms polling there.
    row(F::None, CallType::System, Reply, {}, Off, true);
    row(F::Refuse, CallType::System, Failure, {kRefused}, Off, false);
    row(F::Hang, CallType::System, Failure, {kNoAnswer}, Off, false);
    row(F::Slow, CallType::System, Reply, {}, Off, true);
    row(F::Http500, CallType::System, Status, {}, Off, false);
    row(F::Http503, CallType::System, Status, {}, Off, false);
    row(F::Garbage, CallType::System, Reply, {}, Off, false);
    row(F::Cutoff, CallType::System, Failure, {kCutOff}, Off, false);
    row(F::Empty, CallType::System, Reply, {}, Off, false);
    row(F::Reorder, CallType::System, Reply, {}, Off, true);
    row(F::Huge, CallType::System, Failure, {kTooLarge}, Off, false);

    // 6: the current readings for the start readings page, after the user
    // said yes to the question. The page is handed back in every case.
    row(F::None, CallType::CurrentReadings, Reply, {kTakeReadings}, Off, true);
    row(F::Refuse, CallType::CurrentReadings, Failure, {kTakeReadings, kRefused}, Off, false);
    row(F::Hang, CallType::CurrentReadings, Failure, {kTakeReadings, kNoAnswer}, Off, false);
    row(F::Slow, CallType::CurrentReadings, Reply, {kTakeReadings}, Off, true);
    row(F::Http500, CallType::CurrentReadings, Status, {kTakeReadings}, Off, false);
    row(F::Http503, CallType::CurrentReadings, Status, {kTakeReadings}, Off, false);
    row(F::Garbage, CallType::CurrentReadings, Reply, {kTakeReadings}, Off, false);
    row(F::Cutoff, CallType::CurrentReadings, Failure, {kTakeReadings, kCutOff}, Off, false);
    row(F::Empty, CallType::CurrentReadings, Reply, {kTakeReadings}, Off, false);
    row(F::Reorder, CallType::CurrentReadings, Reply, {kTakeReadings}, Off, true);
    row(F::Huge, CallType::CurrentReadings, Failure, {kTakeReadings, kTooLarge}, Off, false);

    // 9: adding a device by its address. Only a reply that names a supported
    // product adds it; a failure says the address is no such device.
    row(F::None, CallType::AddDevice, Reply, {kAdded}, Off, true);
    row(F::Refuse, CallType::AddDevice, Failure, {kNotADevice, kRefused}, Off, false);
    row(F::Hang, CallType::AddDevice, Failure, {kNotADevice, kNoAnswer}, Off, false);
    row(F::Slow, CallType::AddDevice, Reply, {kAdded}, Off, true);
    row(F::Http500, CallType::AddDevice, Status, {}, Off, false);
    row(F::Http503, CallType::AddDevice, Status, {}, Off, false);
    row(F::Garbage, CallType::AddDevice, Reply, {kUnsupported}, Off, false);
    row(F::Cutoff, CallType::AddDevice, Failure, {kNotADevice, kCutOff}, Off, false);
    row(F::Empty, CallType::AddDevice, Reply, {kUnsupported}, Off, false);
    row(F::Reorder, CallType::AddDevice, Reply, {kAdded}, Off, true);
    row(F::Huge, CallType::AddDevice, Failure, {kNotADevice, kTooLarge}, Off, false);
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
    const quint32 lastOfStart = callType == CallType::SocketState ? ResultCode::Data : ResultCode::Telegram;
    QTRY_VERIFY_WITH_TIMEOUT(form.LastResult == lastOfStart && probe.Idle(), 5000);
    QCOMPARE(form.PageControl1->currentIndex(), TMainForm::LivePage);

    const int page = callType == CallType::SocketState   ? TMainForm::SocketPage
                     : callType == CallType::CurrentReadings ? TMainForm::StartReadingsPage
                     : callType == CallType::System || callType == CallType::AddDevice
                         ? TMainForm::SettingsPage
                         : TMainForm::LivePage;
    form.PageControl1->setCurrentIndex(page);
    if (page == TMainForm::SocketPage) // its state is asked for at once
        QTRY_VERIFY_WITH_TIMEOUT(form.LastResult == ResultCode::SocketState, 5000);
    QVERIFY(probe.SettleIdle(100, 5000));

    SimDevice *target = bench.Target(callType);
    target->setSlowDelay(300);
    target->setHugeBytes(0); // endless
    if (callType == CallType::SocketState)
        target->setState({true, false, 128});
    target->setFault(SimFault(fault));
    const int devicesBefore = form.DeviceCount();
    form.Memo1->clear();

    const qsizetype seenBefore = probe.Dispatched().size();
    ModalAnswerer boxes(callType == CallType::CurrentReadings ? QList<QMessageBox::StandardButton>{QMessageBox::Yes}
                                      : QList<QMessageBox::StandardButton>{});
    switch (callType) {
    case CallType::BasicInfo:
        form.BasisInfo(0);
        break;
    case CallType::Data:
        form.Timer1Timer();
        break;
    case CallType::Telegram:
        QVERIFY(!form.GetInfo(bench.Url(QStringLiteral("api/v1/telegram")), CallType::Telegram, 0));
        break;
    case CallType::SocketState:
        form.TimerState();
        break;
    case CallType::System:
        QVERIFY(!form.GetInfo(bench.Url(QStringLiteral("api/v1/system")), CallType::System, RequestFlag::Diagnostic));
        break;
    case CallType::CurrentReadings:
        form.SpeedButton1->click();
        break;
    case CallType::AddDevice: {
        const SimDevice *d = bench.extra.devices().first();
        form.PendingAddIp = d->address().toString() + QLatin1Char(':') + QString::number(d->port());
        QVERIFY(!form.GetInfo(QStringLiteral("http://") + form.PendingAddIp + QStringLiteral("/api"), CallType::AddDevice, 0));
        break;
    }
    default:
        QFAIL("no such call type");
    }

    QTRY_VERIFY_WITH_TIMEOUT(probe.Dispatched().size() > seenBefore, 8000);
    QVERIFY(probe.SettleIdle(150, 8000));

    // What the dispatcher received first.
    const TDispatched first = probe.Dispatched().at(seenBefore);
    const int expectedTag = outcome == Reply    ? ResultCode::RawReply + callType
                            : outcome == Status ? ResultCode::HttpFailure
                                                : ResultCode::NoAnswer;
    QCOMPARE(first.mailboxTag, expectedTag);
    QCOMPARE(first.flags & CallType::Mask, outcome == Reply ? 0u : quint32(callType));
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
        QCOMPARE(form.Timer1->Tag, PollState::Stopped);
        break;
    }

    // The handler's own result.
    if (effect) {
        switch (callType) {
        case CallType::BasicInfo:
            QCOMPARE(form.Label1->text(), QStringLiteral("P1 Meter"));
            break;
        case CallType::Data:
            if (outcome == Failure) {
                QVERIFY2(form.Label11->text().endsWith(QStringLiteral(" ⨻")), qPrintable(form.Label11->text()));
            } else {
                QVERIFY2(form.Label2->text().endsWith(QStringLiteral(" Watt")), qPrintable(form.Label2->text()));
                QVERIFY2(form.Label11->text().endsWith(QStringLiteral(" ◊")), qPrintable(form.Label11->text()));
            }
            break;
        case CallType::Telegram:
            QVERIFY2(form.Label25->text().startsWith(QStringLiteral("236")), qPrintable(form.Label25->text()));
            break;
        case CallType::SocketState:
            QVERIFY(form.ToggleSwitch1->IsOn());
            QCOMPARE(form.TrackBar1->value(), 128);
            break;
        case CallType::System:
            QVERIFY2(form.Memo1->toPlainText().contains(QStringLiteral("cloud_enabled")),
                     qPrintable(form.Memo1->toPlainText()));
            break;
        case CallType::CurrentReadings:
            QCOMPARE(form.NumberBox2->value(), 10830.511);
            break;
        case CallType::AddDevice:
            QCOMPARE(form.DeviceCount(), devicesBefore + 1);
            QCOMPARE(form.ActiveDevice()->IP, form.PendingAddIp);
            break;
        default:
            break;
        }
    } else if (callType == CallType::AddDevice) {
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
    Bench bench(CallType::Data);
    TMainForm &form = bench.window.Start();
    form.WaitRoundMs = 10;
    TWindowProbe probe(form);
    SimDevice *device = bench.window.Device(0);
    QTRY_VERIFY_WITH_TIMEOUT(form.LastResult == ResultCode::Telegram && probe.Idle(), 5000);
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
        QCOMPARE(probe.Dispatched().last().mailboxTag, ResultCode::NoAnswer);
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
