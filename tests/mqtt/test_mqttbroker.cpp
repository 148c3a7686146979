// The publisher and the connection test against a real Mosquitto broker on
// loopback: discovery and state, removal, a broker that is away or restarts,
// the waits between attempts, the last will of a killed publisher, and what
// "Test verbinding" finds.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "broker.h"
#include "history/replysample.h"
#include "mqtt/connectiontest.h"
#include "mqtt/publisher.h"
#include "plainsupport.h"

using namespace Mqtt;
using TestSupport::Broker;
using TestSupport::Subscriber;

namespace {

// The topic names further down spell this serial out again as plain text, so a change here must be
// made there too. It holds nothing but a-z and 0-9, so it appears unescaped in every topic.
const QString Serial = QStringLiteral("3c39e7a1b2c3");
// The poll interval the readings come with: long enough that no test but the
// one about silence sees a device go offline.
constexpr int PollMs = 600000;

// Sets only the switch, address and user; the rest keeps its defaults, and the topic constants
// below count on the default prefixes. The password is not part of this and goes to configure() or
// start() separately.
Settings SettingsFor(quint16 port, const QString &user = QString::fromLatin1(Broker::User))
{
    Settings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.user = user;
    return s;
}

DeviceInfo Meter()
{
    return {Serial, QStringLiteral("HWE-P1"), QStringLiteral("P1 Meter"), QStringLiteral("5.18"),
            QStringLiteral("Meterkast"), QString()};
}

// Builds a reading from the recorded P1 reply, stamped with the present time. A test that must
// recognise its own reading passes a power such as 105.0, which replaces the recorded one; the
// default leaves the recorded power in place.
History::Sample P1Sample(double power = History::Missing)
{
    const QJsonObject reply =
        QJsonDocument::fromJson(TestSupport::Fixture(QStringLiteral("HWE-P1"), QStringLiteral("data.json")))
            .object();
    const auto lookup = [&reply](const QString &key) {
        const QJsonValue v = reply.value(key);
        // Seventeen significant digits bring a double back unchanged, so the exact comparisons of
        // power hold. A key the reply lacks gives an empty string.
        return v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toString();
    };
    History::Sample s = History::SampleFromReply(lookup, Serial, QStringLiteral("HWE-P1"),
                                                 QDateTime::currentMSecsSinceEpoch());
    if (History::Has(power))
        s.v[History::Power] = power;
    return s;
}

double PowerIn(const QByteArray &state)
{
    // A missing power, an empty payload and broken JSON all give -1, which no test here publishes,
    // so a QTRY on a power keeps waiting until the real state has come.
    return QJsonDocument::fromJson(state).object().value(QStringLiteral("power_w")).toDouble(-1);
}

// These names follow from the default prefixes in Settings together with Serial.
const QString StateTopicName = QStringLiteral("wattwacht/3c39e7a1b2c3/state");
const QString AvailabilityName = QStringLiteral("wattwacht/3c39e7a1b2c3/availability");
const QString PowerConfig =
    QStringLiteral("homeassistant/sensor/wattwacht_3c39e7a1b2c3/power_w/config");
const QString GasConfig = QStringLiteral("homeassistant/sensor/wattwacht_3c39e7a1b2c3/gas_m3/config");

} // namespace

// QtTest runs the private slots in the order they are declared and takes the rows of
// connectionTest from connectionTest_data. A test that needs a broker starts its own, so nothing
// retained in one test reaches the next; only the rows of connectionTest share one.
class TestMqttBroker : public QObject
{
    Q_OBJECT
private slots:
    void publishesDiscoveryStateAndAvailability();
    void removingDeviceClearsItsEntries();
    void latestOnlyWhileBrokerAway();
    void republishesAfterBrokerRestart();
    void waitsGrowBetweenAttempts();
    void lastWillWhenKilled();
    void silentDeviceGoesOfflineAndBack();
    void resendsWhenHomeAssistantComesBack();
    void passwordOnlyInFileIsNotUsed();
    void connectionTest_data();
    void connectionTest();
    void cleanupTestCase() { m_tlsBroker.reset(); }

private:
    // Made by the first row that runs and dropped in cleanupTestCase, which QtTest calls after the
    // last test.
    std::unique_ptr<Broker> m_tlsBroker; // shared by the rows of the connection test
};

