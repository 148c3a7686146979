// The MQTT messages without a broker: discovery configs as Home Assistant
// reads them, the state message from recorded replies, topic names, removal,
// the settings file and the waits between attempts.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "history/replysample.h"
#include "mqtt/messages.h"
#include "mqtt/outcome.h"
#include "mqtt/settings.h"
#include "plainsupport.h"

using namespace Mqtt;

namespace {

// The type picks the folder of the recorded reply and also tells SampleFromReply() how to read it.
// The time is fixed, so that statePayload can compare the time text exactly.
History::Sample SampleOf(const QString &type, const QString &file = QStringLiteral("data.json"))
{
    const QJsonObject reply = QJsonDocument::fromJson(TestSupport::Fixture(type, file)).object();
    const auto lookup = [&reply](const QString &key) {
        const QJsonValue v = reply.value(key);
        return v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toString();
    };
    // 2024-03-15 12:00:00.250 UTC
    return History::SampleFromReply(lookup, QStringLiteral("3c39e7a1b2c3"), type, 1710504000250);
}

// Compares the text of the keys, not their pointers. An unknown key ends the whole program through
// qFatal(), which does not return, so a mistyped row cannot pass unnoticed and no return is needed
// after the loop.
const Sensor &SensorNamed(const char *key)
{
    for (const Sensor &s : Sensors())
        if (qstrcmp(s.key, key) == 0)
            return s;
    qFatal("no sensor %s", key);
}

// The last field, the configuration address, is left empty, and discoveryConfig checks that the
// config then has no such key.
DeviceInfo P1Device()
{
    return {QStringLiteral("3c39e7a1b2c3"), QStringLiteral("HWE-P1"), QStringLiteral("P1 Meter"),
            QStringLiteral("5.18"), QStringLiteral("Meterkast"), QString()};
}

} // namespace

class TestMqttMessages : public QObject
{
    Q_OBJECT
private slots:
    void discoveryConfig_data();
    void discoveryConfig();
    void deviceBlockWithoutNameOrFirmware();
    void statePayload();
    void statePayloadOfBattery();
    void topicNames_data();
    void topicNames();
    void removalClearsEverything();
    void settingsFile();
    void cleanPrefix_data();
    void cleanPrefix();
    void backoffGrowsToItsLimit();
    void connackOutcome_data();
    void connackOutcome();
};

// What Home Assistant needs to file each quantity right: the energy dashboard
// takes only energy and gas sensors with total_increasing and its units.
void TestMqttMessages::discoveryConfig_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("deviceClass");
    QTest::addColumn<QString>("stateClass");
    QTest::addColumn<QString>("unit"); // "" : none
    QTest::newRow("power") << "power_w" << "power" << "measurement" << "W";
    QTest::newRow("phase power") << "power_l3_w" << "power" << "measurement" << "W";
    QTest::newRow("voltage") << "voltage_l1_v" << "voltage" << "measurement" << "V";
    QTest::newRow("current") << "current_l2_a" << "current" << "measurement" << "A";
    QTest::newRow("frequency") << "frequency_hz" << "frequency" << "measurement" << "Hz";
    // The power factor is a bare ratio: its unit must be absent from the config, not present as an
    // empty string.
    QTest::newRow("power factor") << "power_factor" << "power_factor" << "measurement" << "";
    QTest::newRow("import") << "energy_import_kwh" << "energy" << "total_increasing" << "kWh";
    QTest::newRow("import t1") << "energy_import_t1_kwh" << "energy" << "total_increasing"
                               << "kWh";
    QTest::newRow("export t2") << "energy_export_t2_kwh" << "energy" << "total_increasing"
                               << "kWh";
    QTest::newRow("gas") << "gas_m3" << "gas" << "total_increasing" << "m³";
    QTest::newRow("battery") << "state_of_charge_pct" << "battery" << "measurement" << "%";
}

