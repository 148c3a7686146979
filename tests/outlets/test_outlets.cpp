// The outlets hand a reading to the history, the endpoint and the
// household; none while a recorder elsewhere records the folder; the
// endpoint follows its settings while running, with a failure as a kind.
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "engine/httpclient.h"
#include "history/recorder.h"
#include "metrics/endpoint.h"
#include "metrics/settings.h"
#include "outlets/outlets.h"
#include "store/device.h"

namespace {

// Drives one Live::Outlets object and looks at the result from its receivers: the recorder's count
// of committed samples, the page fetched over HTTP from the endpoint, and the household monitor's
// latest reading. The helpers build the settings, readings and devices that go in, and fetch the
// page or state that comes out. The endpoint really listens, on loopback ports asked for just
// beforehand, and the history file lies in a temporary folder.
quint16 FreePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free one. The probe stops listening when it goes out of
    // scope, which leaves the number for the caller to use.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

Metrics::Settings EndpointAt(const QString &address, quint16 port)
{
    Metrics::Settings s;
    s.enabled = true;
    s.address = address;
    s.port = port;
    return s;
}

QByteArray MetricsPage(quint16 port)
{
    THttpClient client;
    // Where nobody listens the body comes back empty, and endpointFollowsItsSettings uses that to
    // see that a port was given up.
    return client.Get(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port)).body;
}

Live::Reading ReadingOf(const QString &serial, double powerW)
{
    Live::Reading r;
    r.sample.device = serial;
    r.sample.type = QStringLiteral("HWE-SKT");
    // Stamped with the current time, because HouseholdHas also asks for the state as of now.
    r.sample.utcMs = QDateTime::currentMSecsSinceEpoch();
    r.sample.v[History::Power] = powerW;
    r.name = QStringLiteral("Energy Socket");
    return r;
}

TAdevice SocketAt(const QString &serial, const QString &address)
{
    TAdevice d;
    d.PType = QStringLiteral("HWE-SKT");
    d.PName = QStringLiteral("Energy Socket");
    d.IP = address;
    // The serial goes in as the MAC, while a reading carries it as sample.device.
    d.MAC = serial;
    return d;
}

bool HouseholdHas(Live::Outlets &outlets, const QString &serial)
{
    return outlets.HouseholdMonitor()
        .StateOf(serial, QDateTime::currentMSecsSinceEpoch(), 0)
        .latest.has_value();
}

} // namespace

class TestOutlets : public QObject
{
    Q_OBJECT
private slots:
    void everyReceiverGetsTheReading_noneWhileARecorderRuns();
    void endpointFollowsItsSettings_data();
    void endpointFollowsItsSettings();
};