void TestMqttBroker::publishesDiscoveryStateAndAvailability()
{
    Broker broker;
    QVERIFY(broker.Start());
    Publisher publisher;
    QSignalSpy status(&publisher, &Publisher::statusChanged);
    publisher.configure(SettingsFor(broker.Port()), QString::fromLatin1(Broker::Password));
    publisher.publish(Meter(), P1Sample(), PollMs);
    QTRY_VERIFY(publisher.status().contains(QStringLiteral("Verbonden met 127.0.0.1:")));

    // A subscriber that comes later gets everything retained.
    Subscriber late(broker.Port(), QStringLiteral("+/#"));
    QVERIFY(late.WaitConnected());
    QTRY_VERIFY(late.Has(StateTopicName) && late.Has(PowerConfig) && late.Has(GasConfig));
    QTRY_COMPARE(late.Last(AvailabilityName), QByteArray("online"));
    // A broker sets the retained flag only on messages it sends from its store because of a new
    // subscription; what it passes on live arrives without it. The flag thus proves that these
    // were stored before this subscriber came.
    for (const auto &m : late.messages)
        if (!m.topic.startsWith(QStringLiteral("probe/")))
            QVERIFY2(m.retained, qPrintable(m.topic));
    const QJsonObject config = QJsonDocument::fromJson(late.Last(PowerConfig)).object();
    QCOMPARE(config.value(QStringLiteral("state_topic")).toString(), StateTopicName);
    QCOMPARE(config.value(QStringLiteral("device")).toObject().value(QStringLiteral("sw_version")),
             QJsonValue(QStringLiteral("5.18")));
    QCOMPARE(PowerIn(late.Last(StateTopicName)), P1Sample().v[History::Power]);
    // Only the quantities the meter reports have a sensor.
    QVERIFY(!late.Has(QStringLiteral(
        "homeassistant/sensor/wattwacht_3c39e7a1b2c3/state_of_charge_pct/config")));

    // The next reading: a new state, the unchanged configs are not sent again.
    const int configs = late.On(PowerConfig).size();
    publisher.publish(Meter(), P1Sample(1234), PollMs);
    QTRY_COMPARE(PowerIn(late.Last(StateTopicName)), 1234.0);
    QCOMPARE(late.On(PowerConfig).size(), configs);

    // A clean stop says "offline" and the broker sends no will on top.
    publisher.configure(Settings{}, QString());
    QTRY_COMPARE(late.Last(AvailabilityName), QByteArray("offline"));
    QCOMPARE(publisher.status(), QStringLiteral("MQTT: uit"));
}

void TestMqttBroker::removingDeviceClearsItsEntries()
{
    Broker broker;
    QVERIFY(broker.Start());
    // Subscribed before anything is published, so it sees the config and its later removal as two
    // separate messages.
    Subscriber watch(broker.Port());
    QVERIFY(watch.WaitConnected());
    Publisher publisher;
    publisher.configure(SettingsFor(broker.Port()), QString::fromLatin1(Broker::Password));
    publisher.publish(Meter(), P1Sample(), PollMs);
    QTRY_VERIFY(watch.Has(StateTopicName));
    publisher.removeDevice(Serial);
    // An empty retained message makes the broker forget the stored one, and subscribers already
    // present still get it. Hence two messages on the topic: first the config, then the empty one.
    QTRY_VERIFY(watch.On(PowerConfig).size() == 2 && watch.On(PowerConfig).last().payload.isEmpty());
    QTRY_VERIFY(watch.Last(StateTopicName).isEmpty() && watch.Last(AvailabilityName).isEmpty());
    // With its only device gone the publisher holds no connection any more.
    QTRY_COMPARE(publisher.connectionCount(), 0);

    // Nothing of the device is left on the broker.
    Subscriber late(broker.Port(), QStringLiteral("+/#"));
    QVERIFY(late.WaitConnected());
    // There is no event to wait for when nothing should come, so a fixed pause gives leftover
    // retained messages time to arrive.
    QTest::qWait(300);
    for (const auto &m : late.messages)
        QVERIFY2(!m.topic.contains(Serial), qPrintable(m.topic));

    // A device removed that this run never published is removed all the same.
    publisher.removeDevice(QStringLiteral("aabbccddeeff"));
    QTRY_VERIFY(watch.Has(QStringLiteral(
        "homeassistant/sensor/wattwacht_aabbccddeeff/energy_import_kwh/config")));
}

