// The request worker: one GET on its own thread, the reply in the mailbox,
// one hand-over step on the UI thread, the busy state, and cancelling.
#include "engine/mailbox.h"
#include "engine/requests.h"
#include "engine/worker.h"
#include "hostprocess.h"
#include "testserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The main window's side as far as a worker sees it. Records every hand-over
// step; with autoDispatch it also handles the result 10 ms later and sets the
// busy state to 0, as the real dispatcher does.
class FakeUi : public QObject
{
public:
    // A snapshot of the mailbox, the busy state and the worker count, taken inside the hand-over
    // step. Later changes to the shared objects do not affect it, so a test can check it
    // afterwards.
    struct Step
    {
        qint32 code = 0;
        int tag = 0;
        QStringList lines;
        quint32 busyDuring = 0;
        int liveDuring = 0;
        quint32 busyAfter = 0; // at the first event after the step: the
                               // earliest moment a dispatcher could run
    };

    FakeUi()
    {
        // Single shot, so one hand-over leads to at most one reset of the busy state. Stopping the
        // timer drops a result that has not been handled yet.
        resultTimer.setSingleShot(true);
        resultTimer.setInterval(10);
        connect(&resultTimer, &QTimer::timeout, this, [this] {
            ++dispatched;
            busy.SetValue(0);
        });
    }

    // Gives a worker its connections to this object. The lambdas capture this, so the FakeUi must
    // outlive every worker that was given its links.
    TEngineLinks Links()
    {
        TEngineLinks l;
        l.mailbox = &mailbox;
        l.busy = &busy;
        l.ui = this;
        l.scheduleResult = [this](qint32 code) {
            // The values follow the order of the fields in Step. The final 0 is busyAfter, which
            // is not known yet and is filled in by the queued call below.
            steps.append({code, mailbox.Tag(), mailbox.Lines(), busy.Value(), TTheNet::LiveWorkers(), 0});
            // The queued call keeps an index and not a reference, because a later append can move
            // the elements of the list.
            const qsizetype index = steps.size() - 1;
            // Queued, so it runs only after the step has returned and this thread handles events
            // again. Called directly, it would read the same value as busyDuring.
            QMetaObject::invokeMethod(
                this, [this, index] { steps[index].busyAfter = busy.Value(); }, Qt::QueuedConnection);
            // Runs after the step has been recorded, so the record shows the state before a test
            // interferes.
            if (duringStep)
                duringStep();
            if (autoDispatch)
                resultTimer.start();
        };
        // Stands in for the JSON flattening: a message is one line; the tag
        // stays as it is.
        l.parseResponse = [this](const QString &text) { mailbox.SetText(text); };
        return l;
    }

    TThreadStringList mailbox;
    TThreadInteger busy;
    QList<Step> steps;
    QTimer resultTimer;
    int dispatched = 0;
    // While this is false nothing sets the busy state back to 0, so a test can still see the value
    // the worker left.
    bool autoDispatch = false;
    std::function<void()> duringStep;
};

