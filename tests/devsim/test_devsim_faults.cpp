// Fault modes of a simulated device, switched while it runs: what a client
// on the other end of the connection observes.
#include "jsonmembers.h"
#include "rawhttp.h"
#include "simserver.h"
#include "plainsupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

using TestSupport::Fixture;

// Lets SimFault be used as a test data column and come back through QFETCH.
Q_DECLARE_METATYPE(SimFault)

class TestDevsimFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void replacedReplies_data();
    void replacedReplies();
    void refuseAndRecover();
    void hangNeverAnswers();
    void slowAnswersLate();
    void endlessBody();
    void faultsAndSocketState_data();
    void faultsAndSocketState();
    void randomFaults();

private:
    SimServer m_server;
    SimDevice *m_p1 = nullptr;
    SimDevice *m_skt = nullptr;
};

void TestDevsimFaults::initTestCase()
{
    m_p1 = m_server.addDevice(QStringLiteral("HWE-P1"), QHostAddress(QStringLiteral("127.0.0.60")));
    m_skt = m_server.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(QStringLiteral("127.0.0.61")));
    QVERIFY(m_p1 && m_skt);
    QVERIFY(m_server.start());
}

// Qt Test calls this before each test function and each data row. The two devices live through the
// whole run, so a fault, size, delay, socket state or log entry left by one test would reach the
// next. Probability 0 turns random faults off.
void TestDevsimFaults::init()
{
    for (SimDevice *device : m_server.devices()) {
        device->setFault(SimFault::None);
        device->setRandomFaults(0, 1);
        device->setSlowDelay(SimDevice::DefaultSlowMs);
        device->setHugeBytes(SimDevice::DefaultHugeBytes);
        device->setState(SimSocketState());
        device->clearLog();
    }
}

void TestDevsimFaults::replacedReplies_data()
{
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<int>("status");
    QTest::newRow("http500") << SimFault::Http500 << 500;
    QTest::newRow("http503") << SimFault::Http503 << 503;
    QTest::newRow("garbage") << SimFault::Garbage << 200;
    QTest::newRow("empty") << SimFault::Empty << 200;
    QTest::newRow("cutoff") << SimFault::Cutoff << 200;
    QTest::newRow("reorder") << SimFault::Reorder << 200;
    QTest::newRow("huge") << SimFault::Huge << 200;
}

void TestDevsimFaults::replacedReplies()
{
    QFETCH(SimFault, fault);
    QFETCH(int, status);
    const QByteArray recorded = Fixture(QStringLiteral("HWE-P1"), QStringLiteral("data.json"));
    const qint64 huge = 3 * 1024 * 1024;
    m_p1->setHugeBytes(huge);
    m_p1->setFault(fault);

    const RawReply reply = Get(m_p1, "/api/v1/data");
    QCOMPARE(reply.status, status);
    QVERIFY(reply.closedByServer);
    // The request is logged once, whatever the fault does to its reply.
    QCOMPARE(m_p1->requestCount("GET", "/api/v1/data"), 1);
    const qint64 promised = reply.header("Content-Length").toLongLong();

    switch (fault) {
    case SimFault::Garbage: {
        QJsonParseError error{};
        QJsonDocument::fromJson(reply.body, &error);
        QVERIFY(!reply.body.isEmpty());
        QVERIFY(error.error != QJsonParseError::NoError);
        break;
    }
    case SimFault::Empty:
        QCOMPARE(reply.header("Content-Length"), QByteArray("0"));
        QVERIFY(reply.body.isEmpty());
        break;
    case SimFault::Cutoff:
        // The header still promises the full length, and what arrives is a shorter first part of
        // the recording, so the cut shows when the two sizes are compared.
        QCOMPARE(promised, recorded.size());
        QVERIFY(reply.body.size() < promised);
        QVERIFY(recorded.startsWith(reply.body));
        break;
    case SimFault::Reorder: {
        QVERIFY(reply.body != recorded);
        QCOMPARE(reply.body.size(), recorded.size());
        // QJsonObject compares without regard to member order, so equal objects with unequal bytes
        // of the same length mean that only the order changed. The first and last keys below have
        // traded places.
        QCOMPARE(QJsonDocument::fromJson(reply.body).object(), QJsonDocument::fromJson(recorded).object());
        QList<JsonMember> sent, original;
        QVERIFY(SplitJsonMembers(reply.body, &sent));
        QVERIFY(SplitJsonMembers(recorded, &original));
        QCOMPARE(sent.first().key, original.last().key);
        QCOMPARE(sent.last().key, original.first().key);
        break;
    }
    case SimFault::Huge:
        QCOMPARE(promised, huge);
        QCOMPARE(reply.body.size(), huge);
        break;
    // The two error rows land here; wifi_ssid is looked for as a sign that recorded data slipped
    // into the error body.
    default:
        QVERIFY(!reply.body.contains("wifi_ssid"));
        break;
    }
    // Back to normal at once.
    m_p1->setFault(SimFault::None);
    QCOMPARE(Get(m_p1, "/api/v1/data").body, recorded);
}