// Builds the topic and payload for one sensor and compares them field by field with the row.
void TestMqttMessages::discoveryConfig()
{
    QFETCH(QString, key);
    QFETCH(QString, deviceClass);
    QFETCH(QString, stateClass);
    QFETCH(QString, unit);
    // The temporary byte array lives until the end of this statement, long enough for
    // SensorNamed(), which keeps no pointer to it.
    const Sensor &sensor = SensorNamed(key.toLatin1().constData());
    QCOMPARE(ConfigTopic(QStringLiteral("homeassistant"), QStringLiteral("3c39e7a1b2c3"), sensor),
             QString(QStringLiteral("homeassistant/sensor/wattwacht_3c39e7a1b2c3/") + key + QStringLiteral("/config")));
    QJsonParseError error;
    Settings settings;
    // A prefix of two levels, to show that its slash stays a separator in the state and
    // availability topics.
    settings.prefix = QStringLiteral("huis/energie");
    const QJsonObject c = QJsonDocument::fromJson(ConfigPayload(settings, P1Device(), sensor, 2000),
                                                  &error)
                              .object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(!c.value(QStringLiteral("name")).toString().isEmpty());
    QCOMPARE(c.value(QStringLiteral("unique_id")).toString(), QString(QStringLiteral("wattwacht_3c39e7a1b2c3_") + key));
    QCOMPARE(c.value(QStringLiteral("state_topic")).toString(),
             QStringLiteral("huis/energie/3c39e7a1b2c3/state"));
    QCOMPARE(c.value(QStringLiteral("availability_topic")).toString(),
             QStringLiteral("huis/energie/3c39e7a1b2c3/availability"));
    // The state message leaves out what the reply lacks, so the template must cope with a missing
    // key; Home Assistant takes 'None' as an unknown value. arg() fills in both places of %1, so
    // power_w stands in the condition as well as in the value.
    QCOMPARE(c.value(QStringLiteral("value_template")).toString(),
             QStringLiteral("{{ value_json.%1 if value_json.%1 is defined else 'None' }}").arg(key));
    // In seconds, while the interval passed above is in milliseconds: at one reading per 2000 ms,
    // thirty in a row have to fail before Home Assistant drops the value.
    QCOMPARE(c.value(QStringLiteral("expire_after")).toInt(), 60);
    QCOMPARE(c.value(QStringLiteral("device_class")).toString(), deviceClass);
    QCOMPARE(c.value(QStringLiteral("state_class")).toString(), stateClass);
    // A missing key and an empty string look the same through toString(), so presence is checked
    // separately.
    QCOMPARE(c.contains(QStringLiteral("unit_of_measurement")), !unit.isEmpty());
    QCOMPARE(c.value(QStringLiteral("unit_of_measurement")).toString(), unit);
    // One device in Home Assistant for all sensors of the meter.
    const QJsonObject d = c.value(QStringLiteral("device")).toObject();
    // Home Assistant joins entities whose identifiers match, so this value must not depend on the
    // sensor.
    QCOMPARE(d.value(QStringLiteral("identifiers")).toArray(),
             QJsonArray{QStringLiteral("wattwacht_3c39e7a1b2c3")});
    QCOMPARE(d.value(QStringLiteral("manufacturer")).toString(), QStringLiteral("HomeWizard"));
    QCOMPARE(d.value(QStringLiteral("model")).toString(), QStringLiteral("P1 Meter (HWE-P1)"));
    QCOMPARE(d.value(QStringLiteral("sw_version")).toString(), QStringLiteral("5.18"));
    QCOMPARE(d.value(QStringLiteral("name")).toString(), QStringLiteral("Meterkast"));
    QCOMPARE(d.value(QStringLiteral("serial_number")).toString(), QStringLiteral("3c39e7a1b2c3"));
    QVERIFY(!d.contains(QStringLiteral("configuration_url")));
    const QJsonObject o = c.value(QStringLiteral("origin")).toObject();
    QCOMPARE(o.value(QStringLiteral("name")).toString(), QStringLiteral("Wattwacht"));
    QVERIFY(!o.value(QStringLiteral("sw_version")).toString().isEmpty());
}