void TestMqttBroker::latestOnlyWhileBrokerAway()
{
    // Nothing listens on this port until the broker is started on it below, so the first attempts
    // are refused.
    const quint16 port = TestSupport::FreePort();
    Publisher publisher;
    publisher.configure(SettingsFor(port), QString::fromLatin1(Broker::Password));
    for (double power : {101.0, 102.0, 103.0})
        publisher.publish(Meter(), P1Sample(power), PollMs);
    // Waiting for this text makes sure that an attempt has failed and the pause before the next
    // has begun; the readings 104 and 105 then fall within that pause.
    QTRY_VERIFY(publisher.status().contains(QStringLiteral("Nieuwe poging over")));
    QVERIFY(publisher.status().contains(QStringLiteral("geweigerd")));
    for (double power : {104.0, 105.0})
        publisher.publish(Meter(), P1Sample(power), PollMs);

    Broker broker(port);
    QVERIFY(broker.Start());
    Subscriber watch(port);
    QVERIFY(watch.WaitConnected());
    // The pause between attempts may have grown by now, so this gets more than the five seconds
    // QTRY_VERIFY allows by default.
    QTRY_VERIFY_WITH_TIMEOUT(watch.Has(StateTopicName), 20000);
    // Without this pause the count could be 1 simply because the rest of a backlog was still under
    // way.
    QTest::qWait(1000);
    // One state message, the latest; no backlog of the ones in between.
    const auto states = watch.On(StateTopicName);
    QCOMPARE(states.size(), 1);
    QCOMPARE(PowerIn(states.first().payload), 105.0);
    QCOMPARE(watch.On(PowerConfig).size(), 1);
}

void TestMqttBroker::republishesAfterBrokerRestart()
{
    // Held by pointer so that a new broker can take its place on the same port halfway through the
    // test.
    auto broker = std::make_unique<Broker>();
    const quint16 port = broker->Port();
    QVERIFY(broker->Start());
    Publisher publisher;
    publisher.configure(SettingsFor(port), QString::fromLatin1(Broker::Password));
    publisher.publish(Meter(), P1Sample(777), PollMs);
    QTRY_VERIFY(publisher.status().contains(QStringLiteral("Verbonden")));

    // The broker goes away and comes back without its store.
    broker->Stop();
    // Seeing the loss first means that the "Verbonden" awaited below cannot be left over from the
    // old connection.
    QTRY_VERIFY(publisher.status().contains(QStringLiteral("verbroken")));
    broker = std::make_unique<Broker>(port);
    QVERIFY(broker->Start());
    QTRY_VERIFY_WITH_TIMEOUT(publisher.status().contains(QStringLiteral("Verbonden")), 20000);

    // The test publishes nothing after the restart and the new broker starts empty, so the 777 W,
    // the config and "online" can only come from what the publisher kept and sent again by itself.
    Subscriber late(port, QStringLiteral("+/#"));
    QVERIFY(late.WaitConnected());
    QTRY_COMPARE(PowerIn(late.Last(StateTopicName)), 777.0);
    QTRY_COMPARE(late.Last(AvailabilityName), QByteArray("online"));
    QVERIFY(late.Has(PowerConfig));
}