void TestOutlets::everyReceiverGetsTheReading_noneWhileARecorderRuns()
{
    QTemporaryDir dir;
    Live::Outlets outlets;
    outlets.SetHistoryPath(dir.filePath(QStringLiteral("wwhistory.sqlite")));
    const std::vector<TAdevice> sockets{
        SocketAt(QStringLiteral("3c39e7aabb01"), QStringLiteral("127.0.0.2")),
        SocketAt(QStringLiteral("3C39E7AABB02"), QStringLiteral("127.0.0.3"))};
    QVERIFY(outlets.SyncHouseholdDevices(sockets, QDateTime::currentMSecsSinceEpoch()));
    const quint16 port = FreePort();
    QCOMPARE(outlets.ApplyEndpoint(EndpointAt(QStringLiteral("127.0.0.1"), port)).kind,
             Live::EndpointState::Kind::Listening);
    QVERIFY(!outlets.Recorder()); // opened with the first reading

    outlets.Put(ReadingOf(QStringLiteral("3c39e7aabb01"), 120), 1000);
    QVERIFY(outlets.Recorder());
    // Flush comes before the count, so that a sample still waiting to be written is not missed.
    QVERIFY(outlets.Recorder()->Flush());
    QCOMPARE(outlets.Recorder()->CommittedCount(), 1);
    QVERIFY(MetricsPage(port).contains("serial=\"3c39e7aabb01\""));
    QVERIFY(HouseholdHas(outlets, QStringLiteral("3c39e7aabb01")));

    // A recorder without a window takes the folder: nothing goes anywhere here.
    outlets.LeaveRecordingTo(true);
    outlets.Put(ReadingOf(QStringLiteral("3c39e7aabb02"), 80), 1000);
    // Flushed again, so that an unchanged count means the reading was never taken, not that it was
    // still waiting.
    QVERIFY(outlets.Recorder()->Flush());
    QCOMPARE(outlets.Recorder()->CommittedCount(), 1);
    QVERIFY(!MetricsPage(port).contains("serial=\"3c39e7aabb02\""));
    QVERIFY(!HouseholdHas(outlets, QStringLiteral("3c39e7aabb02")));

    // Closed, the history is complete; the next reading opens it again.
    QVERIFY(outlets.CloseHistory());
    QVERIFY(!outlets.Recorder());
    outlets.LeaveRecordingTo(false);
    // The reading that was held back above now gets through, and with it a recorder exists again.
    outlets.Put(ReadingOf(QStringLiteral("3c39e7aabb02"), 80), 1000);
    QVERIFY(outlets.Recorder() && outlets.Recorder()->Flush());
}

void TestOutlets::endpointFollowsItsSettings_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("enabled");
    // The kind is stored as an int, so the test casts the state it receives the same way before
    // comparing.
    QTest::addColumn<int>("kind");
    using Kind = Live::EndpointState::Kind;
    QTest::newRow("moved to another port")
        << QStringLiteral("127.0.0.1") << true << int(Kind::Listening);
    // The port is free in this row too, so the failure comes from the address alone.
    QTest::newRow("an address that is no IP address")
        << QStringLiteral("meterkast") << true << int(Kind::CannotListen);
    QTest::newRow("turned off") << QStringLiteral("127.0.0.1") << false << int(Kind::Off);
}

void TestOutlets::endpointFollowsItsSettings()
{
    QFETCH(QString, address);
    QFETCH(bool, enabled);
    QFETCH(int, kind);
    Live::Outlets outlets;
    const quint16 first = FreePort();
    QCOMPARE(outlets.ApplyEndpoint(EndpointAt(QStringLiteral("127.0.0.1"), first)).kind,
             Live::EndpointState::Kind::Listening);
    // Put before the settings change, so that the page at the new port can show that earlier
    // readings were kept.
    outlets.Put(ReadingOf(QStringLiteral("3c39e7aabb01"), 120), 1000);

    // The first port is still being listened on here, so the system hands out a different one.
    Metrics::Settings next = EndpointAt(address, FreePort());
    next.enabled = enabled;
    const Live::EndpointState state = outlets.ApplyEndpoint(next);
    QCOMPARE(int(state.kind), kind);
    // The first port is given up whatever came of the new settings.
    QVERIFY(MetricsPage(first).isEmpty());
    // The comparison above returns from the test on a mismatch, so the branch taken is the one the
    // row expects.
    switch (state.kind) {
    case Live::EndpointState::Kind::Listening:
        QCOMPARE(state.url, QStringLiteral("http://127.0.0.1:%1/metrics").arg(next.port));
        // The readings so far are served at the new place.
        QVERIFY(MetricsPage(next.port).contains("serial=\"3c39e7aabb01\""));
        break;
    case Live::EndpointState::Kind::CannotListen:
        QVERIFY(!state.error.isEmpty());
        // The endpoint object stays available after a failed start; it just does not listen.
        QVERIFY(!outlets.Endpoint()->IsListening());
        break;
    case Live::EndpointState::Kind::Off:
        QVERIFY(!outlets.Endpoint()->IsListening());
        break;
    }
}

QTEST_GUILESS_MAIN(TestOutlets)
#include "test_outlets.moc"
