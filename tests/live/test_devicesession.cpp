// One device's session against the simulator: who answers is asked before
// the data it vouches for, every failure comes as its kind, a fed session
// asks only who answers, and a stopped one says nothing more.
#include <QSignalSpy>
#include <QTest>

#include "live/devicesession.h"
#include "simdevice.h"
#include "simserver.h"

using namespace Live;

Q_DECLARE_METATYPE(SimFault)

namespace {

constexpr int IntervalMs = 200;

// The order of what a session told.
struct Log
{
    QStringList events;
    QList<Failure> failures;

    void Follow(DeviceSession &session)
    {
        QObject::connect(&session, &DeviceSession::Identified, &session,
                         [this](const Identity &id) { events << u"id " + id.serial; });
        QObject::connect(&session, &DeviceSession::Answered, &session,
                         [this](const QByteArray &, qint64) { events << QStringLiteral("data"); });
        QObject::connect(&session, &DeviceSession::Failed, &session, [this](const Failure &f, qint64) {
            events << QStringLiteral("failed");
            failures << f;
        });
    }
};

} // namespace

class TestDeviceSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void identityComesBeforeTheData();
    void failuresComeAsTheirKind_data();
    void failuresComeAsTheirKind();
    void anotherMakeOfReplyIsAskedAbout();
    void fedSessionAsksOnlyWhoAnswers();
    void replyShapeFollowsTheMembers_data();
    void replyShapeFollowsTheMembers();
    void stoppedSessionIsSilent();

private:
    // Lets a few of a session's intervals pass: another device read by a
    // session of its own answers `polls` times.
    void LetIntervalsPass(int polls);

    std::unique_ptr<SimServer> m_sim;
    SimDevice *m_device = nullptr;
    SimDevice *m_other = nullptr;
};

void TestDeviceSession::LetIntervalsPass(int polls)
{
    DeviceSession clock(m_other->baseUrl(), {}, IntervalMs);
    int answers = 0;
    connect(&clock, &DeviceSession::Answered, this, [&answers] { ++answers; });
    clock.Start();
    QTRY_VERIFY(answers >= polls);
}

void TestDeviceSession::init()
{
    m_sim = std::make_unique<SimServer>();
    QString error;
    m_device = m_sim->addDevice(QStringLiteral("HWE-P1"), QHostAddress(QStringLiteral("127.0.0.2")), 0,
                                &error);
    QVERIFY2(m_device, qPrintable(error));
    m_device->setSerial(QStringLiteral("3c39e7a1b2c3"));
    m_other = m_sim->addDevice(QStringLiteral("HWE-SKT"), QHostAddress(QStringLiteral("127.0.0.3")), 0,
                               &error);
    QVERIFY2(m_other, qPrintable(error));
    QVERIFY2(m_sim->start(&error), qPrintable(error));
}

void TestDeviceSession::cleanup()
{
    m_sim.reset();
    m_device = nullptr;
    m_other = nullptr;
}

void TestDeviceSession::identityComesBeforeTheData()
{
    DeviceSession session(m_device->baseUrl(), {}, IntervalMs);
    Log log;
    log.Follow(session);
    session.Start();
    QTRY_VERIFY(log.events.count(QStringLiteral("data")) >= 3);
    QCOMPARE(log.events.first(), QStringLiteral("id 3c39e7a1b2c3"));
    QVERIFY(log.failures.isEmpty());
    // Asked once: the same device keeps answering in the same make.
    QCOMPARE(m_device->requestCount("GET", "/api"), 1);
}

void TestDeviceSession::failuresComeAsTheirKind_data()
{
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<int>("status");
    QTest::newRow("refused") << SimFault::Refuse << FailureKind::Connection << 0;
    QTest::newRow("status 500") << SimFault::Http500 << FailureKind::HttpStatus << 500;
    QTest::newRow("not JSON") << SimFault::Garbage << FailureKind::NotData << 0;
    QTest::newRow("no answer") << SimFault::Hang << FailureKind::NoAnswer << 0;
}

void TestDeviceSession::failuresComeAsTheirKind()
{
    QFETCH(SimFault, fault);
    QFETCH(FailureKind, kind);
    QFETCH(int, status);
    DeviceSession session(m_device->baseUrl(), {}, IntervalMs);
    Log log;
    log.Follow(session);
    session.Start();
    QTRY_VERIFY(log.events.count(QStringLiteral("data")) >= 1);
    m_device->setFault(fault);
    QTRY_VERIFY_WITH_TIMEOUT(!log.failures.isEmpty(), 20000);
    QCOMPARE(log.failures.first().kind, kind);
    QCOMPARE(log.failures.first().httpStatus, status);
    QVERIFY(!log.failures.first().text.isEmpty());

    // Back: who answers is asked again before the data counts (a request
    // under way when the fault ends may still fail first).
    m_device->setFault(SimFault::None);
    QTRY_VERIFY_WITH_TIMEOUT(log.events.last() == QStringLiteral("data"), 20000);
    const int failedAt = int(log.events.lastIndexOf(QStringLiteral("failed")));
    QCOMPARE(log.events.at(failedAt + 1), QStringLiteral("id 3c39e7a1b2c3"));
}