// A broker address that takes the connection and drops it at once: the
// attempts come further and further apart.
void TestMqttBroker::waitsGrowBetweenAttempts()
{
    QTcpServer dropper;
    QVERIFY(dropper.listen(QHostAddress::LocalHost, 0));
    QList<qint64> attempts;
    QElapsedTimer clock;
    clock.start();
    connect(&dropper, &QTcpServer::newConnection, this, [&] {
        // One newConnection signal may stand for several waiting connections, so all are taken.
        // Each is cut off before any MQTT answer, and deleteLater() leaves the deletion to the
        // event loop.
        while (QTcpSocket *s = dropper.nextPendingConnection()) {
            attempts << clock.elapsed();
            s->abort();
            s->deleteLater();
        }
    });
    Publisher publisher;
    publisher.configure(SettingsFor(dropper.serverPort()), QString::fromLatin1(Broker::Password));
    publisher.publish(Meter(), P1Sample(), PollMs);
    // Four attempts give three gaps. With waits of 1, 2 and 4 seconds they take about 7 seconds,
    // well within the 15.
    QTRY_VERIFY_WITH_TIMEOUT(attempts.size() >= 4, 15000);
    const qint64 first = attempts[1] - attempts[0];
    const qint64 second = attempts[2] - attempts[1];
    const qint64 third = attempts[3] - attempts[2];
    // The limits sit below exact doubling to leave room for timers that are early or late. Gaps of
    // 1000, 2000 and 4000 ms pass, as 2000 is over 1600 and 4000 over 3200; three equal gaps of
    // 1000 fail.
    QVERIFY2(first >= 900 && second >= 1.6 * first && third >= 1.6 * second,
             qPrintable(QStringLiteral("%1 %2 %3").arg(first).arg(second).arg(third)));
    // A connection that was accepted and then dropped is reported as broken, not as "geweigerd",
    // the text for a port where nothing listens.
    QVERIFY(publisher.status().contains(QStringLiteral("verbroken")));
}

void TestMqttBroker::lastWillWhenKilled()
{
    Broker broker;
    QVERIFY(broker.Start());
    Subscriber watch(broker.Port());
    QVERIFY(watch.WaitConnected());
    // The publisher runs in a process of its own here, because one inside the test could not
    // vanish without its destructor running.
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(WW_MQTTPUB),
               {QStringLiteral("--port"), QString::number(broker.Port()), QStringLiteral("--user"),
                QString::fromLatin1(Broker::User), QStringLiteral("--serial"), Serial,
                TestSupport::FixtureDir() + QStringLiteral("/HWE-P1/data.json")});
    QVERIFY(tool.waitForStarted());
    // The password goes in as one line on standard input and not among the arguments, which other
    // processes can list. Closing the channel marks the end of the input.
    tool.write(QByteArray(Broker::Password) + '\n');
    tool.closeWriteChannel();
    // The will travels with the connect request, so once "online" is seen the broker holds it.
    // This also makes the later "offline" a real change.
    QTRY_COMPARE(watch.Last(AvailabilityName), QByteArray("online"));
    QTRY_VERIFY(watch.Has(StateTopicName));
    // The process gets no chance to say goodbye. The broker sees the connection end without an
    // MQTT disconnect, and that makes it publish the will.
    tool.kill();
    QVERIFY(tool.waitForFinished());
    QTRY_COMPARE(watch.Last(AvailabilityName), QByteArray("offline"));
    QVERIFY(watch.On(AvailabilityName).last().retained == false); // handed on live
    Subscriber late(broker.Port(), AvailabilityName);
    QVERIFY(late.WaitConnected());
    QTRY_COMPARE(late.Last(AvailabilityName), QByteArray("offline"));
    // The same will read from the store: it was registered as retained, so a subscriber that comes
    // after the kill also learns that the device is offline.
    QVERIFY(late.On(AvailabilityName).last().retained);
}