// Waits for a condition without letting the UI thread handle any event, so
// that a worker's hand-over stays pending.
template<typename Pred>
bool WaitWithoutEvents(Pred pred, int ms)
{
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that becomes true during the last sleep
    // still counts.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Linux shows each thread of the process as a directory here. Where that path does not exist the
// list is empty and the result is 0, which makes a comparison of two counts hold trivially.
int ThreadCount()
{
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// Runs real TTheNet workers against a local TestServer, with a FakeUi in the place of the main
// window. The test thread plays the UI thread: a worker's step can run only when this thread
// handles events or waits in Cancel. One server serves all tests, so request counts are compared
// with a count taken beforehand.
class TestWorker : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void helperBits_data();
    void helperBits();
    void handOver_data();
    void handOver();
    void shortUrlSendsNothing_data();
    void shortUrlSendsNothing();
    void cancelDuringHangingGet();
    void cancelWhileBlockedInHandOver();
    void cancelFromInsideTheStepDoesNotWaitForItself();
    void soakNeverTwoWorkers();

private:
    TestServer m_server;
};

// Qt Test calls this after every test function and every data row. QTRY_COMPARE keeps handling
// events while it polls, which a worker needs to finish its hand-over and be deleted.
void TestWorker::cleanup()
{
    // Whatever a test did, no worker may outlive it.
    QTRY_COMPARE(TTheNet::ExistingWorkers(), 0);
    // The two counts differ: a cancelled worker is no longer live, but its object can exist a
    // little longer.
    QCOMPARE(TTheNet::LiveWorkers(), 0);
}

void TestWorker::helperBits_data()
{
    QTest::addColumn<quint32>("misc");
    QTest::addColumn<quint32>("bits");
    QTest::newRow("group 1") << 1u << (1u << RequestFlag::GroupShift);
    QTest::newRow("group 2") << 2u << (2u << RequestFlag::GroupShift);
    // The largest group fills GroupMask completely.
    QTest::newRow("group 255") << 255u << (RequestFlag::GroupMask << RequestFlag::GroupShift);
    QTest::newRow("none") << 0u << 0u;
    QTest::newRow("start-up connect") << RequestFlag::StartUp << RequestFlag::StartUp;
    QTest::newRow("connect after relocation") << RequestFlag::Relocated << RequestFlag::Relocated;
    QTest::newRow("diagnostic dump") << RequestFlag::Diagnostic << RequestFlag::Diagnostic;
    // With a group and a flag together only the group comes out; the flag does not survive the
    // shift.
    QTest::newRow("low and high bits: shifted within 32 bits") << (RequestFlag::StartUp | 1u) << (1u << RequestFlag::GroupShift);
}

void TestWorker::helperBits()
{
    QFETCH(quint32, misc);
    QFETCH(quint32, bits);
    QCOMPARE(HelperBits(misc), bits);
    // The low bits must stay free, because for a failed request the call type is put in the code
    // next to these bits.
    QCOMPARE(HelperBits(misc) & RequestFlag::SmallMiscMask, 0u);
}

void TestWorker::handOver_data()
{
    QTest::addColumn<QByteArray>("reply"); // empty: no route, the URL is used as given
    // TestServer::End as an int; handOver() casts it back.
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("url");
    QTest::addColumn<quint32>("callType");
    QTest::addColumn<quint32>("misc");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint32>("code");

    const int close = int(TestServer::End::Close);
    const int raw = ResultCode::RawReply;
    // Nothing listens on this port, so the connection is refused. The scheme in capitals must be
    // accepted as well, or the result would be an invalid URL.
    const QString refused = QStringLiteral("HTTP://127.0.0.1:%1/api").arg(TestServer::ClosedPort());

    // For a 200 the tag carries the call type (RawReply + type), and the code holds only the
    // helper bits, here none.
    QTest::newRow("200: flags only") << TestServer::Reply(200, "OK", "{\"total\":1.5}") << close << QString() << quint32(CallType::Data)
                                     << 0u << raw + CallType::Data << QStringList{u"{\"total\":1.5}"_s} << 0;
    // Group 3 comes back as 3 << 16 = 196608.
    QTest::newRow("200: group lands in bits 16+") << TestServer::Reply(200, "OK", "{}") << close << QString() << quint32(CallType::CurrentReadings)
                                                  << 3u << raw + CallType::CurrentReadings << QStringList{u"{}"_s} << qint32(3u << RequestFlag::GroupShift);
    // An empty reply is still a success: the step takes place, with the success tag and a list
    // without lines.
    QTest::newRow("200: empty body still handed over") << TestServer::Reply(200, "OK", "") << close << QString()
                                                       << quint32(CallType::BasicInfo) << RequestFlag::StartUp << raw + CallType::BasicInfo << QStringList() << qint32(RequestFlag::StartUp);
    // The blank line inside the telegram is kept, and the CR LF after the last line does not add a
    // fifth.
    QTest::newRow("200: lines of a telegram")
        << TestServer::Reply(200, "OK", "/ISK5\\2M550T\r\n\r\n1-0:1.8.1(001.234*kWh)\r\n!AB12\r\n") << close
        << QString() << quint32(CallType::Telegram) << 0u << raw + CallType::Telegram
        << QStringList{u"/ISK5\\2M550T"_s, QString(), u"1-0:1.8.1(001.234*kWh)"_s, u"!AB12"_s} << 0;
    QTest::newRow("200: UTF-8 decoded") << TestServer::Reply(200, "OK", "{\"unit\":\"\xC2\xBA\"}") << close
                                        << QString() << quint32(CallType::Data) << 0u << raw + CallType::Data << QStringList{u"{\"unit\":\"º\"}"_s} << 0;
    // On a failure the tag tells only the kind of failure, so the call type moves to the code. The
    // body of the reply is dropped and the status is the single line.
    QTest::newRow("404: status as text") << TestServer::Reply(404, "Not Found", "{\"error\":\"x\"}") << close
                                         << QString() << quint32(CallType::Data) << 0u << ResultCode::HttpFailure << QStringList{u"404"_s} << CallType::Data;
    // The flag and the call type share one code, joined by OR.
    QTest::newRow("503 with diagnostic flag") << TestServer::Reply(503, "Unavailable", "") << close << QString()
                                              << quint32(CallType::System) << RequestFlag::Diagnostic << ResultCode::HttpFailure << QStringList{u"503"_s} << qint32(RequestFlag::Diagnostic | CallType::System);
    QTest::newRow("refused") << QByteArray() << close << refused << quint32(CallType::Data) << 0u << ResultCode::NoAnswer
                             << QStringList{u"Verbinding geweigerd"_s} << CallType::Data;
    // The server resets the connection without an answer, which gives NoAnswer with a text instead
    // of a status.
    QTest::newRow("reset, connect after relocation")
        << QByteArray() << int(TestServer::End::Reset) << QString() << quint32(CallType::BasicInfo) << RequestFlag::Relocated << ResultCode::NoAnswer
        << QStringList{u"Verbinding verbroken: geen antwoord ontvangen"_s} << qint32(RequestFlag::Relocated | CallType::BasicInfo);
    // The status line said 200, but a body that is cut short makes the request fail, and the two
    // bytes received are not handed over.
    QTest::newRow("cut-off body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}") << close
                                  << QString() << quint32(CallType::Telegram) << 0u << ResultCode::NoAnswer
                                  << QStringList{u"Antwoord onvolledig: 2 van 10 bytes ontvangen"_s} << CallType::Telegram;
    // One byte more than 1048576 is announced and no body is sent; the header is enough to refuse
    // the reply.
    QTest::newRow("over 1 MiB") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n") << close
                                << QString() << quint32(CallType::Telegram) << 0u << ResultCode::NoAnswer
                                << QStringList{u"Antwoord te groot (meer dan 1 MiB)"_s} << CallType::Telegram;
    // The shortest URL that is tried: it fails as invalid and that failure is handed over. With 3
    // characters there is no step at all, see shortUrlSendsNothing().
    QTest::newRow("4 characters are tried") << QByteArray() << close << u"abcd"_s << quint32(CallType::AddDevice) << 0u << ResultCode::NoAnswer
                                            << QStringList{u"Ongeldige URL: abcd"_s} << CallType::AddDevice;
}

void TestWorker::handOver()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, end);
    QFETCH(QString, url);
    QFETCH(quint32, callType);
    QFETCH(quint32, misc);
    QFETCH(int, tag);
    QFETCH(QStringList, lines);
    QFETCH(qint32, code);

    if (end == int(TestServer::End::Reset) && TestSupport::UnderWine())
        QSKIP("Wine does not always tell a worker waiting for its reply that the connection was reset");
    // Each row gets its own path on the shared server, made from its name. The names hold spaces
    // and colons, hence the percent-encoding.
    if (url.isEmpty()) {
        const QByteArray path = "/w/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
        m_server.SetRoute(path, reply, TestServer::End(end));
        url = m_server.Url(QString::fromLatin1(path));
    }

    FakeUi ui;
    // Leftovers of an earlier request. Each row expects other lines and another tag, so a worker
    // that fails to overwrite them is noticed.
    ui.mailbox.SetText(u"stale"_s);
    const int staleTag = 7; // no result code at all: whatever an earlier request left
    ui.mailbox.SetTag(staleTag);
    // There is no separate start call: creating the worker sets it going. It deletes itself later,
    // and the QPointer then becomes null.
    QPointer<TTheNet> w = new TTheNet(url, callType, misc, ui.Links());
    // The hand-over needs this thread; until then the worker counts as alive.
    QCOMPARE(ui.busy.Value(), 3u);
    QCOMPARE(w->hlpB(), HelperBits(misc));

    QTRY_COMPARE(ui.steps.size(), 1);
    // A copy taken at this moment. Its busyAfter may still be 0, so the checks below read that
    // field from the list again.
    const FakeUi::Step step = ui.steps.constFirst();
    QCOMPARE(step.tag, tag);
    QCOMPARE(step.lines, lines);
    QCOMPARE(step.code, code);
    QCOMPARE(step.busyDuring, 3u);
    QCOMPARE(step.liveDuring, 1);
    QTRY_VERIFY(ui.steps.constFirst().busyAfter != 0);
    // The worker goes from 3 to 2 when it ends: the alive bit 1 is cleared, and 2 stays until a
    // dispatcher has handled the result. autoDispatch is off here, so nothing sets it to 0.
    QCOMPARE(ui.steps.constFirst().busyAfter, 2u);
    QCOMPARE(ui.busy.Value(), 2u);

    // The worker releases itself, and hands over nothing more.
    QTRY_VERIFY(w.isNull());
    QCOMPARE(ui.steps.size(), 1);
    QCOMPARE(ui.busy.Value(), 2u);
}