// The fallbacks of the device block: without a name it is made from the product name and the
// serial, and without firmware the version key is left out altogether. An address that is set does
// appear. Any sensor will do, hence the first.
void TestMqttMessages::deviceBlockWithoutNameOrFirmware()
{
    DeviceInfo device = P1Device();
    device.name.clear();
    device.firmware.clear();
    device.configurationUrl = QStringLiteral("http://127.0.0.2/");
    const QJsonObject d = QJsonDocument::fromJson(ConfigPayload(Settings{}, device,
                                                                Sensors().front(), 1000))
                              .object()
                              .value(QStringLiteral("device"))
                              .toObject();
    QCOMPARE(d.value(QStringLiteral("name")).toString(), QStringLiteral("P1 Meter 3c39e7a1b2c3"));
    QVERIFY(!d.contains(QStringLiteral("sw_version")));
    QCOMPARE(d.value(QStringLiteral("configuration_url")).toString(),
             QStringLiteral("http://127.0.0.2/"));
}

void TestMqttMessages::statePayload()
{
    const History::Sample p1 = SampleOf(QStringLiteral("HWE-P1"));
    const QByteArray payload = StatePayload(p1);
    // The payload is a single line of JSON.
    QVERIFY(!payload.contains('\n'));
    const QJsonObject s = QJsonDocument::fromJson(payload).object();
    QCOMPARE(s.value(QStringLiteral("time")).toString(),
             QStringLiteral("2024-03-15T12:00:00.250Z"));
    // Every quantity the reply carries, and nothing it lacks.
    for (const Sensor &sensor : Sensors()) {
        // A reading from a P1 reply has no state of charge, so Carries() is told that it is
        // missing, in step with StatePayload() above, which got no second argument.
        const bool carried = Carries(sensor, p1, History::Missing);
        QCOMPARE(s.contains(QLatin1String(sensor.key)), carried);
        // The state of charge is handed over separately and has no place in v, so its quantity
        // must not be used as an index; the choice below sees to that.
        if (carried)
            QCOMPARE(s.value(QLatin1String(sensor.key)).toDouble(),
                     sensor.quantity == StateOfCharge ? 0.0 : p1.v[sensor.quantity]);
    }
    // The loop compares presence with presence and would also pass for an empty reading. These two
    // checks make sure that the recorded reply was really read.
    QVERIFY(s.contains(QStringLiteral("power_w")));
    QVERIFY(s.contains(QStringLiteral("energy_import_kwh")));
    // A socket has neither gas nor tariffs.
    const QJsonObject skt = QJsonDocument::fromJson(StatePayload(SampleOf(QStringLiteral("HWE-SKT"))))
                                .object();
    // Comes before the two absences, which would also hold if the socket's reply could not be
    // read.
    QVERIFY(skt.contains(QStringLiteral("power_w")));
    QVERIFY(!skt.contains(QStringLiteral("gas_m3")));
    QVERIFY(!skt.contains(QStringLiteral("tariff")));
}

// A reading built by hand. Time 0 is a valid moment and is written as the start of 1970, a
// negative power keeps its sign, and a state of charge appears only when one is passed.
void TestMqttMessages::statePayloadOfBattery()
{
    History::Sample battery;
    battery.utcMs = 0;
    battery.v[History::Power] = -800;
    const QJsonObject s = QJsonDocument::fromJson(StatePayload(battery, 50.5)).object();
    QCOMPARE(s.value(QStringLiteral("state_of_charge_pct")).toDouble(), 50.5);
    QCOMPARE(s.value(QStringLiteral("power_w")).toDouble(), -800.0);
    QCOMPARE(s.value(QStringLiteral("time")).toString(), QStringLiteral("1970-01-01T00:00:00.000Z"));
    QVERIFY(!QJsonDocument::fromJson(StatePayload(battery)).object().contains(
        QStringLiteral("state_of_charge_pct")));
}