void TestDeviceSession::anotherMakeOfReplyIsAskedAbout()
{
    DeviceSession session(m_device->baseUrl(), {}, IntervalMs);
    Log log;
    log.Follow(session);
    session.Start();
    QTRY_VERIFY(log.events.count(QStringLiteral("data")) >= 2);
    const int asked = m_device->requestCount("GET", "/api");
    // The same members in another order may be another device answering.
    m_device->setFault(SimFault::Reorder);
    QTRY_VERIFY(m_device->requestCount("GET", "/api") > asked);
    const int at = int(log.events.size());
    QTRY_VERIFY(log.events.mid(at).count(QStringLiteral("data")) >= 2);
    QVERIFY(log.failures.isEmpty());
}

void TestDeviceSession::replyShapeFollowsTheMembers_data()
{
    // The engine's lines of a reply (key;...;value) against another reply's.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("sameMake");
    const QStringList meter{QStringLiteral("active_power_w;\"active_power_w\";-123.5"),
                            QStringLiteral("meter_model;\"meter_model\";\"ISKRA\"")};
    QTest::newRow("new values") << meter
                                << QStringList{QStringLiteral("active_power_w;\"active_power_w\";+8"),
                                               meter.at(1)}
                                << true;
    QTest::newRow("a member more") << meter << (meter + QStringList{QStringLiteral("gas;x;1")})
                                   << false;
    QTest::newRow("another member")
        << meter
        << QStringList{QStringLiteral("active_power_l1_w;\"active_power_l1_w\";-123.5"),
                       meter.at(1)}
        << false;
    QTest::newRow("another text") << meter
                                  << QStringList{meter.at(0),
                                                 QStringLiteral("meter_model;\"meter_model\";\"KAIFA\"")}
                                  << false;
    QTest::newRow("cut elsewhere") << QStringList{QStringLiteral("ab"), QStringLiteral("c")}
                                   << QStringList{QStringLiteral("a"), QStringLiteral("bc")}
                                   << false;
}

void TestDeviceSession::replyShapeFollowsTheMembers()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, sameMake);
    QCOMPARE(ReplyShape(before) == ReplyShape(after), sameMake);
    QCOMPARE(ReplyShape(before.join(u'\n').toUtf8()) == ReplyShape(after.join(u'\n').toUtf8()),
             sameMake);
    QVERIFY(ReplyShape(before) != 0);
}

void TestDeviceSession::fedSessionAsksOnlyWhoAnswers()
{
    const QByteArray meter = QByteArrayLiteral("{\"active_power_w\":5}");
    const QByteArray other = QByteArrayLiteral("{\"active_power_l1_w\":5}");
    const QString id = QStringLiteral("id 3c39e7a1b2c3");
    DeviceSession session(m_device->baseUrl(), {}, IntervalMs);
    Log log;
    log.Follow(session);
    session.SetFed(true);
    session.Start();
    // Nobody has said who answers yet: the reply does not count, and the
    // session asks.
    QVERIFY(!session.TakeReply(meter));
    QTRY_COMPARE(log.events, QStringList{id});
    QVERIFY(session.TakeReply(meter));
    // A reply of another make raises the doubt again, as does a failed
    // request of the engine; while it lasts no reply counts.
    QVERIFY(!session.TakeReply(other));
    QTRY_COMPARE(log.events.count(id), 2);
    QVERIFY(session.TakeReply(other));
    session.Doubt();
    QVERIFY(!session.TakeReply(other));
    QTRY_COMPARE(log.events.count(id), 3);
    QVERIFY(session.TakeReply(other));
    QCOMPARE(m_device->requestCount("GET", "/api"), 3);
    // Who answered the engine counts without a question of its own.
    session.Doubt();
    QTRY_COMPARE(log.events.count(id), 4);
    session.TakeIdentity({QStringLiteral("3c39e7a1b2c3"), QStringLiteral("HWE-P1"), QString()});
    QVERIFY(session.TakeReply(other));
    QCOMPARE(m_device->requestCount("GET", "/api"), 4);
    QCOMPARE(m_device->requestCount("GET", "/api/v1/data"), 0);
    QVERIFY(!log.events.contains(QStringLiteral("data")));

    // Unfed, it reads for itself, trusting who answered while it was fed.
    session.SetFed(false);
    QTRY_VERIFY(log.events.count(QStringLiteral("data")) >= 2);
    QCOMPARE(m_device->requestCount("GET", "/api"), 4);
    const int requests = m_device->totalRequests();
    session.SetFed(true);
    // Nothing asked while fed (one request may have been under way).
    const int fedAt = m_device->totalRequests();
    QVERIFY(fedAt <= requests + 1);
    LetIntervalsPass(3);
    QCOMPARE(m_device->totalRequests(), fedAt);
}

void TestDeviceSession::stoppedSessionIsSilent()
{
    auto session = std::make_unique<DeviceSession>(m_device->baseUrl(), SecondApi::TAccess{}, IntervalMs);
    Log log;
    log.Follow(*session);
    session->Start();
    QTRY_VERIFY(log.events.count(QStringLiteral("data")) >= 1);
    m_device->setFault(SimFault::Hang); // a request stays under way
    QTRY_VERIFY(m_device->totalRequests() > 2);
    session->Stop();
    const int told = int(log.events.size());
    const int requests = m_device->totalRequests();
    LetIntervalsPass(3);
    QCOMPARE(int(log.events.size()), told);
    QCOMPARE(m_device->totalRequests(), requests);
}

QTEST_MAIN(TestDeviceSession)
#include "test_devicesession.moc"
