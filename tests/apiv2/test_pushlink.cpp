// The live push link against the simulator over TLS: authorisation, the
// values it hands on, a refused token, a certificate that fails, a socket
// that is killed or refused, a 2 MiB frame, frames that are not JSON, and
// the growing wait between tries.
#include "apiv2/pushlink.h"
#include "simserver.h"
#include "testcertificates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using SecondApi::TPushLink;
using TestSupport::TTestCertificates;

namespace {

// The last part equals the serial that add() gives the device. The same string goes into the
// certificates and into open() as the expected name.
const QString kName = u"appliance/p1dongle/5c2fafabcdef"_s;
const QString kToken = u"00112233445566778899AABBCCDDEEFF"_s;

} // namespace

// One simulator with two devices serves all the tests, while each test makes its own link. So only
// the devices carry state from one test to the next, and init() resets that for m_device.
class TestPushLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void liveValues();
    void refusedToken();
    void refusedCertificate();
    void dropped_data();
    void dropped();
    void hugeFrameIsDropped();
    void garbageFramesAreDropped();
    void oneConnectionAtATime();
    void backoff();

private:
    SimDevice *add(const QString &address, const QSslConfiguration &tls);

    TTestCertificates m_certs;
    SimServer m_server;
    SimDevice *m_device = nullptr;
    SimDevice *m_expired = nullptr;
};

// Both devices get the same serial, user and token, so apart from the address only their
// certificate tells them apart. Returns null when the simulator adds no device; initTestCase()
// checks for that.
SimDevice *TestPushLink::add(const QString &address, const QSslConfiguration &tls)
{
    SimDevice *device = m_server.addDevice(u"HWE-P1"_s, QHostAddress(address), 0, nullptr, SimApi::V2);
    if (device) {
        device->setSerial(u"5c2fafabcdef"_s);
        device->setTls(tls);
        device->addUser(u"local/test"_s, kToken);
        // A short interval keeps the tests that wait for several pushes quick.
        device->setPushInterval(50);
    }
    return device;
}

void TestPushLink::initTestCase()
{
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error()));
    // Set before the first link is made, so that certificates signed by the test CA can be
    // accepted.
    qputenv(SecondApi::TestCaVariable, m_certs.caFile().toLocal8Bit());
    m_device = add(u"127.0.0.85"_s, m_certs.serverConfiguration(kName));
    // Same name and signer as the good device. The last argument makes the certificate an expired
    // one, so expiry is the only ground for refusing it.
    m_expired = add(u"127.0.0.86"_s, m_certs.serverConfiguration(kName, TTestCertificates::Signer::TestCa, true));
    // init() uses m_device without a check, so a failed add() has to stop the run here.
    QVERIFY(m_device && m_expired && m_device->secure());
    QVERIFY(m_server.start());
}

// Runs before each test. hugeFrameIsDropped() leaves its fault set, and a session of the last test
// may still be counted, which would upset the exact session counts in liveValues() and
// refusedToken().
void TestPushLink::init()
{
    m_device->setPushFault(SimPushFault::None);
    m_device->killPushSessions();
    QTRY_COMPARE(m_device->pushSessionCount(), 0);
}

// Gives host:port, the form open() is called with here. The port is read from the device because
// add() passes 0 for it.
static QString Where(const SimDevice *device)
{
    return device->address().toString() + u':' + QString::number(device->port());
}

void TestPushLink::liveValues()
{
    TPushLink link;
    QSignalSpy live(&link, &TPushLink::live);
    QSignalSpy measurements(&link, &TPushLink::measurement);
    QSignalSpy systems(&link, &TPushLink::system);
    QSignalSpy groups(&link, &TPushLink::batteries);
    // The spies are attached before open(), so that no early signal is missed.
    link.open(Where(m_device), {kName, kToken});
    QVERIFY(live.wait(5000));
    QCOMPARE(link.state(), TPushLink::State::Live);
    // One measurement could be just the greeting; three show that the pushes keep coming.
    QTRY_VERIFY(measurements.size() >= 3); // at once, then every push interval
    QTRY_VERIFY(!systems.isEmpty());
    // The first first() picks the earliest emission, the second its first argument.
    const QJsonObject first = measurements.first().first().toJsonObject();
    QCOMPARE(first.value("power_w"_L1).toDouble(), -543.0);
    QVERIFY(systems.first().first().toJsonObject().contains("wifi_ssid"_L1));
    // The P1 meter controls batteries: their group comes along.
    QTRY_VERIFY(!groups.isEmpty());
    // The group arrives as raw JSON bytes, unlike the measurement and system signals, so it is
    // parsed here.
    QCOMPARE(QJsonDocument::fromJson(groups.first().first().toByteArray()).object().value("mode"_L1).toString(),
             u"zero"_s);
    QCOMPARE(m_device->authorisedPushSessions(), 1);
    QCOMPARE(link.droppedFrames(), 0);
}