void TestDevsimFaults::refuseAndRecover()
{
    const quint16 port = m_p1->port();
    m_p1->setFault(SimFault::Refuse);
    const RawReply refused = Get(m_p1, "/api");
    QVERIFY(!refused.connected);
    QCOMPARE(refused.error, QAbstractSocket::ConnectionRefusedError);
    // A refused connection brings no request, so the log stays empty.
    QCOMPARE(m_p1->totalRequests(), 0);
    QCOMPARE(Get(m_skt, "/api").status, 200); // the other device goes on

    m_p1->setFault(SimFault::None);
    QCOMPARE(m_p1->port(), port);
    QCOMPARE(Get(m_p1, "/api").status, 200);
}

// A hanging device reads the request and keeps the connection open without
// a word; connections made after the fault is lifted are answered.
void TestDevsimFaults::hangNeverAnswers()
{
    m_p1->setFault(SimFault::Hang);
    QTcpSocket client;
    client.connectToHost(m_p1->address(), m_p1->port());
    QVERIFY(client.waitForConnected(5000));
    client.write(HttpRequest("GET", "/api/v1/data"));
    // Waits until the device has logged the request; the silence measured next is then the device
    // not answering, and not a request still on its way.
    QTRY_COMPARE(m_p1->requestCount("GET", "/api/v1/data"), 1);
    QVERIFY(!client.waitForReadyRead(300));
    QCOMPARE(client.state(), QAbstractSocket::ConnectedState);

    m_p1->setFault(SimFault::None);
    QCOMPARE(Get(m_p1, "/api").status, 200);
    // Lifting the fault does not bring the old request an answer: this connection stays silent
    // although the new one above was served.
    QVERIFY(!client.waitForReadyRead(100));
    QCOMPARE(client.bytesAvailable(), 0);
}

// A slow answer holds up neither the device's other connections nor the
// other devices.
void TestDevsimFaults::slowAnswersLate()
{
    const int delay = 600;
    m_p1->setSlowDelay(delay);
    m_p1->setFault(SimFault::Slow);
    QElapsedTimer clock;
    clock.start();
    QTcpSocket slow;
    slow.connectToHost(m_p1->address(), m_p1->port());
    QVERIFY(slow.waitForConnected(5000));
    slow.write(HttpRequest("GET", "/api"));
    // The request is logged when it arrives, not when it is answered, so the other device is asked
    // while the slow answer is still pending.
    QTRY_COMPARE(m_p1->requestCount("GET", "/api"), 1);

    QCOMPARE(Get(m_skt, "/api").status, 200);
    // The clock started before the request was sent, so less than 600 ms here shows that the other
    // answer did not wait, and at least 600 ms below shows that the slow one did.
    QVERIFY2(clock.elapsed() < delay, "another device waited for the slow answer");

    QByteArray raw;
    while (slow.waitForReadyRead(5000))
        raw += slow.readAll();
    raw += slow.readAll();
    QVERIFY(clock.elapsed() >= delay);
    QVERIFY(raw.startsWith("HTTP/1.1 200 OK"));
    QVERIFY(raw.endsWith(Fixture(QStringLiteral("HWE-P1"), QStringLiteral("device.json"))));
}