// A device whose readings stop is "offline" after a few poll intervals, while
// the program goes on; its next reading makes it "online" again.
void TestMqttBroker::silentDeviceGoesOfflineAndBack()
{
    Broker broker;
    QVERIFY(broker.Start());
    Subscriber watch(broker.Port(), AvailabilityName);
    QVERIFY(watch.WaitConnected());
    Publisher publisher;
    publisher.configure(SettingsFor(broker.Port()), QString::fromLatin1(Broker::Password));
    // Short enough to see the silence noticed within the test; the ten seconds allowed below are
    // fifty of these intervals.
    constexpr int FastPollMs = 200;
    publisher.publish(Meter(), P1Sample(), FastPollMs);
    QTRY_COMPARE(watch.Last(AvailabilityName), QByteArray("online"));
    // Nothing is published in the meantime, so the "offline" has to come from the publisher's own
    // timing, while its connection stays up.
    QTRY_COMPARE_WITH_TIMEOUT(watch.Last(AvailabilityName), QByteArray("offline"), 10000);
    publisher.publish(Meter(), P1Sample(), FastPollMs);
    QTRY_COMPARE(watch.Last(AvailabilityName), QByteArray("online"));
    // The retained availability is what a later subscriber sees.
    Subscriber late(broker.Port(), AvailabilityName);
    QVERIFY(late.WaitConnected());
    QTRY_COMPARE(late.Last(AvailabilityName), QByteArray("online"));
}

// Home Assistant that comes back "online" on its status topic (under the
// discovery prefix of the settings) gets every config again.
void TestMqttBroker::resendsWhenHomeAssistantComesBack()
{
    Broker broker;
    QVERIFY(broker.Start());
    Settings s = SettingsFor(broker.Port());
    s.discoveryPrefix = QStringLiteral("ha");
    // Not to be confused with the constant PowerConfig, which differs by one capital and lies
    // under the default prefix.
    const QString powerConfig = QStringLiteral("ha/sensor/wattwacht_3c39e7a1b2c3/power_w/config");
    // Covers the configs but not ha/status, so the status messages the test sends itself stay out
    // of what is recorded.
    Subscriber watch(broker.Port(), QStringLiteral("ha/sensor/#"));
    QVERIFY(watch.WaitConnected());
    Publisher publisher;
    publisher.configure(s, QString::fromLatin1(Broker::Password));
    publisher.publish(Meter(), P1Sample(), PollMs);
    QTRY_COMPARE(watch.On(powerConfig).size(), 1);
    QVERIFY(!watch.Has(PowerConfig)); // nothing under the default prefix

    // Another status than "online", or "online" elsewhere, changes nothing.
    QVERIFY(TestSupport::Publish(broker.Port(), QStringLiteral("ha/status"), "offline"));
    QVERIFY(TestSupport::Publish(broker.Port(), QStringLiteral("homeassistant/status"), "online"));
    // Gives a config sent by mistake time to arrive; the count must still be 1 afterwards.
    QTest::qWait(500);
    QCOMPARE(watch.On(powerConfig).size(), 1);

    QVERIFY(TestSupport::Publish(broker.Port(), QStringLiteral("ha/status"), "online"));
    QTRY_COMPARE(watch.On(powerConfig).size(), 2);
    // The device and its settings did not change, so the repeated config has to be the same byte
    // for byte.
    QVERIFY(watch.On(powerConfig).last().payload == watch.On(powerConfig).first().payload);
}

// A password written in the integrations file is not used: rather than
// connecting without one, the publisher says why it does not connect.
void TestMqttBroker::passwordOnlyInFileIsNotUsed()
{
    Broker broker;
    QVERIFY(broker.Start());
    Settings s = SettingsFor(broker.Port());
    // Marks that the file holds a password. The empty string passed to configure() below means
    // that the keyring gave none, and the two together keep the publisher inactive.
    s.passwordInFile = true;
    Publisher publisher;
    publisher.configure(s, QString());
    QVERIFY(!publisher.isActive());
    QVERIFY2(publisher.status().contains(QStringLiteral("niet gebruikt")),
             qPrintable(publisher.status()));
    QVERIFY(publisher.status().contains(QStringLiteral("sleutelbos")));
    // With the password from the keyring it connects, the file's line aside.
    publisher.configure(s, QString::fromLatin1(Broker::Password));
    QVERIFY(publisher.isActive());
    publisher.publish(Meter(), P1Sample(), PollMs);
    QTRY_VERIFY(publisher.status().contains(QStringLiteral("Verbonden met 127.0.0.1:")));
}

