// The household's publisher in-process, beside a real Mosquitto broker and
// an endpoint: the household exists only with a P1 meter (its configs and
// state removed when the meter leaves), a device that leaves the list loses
// its binary sensor, the state follows the figures, Home Assistant's restart
// brings the configs again, and settings that cannot be used publish nothing.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "broker.h"
#include "household/householdmqtt.h"
#include "household/monitor.h"
#include "household/publisher.h"
#include "metrics/endpoint.h"

using namespace Qt::StringLiterals;
using namespace TestSupport;

namespace {

const QString P1 = u"3c39e7a1b2c3"_s;
const QString Solar = u"5c2faf0e1f20"_s;
const QString Socket = u"3c39e7d4e5f6"_s;
constexpr int IntervalMs = 200;
const qint64 Start = 1765000000000; // a moment in December 2025

Live::Reading ReadingOf(const QString &serial, const QString &type, double watts, qint64 ms)
{
    Live::Reading r;
    r.sample.device = serial;
    r.sample.type = type;
    r.sample.utcMs = ms;
    r.sample.v[History::Power] = watts;
    return r;
}

Mqtt::DeviceInfo Info(const QString &serial, const QString &type)
{
    return Mqtt::DeviceInfoOf(serial, type, type + u" meter"_s);
}

QString ReachableTopic(const QString &serial)
{
    return u"homeassistant/binary_sensor/wattwacht_"_s + serial + u"/reachable/config"_s;
}

const QString StateTopic = u"wattwacht/household/state"_s;
const QString ConsumptionConfig = u"homeassistant/sensor/wattwacht_household/consumption_w/config"_s;

// A monitor and its publisher on a clock the test moves.
struct Home
{
    qint64 now = Start;
    Household::HouseholdSettings settings;
    Household::Monitor monitor;
    Household::Publisher publisher;

    Home()
        : settings(WithSolar())
        , monitor(settings)
        , publisher(monitor, nullptr, [this] { return now; })
    {
        publisher.SetInterval(IntervalMs);
    }
    static Household::HouseholdSettings WithSolar()
    {
        Household::HouseholdSettings s;
        s.devices.insert(Solar, {u"Zonnepanelen"_s, Household::Role::Production, {}, {}});
        return s;
    }
    void List(const std::vector<std::pair<QString, QString>> &devices)
    {
        monitor.SetDevices(devices, now);
        std::vector<Mqtt::DeviceInfo> infos;
        for (const auto &[serial, type] : devices)
            infos.push_back(Info(serial, type));
        publisher.SetDevices(infos);
    }
};

Mqtt::Settings BrokerSettings(quint16 port)
{
    Mqtt::Settings s;
    s.enabled = true;
    s.host = u"127.0.0.1"_s;
    s.port = port;
    s.user = QString::fromLatin1(Broker::User);
    return s;
}

QJsonObject Json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// The retained message of the topic was taken away (an empty one came last).
bool Cleared(const Subscriber &sub, const QString &topic)
{
    const QList<Received> on = sub.On(topic);
    return !on.isEmpty() && on.constLast().payload.isEmpty();
}

} // namespace

Q_DECLARE_METATYPE(Mqtt::Settings)

class TestHouseholdPublisher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void onlyWithGridMeter();
    void departedDeviceRemoved_stateFollows_homeAssistantRestart();
    void unusableSettings_data();
    void unusableSettings();

private:
    std::unique_ptr<Broker> m_broker;
};

// A broker of its own for every case: nothing retained from another.
void TestHouseholdPublisher::init()
{
    m_broker = std::make_unique<Broker>();
    QVERIFY(m_broker->Start());
}

void TestHouseholdPublisher::cleanup()
{
    m_broker.reset();
}

// Without a P1 meter there is no household: no block at /metrics, no
// household at the broker; with one, both; when it leaves, its configs and
// state are taken from the broker and the block from the page.
void TestHouseholdPublisher::onlyWithGridMeter()
{
    Subscriber sub(m_broker->Port());
    QVERIFY(sub.WaitConnected());
    Metrics::Endpoint endpoint;
    Home h;
    h.publisher.SetEndpoint(&endpoint);
    h.List({{Solar, u"HWE-KWH1"_s}});
    h.publisher.ConfigureBroker(BrokerSettings(m_broker->Port()), QString::fromLatin1(Broker::Password));
    QVERIFY(h.publisher.IsPublishing());
    h.monitor.Put(ReadingOf(Solar, u"HWE-KWH1"_s, -1500, h.now), h.now);
    // The binary sensors follow the household's configs on one connection:
    // once they are here, the household's would have been.
    QTRY_VERIFY(sub.Has(ReachableTopic(Solar)));
    QVERIFY(!endpoint.Page().contains("wattwacht_household_"));
    QVERIFY(!sub.Has(ConsumptionConfig));
    QVERIFY(!sub.Has(StateTopic));

    h.List({{P1, u"HWE-P1"_s}, {Solar, u"HWE-KWH1"_s}});
    h.now += 1000;
    h.monitor.Put(ReadingOf(P1, u"HWE-P1"_s, 250, h.now), h.now);
    h.monitor.Put(ReadingOf(Solar, u"HWE-KWH1"_s, -1500, h.now), h.now);
    QTRY_COMPARE(Json(sub.Last(StateTopic)).value(u"consumption_w"_s).toDouble(), 1750.0);
    QVERIFY(sub.Has(ConsumptionConfig));
    QVERIFY(endpoint.Page().contains("wattwacht_household_power_watts{flow=\"consumption\"} 1750\n"));

    h.List({{Solar, u"HWE-KWH1"_s}});
    QTRY_VERIFY(Cleared(sub, StateTopic));
    QTRY_VERIFY(Cleared(sub, ConsumptionConfig));
    QVERIFY(!endpoint.Page().contains("wattwacht_household_"));
    QVERIFY(!sub.Last(ReachableTopic(Solar)).isEmpty());
}