// With no size the huge body never ends; the client decides when to stop.
void TestDevsimFaults::endlessBody()
{
    m_p1->setHugeBytes(0);
    m_p1->setFault(SimFault::Huge);
    const qint64 enough = 2 * 1024 * 1024 + 1;
    // Exchange stops by itself once raw holds at least 2097153 bytes, head included. The last read
    // may bring more than that, hence >= below, and the connection is still open then, so
    // closedByServer stays false.
    const RawReply reply = Exchange(m_p1->address(), m_p1->port(), {HttpRequest("GET", "/api/v1/data")}, 10000, enough);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.header("Content-Length").isEmpty());
    QVERIFY(!reply.closedByServer);
    QVERIFY(reply.raw.size() >= enough);
    // The device is fine afterwards.
    m_p1->setFault(SimFault::None);
    QCOMPARE(Get(m_p1, "/api").status, 200);
}

// Faults that replace the reply leave the socket as it was; those that only
// bend the reply let the command through.
void TestDevsimFaults::faultsAndSocketState_data()
{
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<bool>("applied");
    QTest::newRow("http500") << SimFault::Http500 << false;
    QTest::newRow("http503") << SimFault::Http503 << false;
    QTest::newRow("garbage") << SimFault::Garbage << false;
    QTest::newRow("empty") << SimFault::Empty << false;
    QTest::newRow("cutoff") << SimFault::Cutoff << true;
    QTest::newRow("reorder") << SimFault::Reorder << true;
    QTest::newRow("slow") << SimFault::Slow << true;
}

void TestDevsimFaults::faultsAndSocketState()
{
    QFETCH(SimFault, fault);
    QFETCH(bool, applied);
    m_skt->setSlowDelay(50);
    m_skt->setFault(fault);
    // The reply is not looked at, since some of these faults spoil it. The log must hold the body
    // in all rows, so a false in the applied column means the command arrived and was not carried
    // out.
    Put(m_skt, "/api/v1/state", "{\"power_on\": true}");
    QCOMPARE(m_skt->lastPutBody("/api/v1/state"), QByteArray("{\"power_on\": true}"));
    QCOMPARE(m_skt->state().powerOn, applied);
}

// The draws repeat for the same seed, and probability 0 and 1 mean never and always.
void TestDevsimFaults::randomFaults()
{
    // Sends n requests one after another and lists their statuses, so each entry shows the outcome
    // for one request.
    auto statuses = [this](int n) {
        QList<int> seen;
        for (int i = 0; i < n; ++i)
            seen << Get(m_p1, "/api").status;
        return seen;
    };
    const QList<SimFault> pool{SimFault::Http500, SimFault::Http503};
    m_p1->setRandomFaults(0.5, 42, pool);
    const QList<int> first = statuses(24);
    // Setting the same seed again restarts the draws, so the 24 statuses come out in the same
    // order. The checks after it need 200, 500 and 503 all to occur among those 24; another seed,
    // probability or pool could change that.
    m_p1->setRandomFaults(0.5, 42, pool);
    QCOMPARE(statuses(24), first);
    QVERIFY(first.contains(200));
    QVERIFY(first.contains(500));
    QVERIFY(first.contains(503));

    m_p1->setRandomFaults(1, 7, {SimFault::Http503});
    QCOMPARE(statuses(5), QList<int>(5, 503));
    m_p1->setFault(SimFault::Http500); // a fixed fault comes first
    QCOMPARE(statuses(3), QList<int>(3, 500));
    m_p1->setFault(SimFault::None);
    // The fixed fault has to be lifted first, as it would hide the random setting; at probability
    // 0 the pool no longer matters.
    m_p1->setRandomFaults(0, 7, {SimFault::Http503});
    QCOMPARE(statuses(5), QList<int>(5, 200));
}

QTEST_GUILESS_MAIN(TestDevsimFaults)
#include "test_devsim_faults.moc"