void TestMqttBroker::connectionTest_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("listener"); // 0 plain, 1 TLS, 2 nothing listens
    QTest::addColumn<int>("ca");       // 0 none, 1 the broker's, 2 another
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("text");
    const QString user = QString::fromLatin1(Broker::User);
    const QString good = QString::fromLatin1(Broker::Password);
    // OutcomeText() gets only the outcome, host and port, so all rows with the same outcome share
    // one sentence. "Geen toegang" and "verkeerde gebruikersnaam of wachtwoord" are two pieces of
    // the sentence for NotAuthorised.
    QTest::newRow("ok") << user << good << 0 << 0 << Outcome::Ok << "Verbonden met";
    QTest::newRow("wrong password") << user << "fout" << 0 << 0 << Outcome::NotAuthorised
                                    << "verkeerde gebruikersnaam of wachtwoord";
    QTest::newRow("unknown user") << "iemand" << good << 0 << 0 << Outcome::NotAuthorised
                                  << "verkeerde gebruikersnaam of wachtwoord";
    QTest::newRow("no user") << "" << "" << 0 << 0 << Outcome::NotAuthorised << "Geen toegang";
    QTest::newRow("nothing listens") << user << good << 2 << 0 << Outcome::Refused << "geweigerd";
    QTest::newRow("tls ok") << user << good << 1 << 1 << Outcome::Ok << "Verbonden met";
    QTest::newRow("tls other ca") << user << good << 1 << 2 << Outcome::TlsFailure << "TLS";
    // The CA is the right one here, so only the port is wrong: a TLS handshake with a listener
    // that speaks plain MQTT must end as a TLS failure.
    QTest::newRow("tls to plain port") << user << good << 0 << 1 << Outcome::TlsFailure << "TLS";
}

// Runs one attempt per row and checks the outcome signalled as well as the sentence made from it.
void TestMqttBroker::connectionTest()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, listener);
    QFETCH(int, ca);
    QFETCH(Outcome, outcome);
    QFETCH(QString, text);
    if (!m_tlsBroker) {
        // The broker listens on a plain and a TLS port at once, so one instance serves all rows.
        m_tlsBroker = std::make_unique<Broker>(0, true);
        QVERIFY(m_tlsBroker->Start());
    }
    const Broker &broker = *m_tlsBroker;
    QVERIFY(broker.TlsPort() != 0);

    Settings s = SettingsFor(listener == 1 ? broker.TlsPort()
                             : listener == 2 ? TestSupport::FreePort()
                                             : broker.Port(),
                             user);
    s.tls = ca != 0;
    // Rows without TLS get the other CA's file too, which has no effect since tls is off for them.
    s.caFile = ca == 1 ? broker.CaFile() : broker.OtherCaFile();
    ConnectionTest test;
    // The spy must exist before start(), or a signal could be missed.
    QSignalSpy finished(&test, &ConnectionTest::finished);
    test.start(s, password);
    QVERIFY(test.isRunning());
    // Five seconds longer than the connection test itself waits for an answer, so its own timeout
    // is reported before this wait gives up. The wait counts only signals sent from here on; the
    // check of isRunning() above makes sure the test had not finished yet.
    QVERIFY(finished.wait(ConnectionTest::AnswerWaitMs + 5000));
    QCOMPARE(finished.first().first().value<Outcome>(), outcome);
    QVERIFY(!test.isRunning());
    QVERIFY2(OutcomeText(outcome, s.host, s.port).contains(text),
             qPrintable(OutcomeText(outcome, s.host, s.port)));
}

QTEST_GUILESS_MAIN(TestMqttBroker)
#include "test_mqttbroker.moc"