void TestHouseholdPublisher::departedDeviceRemoved_stateFollows_homeAssistantRestart()
{
    Subscriber sub(m_broker->Port());
    QVERIFY(sub.WaitConnected());
    Home h;
    h.List({{P1, u"HWE-P1"_s}, {Socket, u"HWE-SKT"_s}});
    h.publisher.ConfigureBroker(BrokerSettings(m_broker->Port()), QString::fromLatin1(Broker::Password));
    QTRY_VERIFY(sub.Has(ReachableTopic(Socket)));
    QVERIFY(sub.Has(ConsumptionConfig));

    // No production meter: the grid is known, the consumption is not. Before
    // this first reading there was no state to tell.
    h.monitor.Put(ReadingOf(P1, u"HWE-P1"_s, -300, h.now), h.now);
    QTRY_VERIFY(sub.Has(StateTopic));
    const QJsonObject state = Json(sub.On(StateTopic).constFirst().payload);
    QCOMPARE(state.value(u"grid_export_w"_s).toDouble(), 300.0);
    QCOMPARE(state.value(u"grid_import_w"_s).toDouble(-1), 0.0);
    QVERIFY(!state.contains(u"consumption_w"_s));
    QVERIFY(!state.contains(u"production_w"_s));
    // A new figure is told.
    h.now += 1000;
    h.monitor.Put(ReadingOf(P1, u"HWE-P1"_s, 420, h.now), h.now);
    QTRY_COMPARE(Json(sub.Last(StateTopic)).value(u"grid_import_w"_s).toDouble(), 420.0);

    // The socket leaves the list: its binary sensor goes, the P1 meter's stays.
    const qsizetype p1Configs = sub.On(ReachableTopic(P1)).size();
    h.List({{P1, u"HWE-P1"_s}});
    QTRY_VERIFY(Cleared(sub, ReachableTopic(Socket)));
    QVERIFY(!sub.Last(ReachableTopic(P1)).isEmpty());
    QCOMPARE(sub.On(ReachableTopic(P1)).size(), p1Configs); // unchanged, not sent again

    // Home Assistant restarts: the configs come again.
    const qsizetype configs = sub.On(ConsumptionConfig).size();
    QVERIFY(Publish(m_broker->Port(), u"homeassistant/status"_s, "online"));
    QTRY_VERIFY(sub.On(ConsumptionConfig).size() > configs);
    QTRY_VERIFY(sub.On(ReachableTopic(P1)).size() > p1Configs);
}

void TestHouseholdPublisher::unusableSettings_data()
{
    QTest::addColumn<Mqtt::Settings>("settings");
    QTest::addColumn<QString>("password");
    Mqtt::Settings off = BrokerSettings(1883);
    off.enabled = false;
    QTest::newRow("off") << off << QString::fromLatin1(Broker::Password);
    Mqtt::Settings noHost = BrokerSettings(1883);
    noHost.host = u"  "_s;
    QTest::newRow("no host") << noHost << QString::fromLatin1(Broker::Password);
    Mqtt::Settings inFile = BrokerSettings(1883);
    inFile.passwordInFile = true;
    QTest::newRow("password only in the file") << inFile << QString();
}

void TestHouseholdPublisher::unusableSettings()
{
    QFETCH(Mqtt::Settings, settings);
    QFETCH(QString, password);
    Home h;
    h.List({{P1, u"HWE-P1"_s}});
    h.publisher.ConfigureBroker(BrokerSettings(m_broker->Port()), QString::fromLatin1(Broker::Password));
    QVERIFY(h.publisher.IsPublishing());
    h.publisher.ConfigureBroker(settings, password);
    QVERIFY(!h.publisher.IsPublishing());
}

QTEST_GUILESS_MAIN(TestHouseholdPublisher)
#include "test_householdpublisher.moc"