// The two names escape differently. Both write a replaced character as an underscore and two hex
// digits, so "/" becomes _2f, but the state topic keeps capitals, dots and é, while the node id
// keeps only a-z and 0-9, within what Home Assistant accepts in a discovery topic.
void TestMqttMessages::topicNames_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("node");
    QTest::newRow("serial") << "3c39e7a1b2c3" << "p/3c39e7a1b2c3/state" << "wattwacht_3c39e7a1b2c3";
    QTest::newRow("address") << "127.0.0.2" << "p/127.0.0.2/state" << "wattwacht_127_2e0_2e0_2e2";
    // Separators and wildcards would open other topics.
    QTest::newRow("wildcards") << "a/b+c#" << "p/a_2fb_2bc_23/state" << "wattwacht_a_2fb_2bc_23";
    // Serials that differ only outside a-z and 0-9 keep apart.
    QTest::newRow("slash") << "AB/CD" << "p/AB_2fCD/state" << "wattwacht__41_42_2f_43_44";
    // The underscore starts an escape and so has to be escaped itself, as _5f. Otherwise the
    // serial AB_2fCD would get the same topic as AB/CD.
    QTest::newRow("underscore") << "AB_CD" << "p/AB_5fCD/state" << "wattwacht__41_42_5f_43_44";
    QTest::newRow("dot") << "ab.cd" << "p/ab.cd/state" << "wattwacht_ab_2ecd";
    QTest::newRow("lower underscore") << "ab_cd" << "p/ab_5fcd/state" << "wattwacht_ab_5fcd";
    // The node id works on UTF-8 bytes: é is c3 a9, and the 1 that follows is the serial's own
    // digit.
    QTest::newRow("beyond latin") << "é1" << "p/é1/state" << "wattwacht__c3_a91";
}

void TestMqttMessages::topicNames()
{
    QFETCH(QString, serial);
    QFETCH(QString, state);
    QFETCH(QString, node);
    QCOMPARE(StateTopic(QStringLiteral("p"), serial), state);
    // The expected availability topic is made from the state column: cutting "state" off
    // p/ab.cd/state leaves p/ab.cd/, to which the other name is added.
    QCOMPARE(AvailabilityTopic(QStringLiteral("p"), serial),
             QString(state.chopped(int(qstrlen("state"))) + QStringLiteral("availability")));
    QCOMPARE(NodeId(serial), node);
}

// Only the discovery prefix is changed, so the expected topics show which prefix goes where: ha
// for the configs, the default wattwacht for state and availability.
void TestMqttMessages::removalClearsEverything()
{
    Settings settings;
    settings.discoveryPrefix = QStringLiteral("ha");
    const auto removal = RemovalMessages(settings, QStringLiteral("abc"));
    QSet<QString> topics;
    for (const Message &m : removal) {
        // Both are needed: without the retain flag an empty message would leave the stored one on
        // the broker.
        QVERIFY(m.retain);
        QVERIFY(m.payload.isEmpty());
        topics << m.topic;
    }
    // Goes through the full list of sensors, since a removal knows just the serial and not which
    // quantities the device reported. A sensor added to the list is covered at once.
    for (const Sensor &s : Sensors())
        QVERIFY(topics.contains(QStringLiteral("ha/sensor/wattwacht_abc/%1/config").arg(QLatin1String(s.key))));
    QVERIFY(topics.contains(QStringLiteral("wattwacht/abc/state")));
    QVERIFY(topics.contains(QStringLiteral("wattwacht/abc/availability")));
}