void TestWorker::shortUrlSendsNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << QString();
    QTest::newRow("3 characters") << u"abc"_s;
    QTest::newRow("3 characters of a scheme") << u"HTT"_s;
}

void TestWorker::shortUrlSendsNothing()
{
    QFETCH(QString, url);
    FakeUi ui;
    ui.mailbox.SetText(u"keep;1"_s);
    // Text and tag of an earlier result. Without a step they must both still be there at the end.
    ui.mailbox.SetTag(ResultCode::RawReply + CallType::Data);
    const int before = m_server.RequestCount();

    QPointer<TTheNet> w = new TTheNet(url, CallType::Data, 0, ui.Links());
    // The busy state goes through the same end as after a request, although nothing is handed
    // over.
    QTRY_COMPARE(ui.busy.Value(), 2u);
    QTRY_VERIFY(w.isNull());
    QVERIFY(ui.steps.isEmpty());
    QCOMPARE(ui.mailbox.Lines(), QStringList{u"keep;1"_s});
    QCOMPARE(ui.mailbox.Tag(), ResultCode::RawReply + CallType::Data);
    QCOMPARE(m_server.RequestCount(), before);
}

void TestWorker::cancelDuringHangingGet()
{
    m_server.SetRoute("/hang", QByteArray(), TestServer::End::Hang);
    FakeUi ui;
    const int before = m_server.RequestCount();
    QPointer<TTheNet> w = new TTheNet(m_server.Url(u"/hang"_s), CallType::Data, 0, ui.Links());
    // Waits until the server has the request, so that Cancel meets a worker waiting for its reply
    // and not one that has yet to connect.
    QTRY_COMPARE(m_server.RequestCount(), before + 1);
    QVERIFY(w && !w->isFinished());

    QElapsedTimer clock;
    clock.start();
    w->Cancel();
    const qint64 took = clock.elapsed();
    QVERIFY2(took < 500, qPrintable(u"Cancel took %1 ms"_s.arg(took)));
    // No events are handled between Cancel and these checks, so the worker must already have ended
    // when Cancel returns.
    QCOMPARE(ui.busy.Value(), 2u);
    QCOMPARE(TTheNet::LiveWorkers(), 0);

    // The failure may still be handed over while Cancel waits, never later.
    const qsizetype seen = ui.steps.size();
    QVERIFY(seen <= 1);
    if (seen == 1) {
        QCOMPARE(ui.steps.constFirst().tag, ResultCode::NoAnswer);
        QCOMPARE(ui.steps.constFirst().lines, QStringList{u"Verbinding afgebroken"_s});
    }
    // The object goes only when this thread handles events again. A late step would run in that
    // same time and show up in the count below.
    QTRY_VERIFY(w.isNull());
    QCOMPARE(ui.steps.size(), seen);
}

