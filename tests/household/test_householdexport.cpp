// The household's figures handed on: a P1 meter, a solar kWh meter and a
// battery at known powers give the balance worked out by hand in the
// Prometheus lines (checked by promtool) and the MQTT state message; a figure
// that is not known has no series and no member; Home Assistant's configs
// name the household's sensors, and each device's binary sensor "Bereikbaar"
// follows the device's own availability topic.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "household/householdmetrics.h"
#include "household/householdmqtt.h"

using namespace Household;
using namespace Qt::StringLiterals;

namespace {

// 2024-03-05 12:00:00 UTC.
constexpr qint64 T0 = 1709640000000;

// Builds one reading at T0 with only its power filled in. The sign gives the direction: Known uses
// -1200 W for a grid meter that delivers and 800 W for a battery that takes power. Leaving out soc
// means the charge is not known, which is not the same as 0 %.
DeviceNow Device(const QString &serial, const QString &type, double watts, double soc = History::Missing)
{
    DeviceNow d;
    d.sample.device = serial;
    d.sample.type = type;
    d.sample.utcMs = T0;
    d.sample.v[History::Power] = watts;
    d.stateOfChargePct = soc;
    return d;
}

// The P1 meter delivers 1200 W, the panels give 3500 W, the battery takes
// 800 W: the house uses 0 - 1200 + 3500 + 0 - 800 = 1500 W. Today: 6.24 kWh
// imported, 6 exported, 12 produced, 2.4 charged, 2.34 discharged: 12.18 kWh
// consumed, self-sufficiency 5.94 / 12.18, self-consumption 0.5.
Figures Known(bool withSolar = true)
{
    HouseholdSettings settings;
    // Only the solar meter needs an entry, since a kWh meter can be put to several uses. The P1
    // meter and the battery get their role from their type.
    settings.devices.insert(u"solar"_s, {u"Zonnepanelen"_s, Role::Production, std::nullopt, {}});
    std::vector<DeviceNow> devices{Device(u"p1"_s, u"HWE-P1"_s, -1200),
                                   Device(u"bat"_s, u"HWE-BAT"_s, 800, 64)};
    // Without the reading the solar entry still stands in the settings, so production is expected
    // but unknown. The rows then want no consumption at all; summing what is left would give 0 -
    // 1200 + 0 - 800 = -2000 W.
    if (withSolar)
        devices.push_back(Device(u"solar"_s, u"HWE-KWH3"_s, -3500));
    Figures f;
    f.utcMs = T0;
    f.now = BalanceOf(devices, settings);
    // Each entry is the role, the kWh taken in and the kWh given out, so for the battery 2.4
    // charged and 2.34 discharged.
    std::vector<DeviceEnergy> energy{{Role::Grid, 6.24, 6.0}, {Role::Battery, 2.4, 2.34}};
    // The 0.1 kWh the solar meter took in itself stays out of the balance: 6.24 - 6 + 12 - 2.4 +
    // 2.34 = 12.18 kWh consumed.
    if (withSolar)
        energy.push_back({Role::Production, 0.1, 12.0});
    f.today = DayBalanceFrom(energy);
    // The capacity figures are set by hand and do not come from the balance, so they are known
    // with and without solar. The peak lies one day before T0, in the same month.
    f.capacityProjectedW = 2380;
    f.capacityPeak = QuarterPeak{T0 - 86400000, 4800};
    return f;
}

// Returns an empty string when promtool accepts the text, otherwise what went wrong. A missing
// promtool is a problem too, so the test fails instead of passing unchecked.
QString PromtoolProblems(const QByteArray &text)
{
#ifdef WW_NO_LINUX_PROGRAMS
    Q_UNUSED(text);
    return {};
#endif
    const QString promtool = QStandardPaths::findExecutable(u"promtool"_s);
    if (promtool.isEmpty())
        return u"promtool is not installed (Debian package prometheus)"_s;
    QProcess p;
    p.start(promtool, {u"check"_s, u"metrics"_s});
    if (!p.waitForStarted(10000))
        return u"promtool did not start"_s;
    p.write(text);
    // promtool reads its input to the end, so the channel has to be closed; otherwise it would
    // keep waiting until the 30 s run out.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        return u"promtool did not finish"_s;
    const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    // Any output counts as a problem, even with exit code 0, so a mere remark on a metric's name
    // or help text fails the test as well.
    if (p.exitCode() != 0 || !said.trimmed().isEmpty())
        return u"exit %1: %2"_s.arg(p.exitCode()).arg(said);
    return {};
}

// Finds a series by the start of its line and returns the rest as text. The space after the name
// keeps it from matching a longer name, or the same name followed by labels. "(none)" is the word
// the rows use for a series that must be absent.
QString SeriesValue(const QByteArray &text, const QByteArray &series)
{
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(QByteArray(series + ' ')))
            return QString::fromUtf8(line.mid(series.size() + 1));
    return u"(none)"_s;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for its
// namesake, which then runs once per row. The tests share no state, as each builds its own figures
// and settings.
class TestHouseholdExport : public QObject
{
    Q_OBJECT

private slots:
    void exposition_data();
    void exposition();
    void expositionAccepted();
    void mqttState_data();
    void mqttState();
    void mqttConfigs();
    void reachable();
};

void TestHouseholdExport::exposition_data()
{
    QTest::addColumn<bool>("withSolar");
    QTest::addColumn<QByteArray>("series");
    QTest::addColumn<QString>("value");
    const QByteArray power = "wattwacht_household_power_watts", today = "wattwacht_household_energy_today_joules";
    QTest::newRow("grid export") << true << power + "{flow=\"grid_export\"}" << u"1200"_s;
    // One reading of -1200 W settles both directions. The import of 0 is a known figure and keeps
    // its series, unlike the "(none)" rows below.
    QTest::newRow("grid import") << true << power + "{flow=\"grid_import\"}" << u"0"_s;
    QTest::newRow("production") << true << power + "{flow=\"production\"}" << u"3500"_s;
    QTest::newRow("battery charge") << true << power + "{flow=\"battery_charge\"}" << u"800"_s;
    QTest::newRow("consumption") << true << power + "{flow=\"consumption\"}" << u"1500"_s;
    QTest::newRow("consumed today") << true << today + "{flow=\"consumed\"}" << u"43848000"_s; // 12.18 x 3.6 MJ
    QTest::newRow("self-consumption") << true << "wattwacht_household_self_consumption_ratio"_ba << u"0.5"_s;
    // Prometheus gets ratios from 0 to 1, so the battery's 64 % becomes 0.64.
    QTest::newRow("battery charge ratio") << true << "wattwacht_household_battery_charge_ratio"_ba << u"0.64"_s;
    QTest::newRow("peak") << true << "wattwacht_household_capacity_peak_watts"_ba << u"4800"_s;
    QTest::newRow("no solar: no production") << false << power + "{flow=\"production\"}" << u"(none)"_s;
    QTest::newRow("no solar: no consumption") << false << power + "{flow=\"consumption\"}" << u"(none)"_s;
    QTest::newRow("no solar: grid still there") << false << power + "{flow=\"grid_export\"}" << u"1200"_s;
    QTest::newRow("no solar: no self-sufficiency")
        << false << "wattwacht_household_self_sufficiency_ratio"_ba << u"(none)"_s;
}

void TestHouseholdExport::exposition()
{
    QFETCH(bool, withSolar);
    QFETCH(QByteArray, series);
    QFETCH(QString, value);
    const QByteArray text = HouseholdExposition(Known(withSolar));
    // Compared as text, so the way a number is written counts too: 1500.0 would fail where 1500 is
    // expected.
    QCOMPARE(SeriesValue(text, series), value);
}

void TestHouseholdExport::expositionAccepted()
{
#ifdef WW_NO_LINUX_PROGRAMS
    // Skipping here makes the report show that nothing was checked. Without it the loop would
    // pass, because PromtoolProblems returns an empty string in such a build.
    QSKIP("promtool is a Linux program: the Linux suite checks the exposition");
#endif
    for (bool withSolar : {true, false}) {
        const QByteArray text = HouseholdExposition(Known(withSolar));
        const QString problems = PromtoolProblems(text);
        QVERIFY2(problems.isEmpty(), qPrintable(problems + u"\n"_s + QString::fromUtf8(text)));
    }
    // Nothing known: nothing at all, not an empty family.
    QCOMPARE(HouseholdExposition(Figures()), QByteArray());
}

void TestHouseholdExport::mqttState_data()
{
    QTest::addColumn<bool>("withSolar");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("value"); // -1: not in the message
    QTest::newRow("export") << true << u"grid_export_w"_s << 1200.0;
    QTest::newRow("production") << true << u"production_w"_s << 3500.0;
    QTest::newRow("consumption") << true << u"consumption_w"_s << 1500.0;
    QTest::newRow("charge") << true << u"battery_charge_w"_s << 800.0;
    QTest::newRow("consumed today") << true << u"today_consumed_kwh"_s << 12.18;
    QTest::newRow("self-consumption in %") << true << u"self_consumption_pct"_s << 50.0;
    QTest::newRow("projection") << true << u"capacity_projected_w"_s << 2380.0;
    QTest::newRow("no solar: no consumption") << false << u"consumption_w"_s << -1.0;
    QTest::newRow("no solar: no self-sufficiency") << false << u"self_sufficiency_pct"_s << -1.0;
}

void TestHouseholdExport::mqttState()
{
    QFETCH(bool, withSolar);
    QFETCH(QString, key);
    QFETCH(double, value);
    Mqtt::Settings settings;
    const Mqtt::Message m = HouseholdStateMessage(settings, Known(withSolar));
    QCOMPARE(m.topic, u"wattwacht/household/state"_s);
    QVERIFY(m.retain);
    const QJsonObject state = QJsonDocument::fromJson(m.payload).object();
    QCOMPARE(state.value(u"time"_s).toString(), u"2024-03-05T12:00:00.000Z"_s);
    if (value < 0)
        QVERIFY(!state.contains(key));
    else
        QVERIFY2(std::abs(state.value(key).toDouble(-1) - value) < 1e-9, qPrintable(QString::fromUtf8(m.payload)));
}

void TestHouseholdExport::mqttConfigs()
{
    Mqtt::Settings settings;
    // Both prefixes differ from the defaults seen in the other tests, so a topic built with a
    // fixed prefix would be caught.
    settings.prefix = u"huis"_s;
    settings.discoveryPrefix = u"ha"_s;
    const std::vector<Mqtt::Message> configs = HouseholdConfigMessages(settings, 1000);
    QCOMPARE(configs.size(), HouseholdSensors().size());
    QStringList ids;
    for (const Mqtt::Message &m : configs) {
        const QJsonObject c = QJsonDocument::fromJson(m.payload).object();
        QVERIFY2(m.topic.startsWith(u"ha/sensor/wattwacht_household/"_s), qPrintable(m.topic));
        QCOMPARE(c.value(u"state_topic"_s).toString(), u"huis/household/state"_s);
        QCOMPARE(c.value(u"expire_after"_s).toInt(), 60);
        QCOMPARE(c.value(u"device"_s).toObject().value(u"name"_s).toString(), u"Huishouden"_s);
        // The template reads the sensor's own member of the state.
        const QString key = m.topic.section(u'/', 3, 3);
        // Parts are counted from 0: in a topic starting
        // ha/sensor/wattwacht_household/today_consumed_kwh, part 3 is today_consumed_kwh, and the
        // template must contain value_json.today_consumed_kwh.
        QVERIFY(c.value(u"value_template"_s).toString().contains(u"value_json."_s + key));
        ids.append(c.value(u"unique_id"_s).toString());
    }
    ids.removeDuplicates();
    QCOMPARE(ids.size(), qsizetype(configs.size()));
    // Picked by position, so a sensor added or moved ahead of the eleventh one means changing this
    // index.
    const QJsonObject consumed = QJsonDocument::fromJson(configs[10].payload).object();
    QCOMPARE(consumed.value(u"unique_id"_s).toString(), u"wattwacht_household_today_consumed_kwh"_s);
    QCOMPARE(consumed.value(u"device_class"_s).toString(), u"energy"_s);
    QCOMPARE(consumed.value(u"unit_of_measurement"_s).toString(), u"kWh"_s);
    // Removal clears every config and the state.
    const std::vector<Mqtt::Message> removal = HouseholdRemovalMessages(settings);
    // One message for each config plus one for the state topic. An empty retained payload is how
    // MQTT makes a broker forget what it kept for a topic.
    QCOMPARE(removal.size(), configs.size() + 1);
    for (const Mqtt::Message &m : removal)
        QVERIFY(m.payload.isEmpty() && m.retain);
}

void TestHouseholdExport::reachable()
{
    Mqtt::Settings settings;
    // A device without a serial is known by its address: its levels are escaped
    // the same way as in the device's own topics.
    for (const QString &serial : {u"3c39e7aabbcc"_s, u"192.168.1.5"_s, u"a/b+c"_s}) {
        Mqtt::DeviceInfo device = Mqtt::DeviceInfoOf(serial, u"HWE-SKT"_s, u"Energy Socket"_s);
        device.name = u"Wasmachine"_s;
        const QJsonObject c = QJsonDocument::fromJson(ReachableConfigPayload(settings, device)).object();
        QCOMPARE(c.value(u"state_topic"_s).toString(), Mqtt::AvailabilityTopic(settings.prefix, serial));
        QCOMPARE(c.value(u"payload_on"_s).toString(), QString::fromLatin1(Mqtt::Online));
        QCOMPARE(c.value(u"payload_off"_s).toString(), QString::fromLatin1(Mqtt::Offline));
        QCOMPARE(c.value(u"device_class"_s).toString(), u"connectivity"_s);
        // Beside the device's own sensors, not unavailable when it is away.
        QVERIFY(!c.contains(u"availability_topic"_s));
        QCOMPARE(c.value(u"device"_s).toObject().value(u"identifiers"_s).toArray().first().toString(),
                 Mqtt::NodeId(serial));
        // NodeId has to turn a serial into a single topic level. In "a/b+c" the slash would
        // otherwise start a new level, and the plus is a wildcard that may not stand in a
        // published topic.
        QCOMPARE(ReachableConfigTopic(settings, serial),
                 u"homeassistant/binary_sensor/"_s + Mqtt::NodeId(serial) + u"/reachable/config"_s);
        // The removal has to go to exactly the topic of the config, or the retained config would
        // stay and the sensor with it.
        QCOMPARE(ReachableRemovalMessage(settings, serial).topic, ReachableConfigTopic(settings, serial));
    }
}

// The tests need no window, so this main starts without a GUI. The moc file is included because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHouseholdExport)
#include "test_householdexport.moc"