// First reads a file that does not exist yet, which must give the defaults, then writes settings
// and reads them back.
void TestMqttMessages::settingsFile()
{
    QTemporaryDir dir;
    const QString name = LinksFileName(dir.path());
    QCOMPARE(name, QString(dir.path() + QStringLiteral("/wwkoppelingen.ini")));
    {
        QSettings file(name, QSettings::IniFormat);
        const Settings defaults = LoadSettings(file);
        QCOMPARE(defaults, Settings{});
        QVERIFY(!defaults.enabled);
        QCOMPARE(defaults.port, quint16(1883));
        QCOMPARE(defaults.prefix, QStringLiteral("wattwacht"));
        QCOMPARE(defaults.discoveryPrefix, QStringLiteral("homeassistant"));
    }
    // A password has no place among these fields. The space in the path and the slashes in the
    // prefixes must survive the INI format.
    Settings s;
    s.enabled = true;
    s.host = QStringLiteral("broker.lan");
    s.port = 8883;
    s.user = QStringLiteral("ha");
    s.tls = true;
    s.caFile = QStringLiteral("/etc/ssl/mijn ca.pem");
    s.prefix = QStringLiteral("huis/energie");
    s.discoveryPrefix = QStringLiteral("ha/discovery");
    {
        // The inner block matters: QSettings writes its changes at the latest when it is
        // destroyed, and the raw file is read further down.
        QSettings file(name, QSettings::IniFormat);
        file.setValue(QStringLiteral("prometheus/enabled"), true); // another link's group stays
        SaveSettings(file, s);
    }
    QSettings file(name, QSettings::IniFormat);
    QCOMPARE(LoadSettings(file), s);
    QCOMPARE(file.value(QStringLiteral("prometheus/enabled")).toBool(), true);
    // Nothing in the file is a password.
    QFile raw(name);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // In lower case, so that a key such as "Password" would be found too.
    QVERIFY(!raw.readAll().toLower().contains("password"));
}

// Cleaning works level by level: spaces at the ends, empty levels and the wildcards # and + go. In
// "huis/#/+x" the middle level is left empty and disappears, and "+x" becomes "x". If nothing
// remains, the default takes over, so a topic never starts with an empty prefix.
void TestMqttMessages::cleanPrefix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("clean");
    QTest::newRow("default") << "wattwacht" << "wattwacht";
    QTest::newRow("levels") << "/huis//energie/ " << "huis/energie";
    QTest::newRow("wildcards") << "huis/#/+x" << "huis/x";
    QTest::newRow("empty") << "" << "wattwacht";
    QTest::newRow("only slashes") << "//" << "wattwacht";
}

void TestMqttMessages::cleanPrefix()
{
    QFETCH(QString, typed);
    QFETCH(QString, clean);
    QCOMPARE(CleanPrefix(typed), clean);
}

void TestMqttMessages::backoffGrowsToItsLimit()
{
    Backoff b;
    QList<int> waits;
    for (int i = 0; i < 9; ++i)
        waits << b.next();
    // Each wait is twice the one before, up to a minute: after 32000 would come 64000, which is
    // cut to 60000 and stays there.
    QCOMPARE(waits, (QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    // After a reset the series starts from the first wait again.
    b.reset();
    QCOMPARE(b.next(), 1000);
}

// Codes 0 to 5 are those of MQTT 3.1.1, and 134 is the MQTT 5 code for a bad user name or
// password. An unavailable server counts as Refused, while codes 4 and 5 both become
// NotAuthorised, so the user reads the same advice for either.
void TestMqttMessages::connackOutcome_data()
{
    QTest::addColumn<int>("rc");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("accepted") << 0 << Outcome::Ok;
    QTest::newRow("unavailable") << 3 << Outcome::Refused;
    QTest::newRow("bad password") << 4 << Outcome::NotAuthorised;
    QTest::newRow("not authorised") << 5 << Outcome::NotAuthorised;
    QTest::newRow("v5 bad password") << 134 << Outcome::NotAuthorised;
}

void TestMqttMessages::connackOutcome()
{
    QFETCH(int, rc);
    QFETCH(Outcome, outcome);
    QCOMPARE(OutcomeOfConnack(rc), outcome);
}

QTEST_GUILESS_MAIN(TestMqttMessages)
#include "test_mqttmessages.moc"