// The token has the right form but belongs to no user. dropped is compared without a wait of its
// own, so it must come no later than unauthorised, and just once.
void TestPushLink::refusedToken()
{
    TPushLink link;
    QSignalSpy unauthorised(&link, &TPushLink::unauthorised);
    QSignalSpy dropped(&link, &TPushLink::dropped);
    link.open(Where(m_device), {kName, u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"_s});
    QVERIFY(unauthorised.wait(5000));
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(link.state(), TPushLink::State::Closed);
    QCOMPARE(m_device->authorisedPushSessions(), 0);
}

void TestPushLink::refusedCertificate()
{
    TPushLink link;
    QSignalSpy dropped(&link, &TPushLink::dropped);
    QSignalSpy live(&link, &TPushLink::live);
    link.open(Where(m_expired), {kName, kToken});
    QVERIFY(dropped.wait(5000));
    // The reason is shown to the user in Dutch; "verlopen" means expired.
    QVERIFY2(dropped.first().first().toString().contains(u"verlopen"_s), qPrintable(dropped.first().first().toString()));
    QVERIFY(live.isEmpty());
    QCOMPARE(m_expired->authorisedPushSessions(), 0);
    // No request at all was counted: the link gave up during the TLS handshake, before its token
    // could be sent.
    QCOMPARE(m_expired->totalRequests(), 0);
}

void TestPushLink::dropped_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("droppedFrames");
    // A broken socket is not a discarded frame, so the counter stays at 0.
    QTest::newRow("killed") << u"kill"_s << u"Live verbinding verbroken."_s << 0;
}

void TestPushLink::dropped()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QFETCH(int, droppedFrames);
    TPushLink link;
    QSignalSpy live(&link, &TPushLink::live);
    QSignalSpy dropped(&link, &TPushLink::dropped);
    link.open(Where(m_device), {kName, kToken});
    QVERIFY(live.wait(5000));
    if (how == u"kill")
        m_device->killPushSessions();
    QVERIFY(dropped.wait(10000));
    QCOMPARE(dropped.first().first().toString(), reason);
    QCOMPARE(link.state(), TPushLink::State::Closed);
    QCOMPARE(link.droppedFrames(), droppedFrames);

    // And it opens again.
    link.open(Where(m_device), {kName, kToken});
    // wait() wants a new emission, so the live signal of the first connection does not satisfy it.
    QVERIFY(live.wait(5000));
}

void TestPushLink::hugeFrameIsDropped()
{
    TPushLink link;
    QSignalSpy live(&link, &TPushLink::live);
    QSignalSpy measurements(&link, &TPushLink::measurement);
    QSignalSpy noted(&link, &TPushLink::noted);
    QSignalSpy dropped(&link, &TPushLink::dropped);
    link.open(Where(m_device), {kName, kToken});
    QVERIFY(live.wait(5000));
    m_device->setPushFault(SimPushFault::Huge); // one 2 MiB frame
    QVERIFY(noted.wait(10000));
    QCOMPARE(noted.first().first().toString(), u"Te groot bericht van het apparaat (meer dan 1 MiB) genegeerd."_s);
    // Clearing after the notice means that only a measurement received after the oversized frame
    // can pass the next check.
    measurements.clear();
    QTRY_VERIFY(!measurements.isEmpty()); // the next ones come as before
    QCOMPARE(link.state(), TPushLink::State::Live);
    QCOMPARE(link.droppedFrames(), 1);
    // The link must skip the frame and keep the connection, not close it and open it again.
    QVERIFY(dropped.isEmpty());
}

void TestPushLink::garbageFramesAreDropped()
{
    TPushLink link;
    QSignalSpy live(&link, &TPushLink::live);
    QSignalSpy measurements(&link, &TPushLink::measurement);
    QSignalSpy noted(&link, &TPushLink::noted);
    link.open(Where(m_device), {kName, kToken});
    QVERIFY(live.wait(5000));
    m_device->setPushFault(SimPushFault::Garbage);
    // Each push: a cut-off object, HTML, data that is no object, a binary frame.
    QTRY_VERIFY(noted.size() >= 8);
    QCOMPARE(link.state(), TPushLink::State::Live);
    QCOMPARE(noted.first().first().toString(), u"Onleesbaar bericht van het apparaat genegeerd."_s);
    measurements.clear();
    m_device->setPushFault(SimPushFault::None);
    QTRY_VERIFY(!measurements.isEmpty());
    // More bad frames may arrive before the fault is lifted, hence at least 8 and not exactly 8.
    QVERIFY(link.droppedFrames() >= 8);
}

// The second open() comes while the first is still connecting, the third while the link is live.
// Each must replace the connection before it instead of adding one.
void TestPushLink::oneConnectionAtATime()
{
    TPushLink link;
    QSignalSpy live(&link, &TPushLink::live);
    link.open(Where(m_device), {kName, kToken});
    link.open(Where(m_device), {kName, kToken});
    QVERIFY(live.wait(5000));
    link.open(Where(m_device), {kName, kToken});
    QVERIFY(live.wait(5000));
    // Polled, because the device may notice the end of a replaced session a little later.
    QTRY_COMPARE(m_device->pushSessionCount(), 1);
    link.close();
    QTRY_COMPARE(m_device->pushSessionCount(), 0);
}

void TestPushLink::backoff()
{
    SecondApi::TBackoff backoff;
    QList<int> waits;
    for (int i = 0; i < 8; ++i)
        waits << backoff.next();
    // Each wait doubles the one before, from 2000 on. After 32000 the double would be 64000, so
    // the cap of 60000 takes over and stays.
    QCOMPARE(waits, (QList<int>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    backoff.reset();
    QCOMPARE(backoff.next(), 2000);
}

// The waits need an event loop but no display, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestPushLink)
#include "test_pushlink.moc"