void TestWorker::cancelWhileBlockedInHandOver()
{
    m_server.SetRoute("/fast", TestServer::Reply(200, "OK", "{\"a\":1}"));
    FakeUi ui;
    QPointer<TTheNet> w = new TTheNet(m_server.Url(u"/fast"_s), CallType::Data, 0, ui.Links());
    // The worker has its reply and waits for this thread to run its step.
    QVERIFY(WaitWithoutEvents([&] { return w->HandingOver(); }, 5000));
    // The step needs this thread, and WaitWithoutEvents handled no events, so it cannot have run
    // yet.
    QVERIFY(ui.steps.isEmpty());

    QElapsedTimer clock;
    clock.start();
    // The worker waits for this thread while this thread waits for the worker. Cancel must let the
    // pending step run during its wait, or neither could go on.
    w->Cancel();
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    // The step ran inside Cancel's wait.
    QCOMPARE(ui.steps.size(), 1);
    // The reply was already complete, so it is delivered as a normal result and not as a broken
    // connection.
    QCOMPARE(ui.steps.constFirst().tag, ResultCode::RawReply + CallType::Data);
    QCOMPARE(ui.busy.Value(), 2u);
    QTRY_VERIFY(w.isNull());
    QCOMPARE(ui.steps.size(), 1);
}

void TestWorker::cancelFromInsideTheStepDoesNotWaitForItself()
{
    m_server.SetRoute("/fast", TestServer::Reply(200, "OK", "{}"));
    FakeUi ui;
    QPointer<TTheNet> w;
    // Takes w by reference, because the worker is created further down. The step runs only once
    // this thread handles events, and by then w has been set.
    ui.duringStep = [&] {
        if (w)
            w->Cancel();
    };
    // Besides hiding the warning, this makes the test fail when the warning does not come. During
    // its step the worker waits for this thread, so a Cancel that waited for the worker here would
    // never return.
    QTest::ignoreMessage(QtWarningMsg, "TTheNet::Cancel called from the worker's own hand-over step");
    w = new TTheNet(m_server.Url(u"/fast"_s), CallType::SocketState, 0, ui.Links());
    QTRY_VERIFY(w.isNull());
    QCOMPARE(ui.steps.size(), 1);
    QCOMPARE(ui.busy.Value(), 2u);
}

void TestWorker::soakNeverTwoWorkers()
{
    // A bound, not a speed: every request here ends on its own at once, but
    // a Windows build under Wine on a busy machine can take seconds for one.
    constexpr int WorkerEndsWithinMs = 30000;
    m_server.SetRoute("/s/ok", TestServer::Reply(200, "OK", "{\"active_power_w\":12.5}"));
    m_server.SetRoute("/s/404", TestServer::Reply(404, "Not Found", "{}"));
    m_server.SetRoute("/s/cut", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"a\"");
    m_server.SetRoute("/s/reset", QByteArray(), TestServer::End::Reset);
    m_server.SetRoute("/s/hang", QByteArray(), TestServer::End::Hang);
    // 2 MiB without a length: the limit is passed only while the data comes in, unlike the row in
    // handOver_data() that announces its size.
    m_server.SetRoute("/s/big", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(2 * 1024 * 1024, 'x'));
    const QStringList urls{m_server.Url(u"/s/ok"_s),
                           m_server.Url(u"/s/404"_s),
                           m_server.Url(u"/s/cut"_s),
                           m_server.Url(u"/s/reset"_s),
                           m_server.Url(u"/s/hang"_s),
                           m_server.Url(u"/s/big"_s),
                           QStringLiteral("HTTP://127.0.0.1:%1/api").arg(TestServer::ClosedPort()),
                           u"ab"_s};
    // Positions in urls, to be kept in step with the order of that list.
    const int reset = 3;
    const int hang = 4;
    const int shortUrl = 7;

    // The seed is printed so that a failing series of requests can be repeated with it. The timing
    // of the threads still differs from run to run.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("soak seed %u", seed);
    QRandomGenerator rng(seed);

    FakeUi ui;
    ui.autoDispatch = true;
    const int threadsBefore = ThreadCount();
    QPointer<TTheNet> current;
    int cancelled = 0;

    for (int i = 0; i < 200; ++i) {
        // What the coordinator does before every new worker: cancel the one
        // still running, drop a result not yet handled, go idle.
        if (current && !current->isFinished())
            current->Cancel();
        current = nullptr;
        // Stopped before the state is reset: a timer of the previous round that fired later would
        // set the busy state to 0 in the middle of the new request.
        ui.resultTimer.stop();
        ui.busy.SetValue(0);
        QCOMPARE(TTheNet::LiveWorkers(), 0);

        int kind = int(rng.bounded(urls.size()));
        // Wine does not always tell a worker waiting for its reply that the
        // connection was reset (Windows does): there it waits for ever.
        if (kind == reset && TestSupport::UnderWine())
            kind = 0;
        // A hanging request never ends by itself and must be cancelled. Of the others about one in
        // four is.
        const bool cancelAtOnce = kind == hang || rng.bounded(4) == 0;
        // Runs from 1 to 200 in these 200 rounds, never 0 and never the same twice, so a step left
        // over from an earlier round is recognised by its group.
        const quint32 group = quint32(i % 255) + 1; // travels back in bits 16 to 23
        const qsizetype stepsBefore = ui.steps.size();
        // This bit must be gone when the worker has ended: after a cancel the state has to be 2
        // and not 6.
        ui.busy.OrBit(4);
        current = new TTheNet(urls.at(kind), CallType::Data, group, ui.Links());

        if (cancelAtOnce) {
            // Comes right after the creation, so it can catch the worker at any point, even before
            // it has sent its request.
            current->Cancel();
            ++cancelled;
            QCOMPARE(ui.busy.Value(), 2u);
        } else if (kind == shortUrl) {
            // A URL this short gives no step, so no dispatcher sets the state to 0 and the wait
            // looks at the worker instead. The worker may delete itself during the wait, hence the
            // test for null.
            QVERIFY2(QTest::qWaitFor([&] { return !current || current->isFinished(); }, WorkerEndsWithinMs),
                     qPrintable(u"request %1 to %2 did not end"_s.arg(i).arg(urls.at(kind))));
        } else {
            // Only the result timer brings the state to 0 here, so this waits for the worker's
            // step and for the dispatcher that follows it.
            QVERIFY2(QTest::qWaitFor([&] { return ui.busy.Value() == 0; }, WorkerEndsWithinMs),
                     qPrintable(u"request %1 to %2 left the state at %3"_s.arg(i).arg(urls.at(kind)).arg(
                         ui.busy.Value())));
        }
        // Every step came from this worker, none from an earlier one, and
        // ran while it was the only one alive.
        for (qsizetype s = stepsBefore; s < ui.steps.size(); ++s) {
            // The shift goes before the &: the code is moved down 16 bits and then cut to its 8
            // group bits.
            QCOMPARE(quint32(ui.steps.at(s).code) >> 16 & 0xFFu, group);
            QCOMPARE(ui.steps.at(s).liveDuring, 1);
        }
        // A short URL gives no step and a cancelled request may give none, but two steps from one
        // worker are always wrong.
        QVERIFY(ui.steps.size() - stepsBefore <= 1);
        // Without a cancel the dispatcher's reset to 0 came after the 2.
        if (!cancelAtOnce && ui.steps.size() > stepsBefore)
            QCOMPARE(ui.steps.constLast().busyAfter, 2u);
    }
    if (current && !current->isFinished())
        current->Cancel();
    // Makes sure the random choices did include a cancel; without one the run would leave out half
    // of what it is for.
    QVERIFY(cancelled > 0);

    QTRY_COMPARE(TTheNet::ExistingWorkers(), 0);
    QCOMPARE(TTheNet::LiveWorkers(), 0);
    // Polled, because a thread can take a moment to disappear after its worker object has gone. A
    // count that stays higher means that threads were left behind.
    QTRY_VERIFY(ThreadCount() <= threadsBefore);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "test_worker.moc"
