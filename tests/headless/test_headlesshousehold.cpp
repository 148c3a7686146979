// The household's balance from the recorder without a window: a P1 meter, a
// kWh meter on solar panels (its role in the household file) and a Plug-In
// Battery on the second API, each at a power the test sets; the recorder's
// /metrics page (checked by promtool) and a real Mosquitto broker carry the
// figures worked out by hand. A meter that stops answering turns its
// "Bereikbaar" sensor off, and the figures that need it drop out rather than
// read zero. Today's balance and the month's peak come from the history.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "apiv2/deviceaccess.h"
#include "apiv2/devicelist.h"
#include "broker.h"
#include "headlessprocess.h"
#include "history/database.h"
#include "history/recorder.h"
#include "household/householdfile.h"
#include "mqtt/settings.h"
#include "secrets/credentialfile.h"
#include "secrets/keyring.h"
#include "simserver.h"
#include "testcertificates.h"

using namespace Qt::StringLiterals;
using namespace TestSupport;

namespace {

const QString GridSerial = u"3c39e7a1b2c3"_s;
const QString SolarSerial = u"5c2faf0e1f20"_s;
const QString BatterySerial = u"5c2fafaabbcc"_s;
const QString BatteryToken = u"00112233445566778899AABBCCDDEEFF"_s;
constexpr int IntervalMs = 500;
// The Plug-In Battery's recorded charge.
constexpr double BatteryChargePct = 50.123;

// The value of a series on the page as written ("" when it has none).
QString PageValue(const QByteArray &page, const QByteArray &series)
{
    for (const QByteArray &line : page.split('\n'))
        if (line.startsWith(QByteArray(series + ' ')))
            return QString::fromLatin1(line.mid(series.size() + 1));
    return {};
}

// The household's power of one flow on the page.
QString PagePower(const QByteArray &page, const char *flow)
{
    return PageValue(page, QByteArray("wattwacht_household_power_watts{flow=\"") + flow + "\"}");
}

bool Near(double value, double expected)
{
    return qAbs(value - expected) <= 1e-6 * qMax(1.0, qAbs(expected));
}

// A number as the page writes it: a point, no grouping, no needless digits.
QString Written(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QJsonObject Json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

bool WriteSecrets(const QString &path, const QByteArray &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(lines);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Three simulated devices at the powers given, the device file, the list of
// second-API devices, the household file, the endpoint and the broker.
struct Rig
{
    TTestCertificates certs;
    Broker broker;
    SimServer sim;
    SimDevice *grid = nullptr;
    SimDevice *solar = nullptr;
    SimDevice *battery = nullptr;
    QTemporaryDir data;
    QTemporaryDir secretsDir;
    quint16 metricsPort = 0;
};

void SetUp(Rig &rig, double gridW, double solarW, double batteryW)
{
    QVERIFY2(rig.certs.isValid(), qPrintable(rig.certs.error()));
    qputenv(SecondApi::TestCaVariable, QFile::encodeName(rig.certs.caFile()));
    QVERIFY(rig.broker.Start());

    QString error;
    rig.grid = rig.sim.addDevice(u"HWE-P1"_s, QHostAddress(u"127.0.0.2"_s));
    rig.solar = rig.sim.addDevice(u"HWE-KWH1"_s, QHostAddress(u"127.0.0.3"_s));
    rig.battery = rig.sim.addDevice(u"HWE-BAT"_s, QHostAddress(u"127.0.0.84"_s), SecondApi::Port,
                                    &error, SimApi::V2);
    QVERIFY2(rig.grid && rig.solar && rig.battery, qPrintable(error));
    const QString batteryName = u"appliance/battery/"_s + BatterySerial;
    rig.grid->setSerial(GridSerial);
    rig.solar->setSerial(SolarSerial);
    rig.battery->setSerial(BatterySerial);
    rig.battery->setTls(rig.certs.serverConfiguration(batteryName));
    rig.battery->addUser(u"local/wattwacht"_s, BatteryToken);
    rig.grid->setPower(gridW);
    rig.solar->setPower(solarW);
    rig.battery->setPower(batteryW);
    QVERIFY2(rig.sim.start(&error), qPrintable(error));
    QVERIFY2(rig.battery->isOpen(), "port 443 is not open (root and a private namespace?)");

    const auto listed = [](const QString &type, const QString &name, const QString &address,
                           const QString &serial) {
        TAdevice d;
        d.PType = type;
        d.PName = name;
        d.IP = address;
        d.MAC = serial;
        return d;
    };
    const QTemporaryDir &data = rig.data;
    QVERIFY(WriteDevices(
        data.path(),
        {listed(u"HWE-P1"_s, u"Meterkast"_s, u"127.0.0.2:%1"_s.arg(rig.grid->port()), GridSerial),
         listed(u"HWE-KWH1"_s, u"Omvormer"_s, u"127.0.0.3:%1"_s.arg(rig.solar->port()), SolarSerial),
         listed(u"HWE-BAT"_s, u"Thuisbatterij"_s, u"127.0.0.84"_s, BatterySerial)},
        IntervalMs));
    QVERIFY(SecondApi::SaveDeviceList(data.filePath(SecondApi::DeviceListBaseName()),
                                      {{BatterySerial, batteryName}}));
    Household::HouseholdSettings household;
    household.devices.insert(SolarSerial, {u"Zonnepanelen"_s, Household::Role::Production, {}, {}});
    QVERIFY(Household::SaveHouseholdFile(
        data.filePath(QLatin1String(Household::HouseholdFileName)), household));
    rig.metricsPort = EnableMetrics(data.path());
    QVERIFY(rig.metricsPort != 0);
    {
        QSettings links(Mqtt::LinksFileName(data.path()), QSettings::IniFormat);
        Mqtt::Settings s;
        s.enabled = true;
        s.host = u"127.0.0.1"_s;
        s.port = rig.broker.Port();
        s.user = QString::fromLatin1(Broker::User);
        Mqtt::SaveSettings(links, s);
    }
    // The broker's password and the battery's token from a credential file,
    // as systemd hands it over on a server.
    QVERIFY(WriteSecrets(rig.secretsDir.filePath(QLatin1String(Secrets::CredentialName)),
                         Secrets::BrokerPasswordKey(u"127.0.0.1"_s, rig.broker.Port(),
                                                    QString::fromLatin1(Broker::User))
                                 .toUtf8()
                             + '=' + Broker::Password + '\n'
                             + Secrets::DeviceTokenKey(BatterySerial).toUtf8() + '='
                             + BatteryToken.toUtf8() + '\n'));
}

// Starts the recorder of the rig's data folder with its credential file
// (and, when given, its own time zone).
void StartRecorder(Rig &rig, HeadlessProcess &recorder, const QString &timeZone = {})
{
    QProcessEnvironment env = recorder.Process().processEnvironment();
    env.insert(QLatin1String(Secrets::CredentialsDirectoryVariable), rig.secretsDir.path());
    if (!timeZone.isEmpty())
        env.insert(u"TZ"_s, timeZone);
    recorder.Process().setProcessEnvironment(env);
    recorder.Start();
}

} // namespace


class TestHeadlessHousehold : public QObject
{
    Q_OBJECT
private slots:
    void balance_data();
    void balance();
    void todayFromHistory();
};

void TestHeadlessHousehold::balance_data()
{
    // The powers as the meters report them (the P1 meter: + taken from the
    // grid; the solar meter: - delivered; the battery: + charging), and the
    // balance worked out by hand: consumption = import - export + production
    // + discharge - charge.
    QTest::addColumn<double>("gridW");
    QTest::addColumn<double>("solarW");
    QTest::addColumn<double>("batteryW");
    QTest::addColumn<double>("importW");
    QTest::addColumn<double>("exportW");
    QTest::addColumn<double>("productionW");
    QTest::addColumn<double>("chargeW");
    QTest::addColumn<double>("dischargeW");
    QTest::addColumn<double>("consumptionW");
    // 350.5 - 0 + 2000 + 0 - 800
    QTest::newRow("importing, battery charging")
        << 350.5 << -2000.0 << 800.0 << 350.5 << 0.0 << 2000.0 << 800.0 << 0.0 << 1550.5;
    // 0 - 1200 + 3000.25 + 400 - 0
    QTest::newRow("exporting, battery discharging")
        << -1200.0 << -3000.25 << -400.0 << 0.0 << 1200.0 << 3000.25 << 0.0 << 400.0 << 2200.25;
}

void TestHeadlessHousehold::balance()
{
    QFETCH(double, gridW);
    QFETCH(double, solarW);
    QFETCH(double, batteryW);
    QFETCH(double, importW);
    QFETCH(double, exportW);
    QFETCH(double, productionW);
    QFETCH(double, chargeW);
    QFETCH(double, dischargeW);
    QFETCH(double, consumptionW);

    Rig rig;
    SetUp(rig, gridW, solarW, batteryW);
    if (QTest::currentTestFailed())
        return;
    const quint16 metricsPort = rig.metricsPort;
    SimDevice *solar = rig.solar;
    Broker &broker = rig.broker;

    Subscriber sub(broker.Port());
    QVERIFY(sub.WaitConnected());
    HeadlessProcess recorder(rig.data.path());
    StartRecorder(rig, recorder);

    // /metrics: every flow as worked out, the whole page as promtool wants it.
    QByteArray page;
    QTRY_VERIFY2_WITH_TIMEOUT(
        PagePower(page = MetricsPage(metricsPort), "consumption") == Written(consumptionW),
        qPrintable(recorder.Log() + QString::fromUtf8(page)), 20000);
    const std::pair<const char *, double> flows[] = {
        {"grid_import", importW},        {"grid_export", exportW},
        {"production", productionW},     {"battery_charge", chargeW},
        {"battery_discharge", dischargeW}, {"consumption", consumptionW}};
    for (const auto &[flow, watts] : flows)
        QCOMPARE(PagePower(page, flow), Written(watts));
    QVERIFY(qFuzzyCompare(PageValue(page, "wattwacht_household_battery_charge_ratio").toDouble(),
                          BatteryChargePct / 100));
    QVERIFY(page.contains(QByteArray("wattwacht_power_watts{serial=\"" + SolarSerial.toLatin1() + '"')));
    const QString problems = PromtoolProblems(page);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    // MQTT: the household's configs (retained), its state with the same
    // figures, and a binary sensor per device on the device's availability.
    const QString stateTopic = u"wattwacht/household/state"_s;
    QTRY_VERIFY_WITH_TIMEOUT(
        Json(sub.Last(stateTopic)).value(u"consumption_w"_s).toDouble(-1) == consumptionW, 20000);
    const QJsonObject state = Json(sub.Last(stateTopic));
    const std::pair<QString, double> members[] = {
        {u"grid_import_w"_s, importW},       {u"grid_export_w"_s, exportW},
        {u"production_w"_s, productionW},    {u"battery_charge_w"_s, chargeW},
        {u"battery_discharge_w"_s, dischargeW}, {u"consumption_w"_s, consumptionW},
        {u"battery_charge_pct"_s, BatteryChargePct}};
    for (const auto &[key, value] : members)
        QVERIFY2(state.value(key).isDouble() && state.value(key).toDouble() == value,
                 qPrintable(key + u" in "_s + QString::fromUtf8(sub.Last(stateTopic))));
    // A subscriber that comes later finds the configs kept by the broker.
    Subscriber late(broker.Port(), u"homeassistant/#"_s);
    QVERIFY(late.WaitConnected());
    const QString consumptionConfig
        = u"homeassistant/sensor/wattwacht_household/consumption_w/config"_s;
    QTRY_VERIFY_WITH_TIMEOUT(late.Has(consumptionConfig), 10000);
    QVERIFY(late.On(consumptionConfig).first().retained);
    QCOMPARE(Json(late.Last(consumptionConfig)).value(u"state_topic"_s).toString(), stateTopic);
    for (const QString &serial : {GridSerial, SolarSerial, BatterySerial}) {
        const QString topic = u"homeassistant/binary_sensor/wattwacht_"_s + serial
                              + u"/reachable/config"_s;
        QTRY_VERIFY_WITH_TIMEOUT(late.Has(topic), 10000);
        QVERIFY(late.On(topic).first().retained);
        QCOMPARE(Json(late.Last(topic)).value(u"state_topic"_s).toString(),
                 u"wattwacht/"_s + serial + u"/availability"_s);
    }
    const QString solarAvailability = u"wattwacht/"_s + SolarSerial + u"/availability"_s;
    QTRY_COMPARE_WITH_TIMEOUT(sub.Last(solarAvailability), QByteArray("online"), 10000);

    // The solar meter stops answering: its binary sensor goes off, and the
    // production and the consumption are no longer known; the grid still is.
    solar->setFault(SimFault::Refuse);
    QTRY_COMPARE_WITH_TIMEOUT(sub.Last(solarAvailability), QByteArray("offline"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!Json(sub.Last(stateTopic)).contains(u"production_w"_s), 20000);
    const QJsonObject without = Json(sub.Last(stateTopic));
    QVERIFY2(!without.contains(u"consumption_w"_s), qPrintable(QString::fromUtf8(sub.Last(stateTopic))));
    QCOMPARE(without.value(u"grid_import_w"_s).toDouble(-1), importW);
    page = MetricsPage(metricsPort);
    QCOMPARE(PagePower(page, "production"), QString());
    QCOMPARE(PagePower(page, "consumption"), QString());
    QCOMPARE(PagePower(page, "grid_import"), Written(importW));

    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
    QVERIFY(!recorder.Log().contains(BatteryToken, Qt::CaseInsensitive));
}

// The history holds a quarter-hour of today in which every meter's counters
// grew by known amounts; the recorder hands on today's balance worked out by
// hand: imported 1.2 kWh, exported 0, produced 2.0 (the solar meter's export
// counter), charged 0.4 and discharged 0.1 (the battery's counters), so
// consumed 1.2 - 0 + 2.0 + 0.1 - 0.4 = 2.9 kWh, self-sufficiency
// (2.9 - 1.2) / 2.9, self-consumption (2.0 - 0) / 2.0; and the month's peak,
// that quarter's 1.2 kWh in 15 minutes: 4800 W.
void TestHeadlessHousehold::todayFromHistory()
{
    Rig rig;
    SetUp(rig, 100, -500, 0);
    if (QTest::currentTestFailed())
        return;
    // The recorder's own time zone puts it at about noon, so that the
    // quarter lies in its today whatever the hour of the run.
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const int offset = 12 - utc.time().hour(); // -11 .. 12
    const QString zone = offset == 0 ? u"Etc/GMT"_s
                                     : u"Etc/GMT%1%2"_s.arg(QChar(offset > 0 ? u'-' : u'+')).arg(qAbs(offset));
    constexpr qint64 QuarterMs = 15 * 60 * 1000;
    const qint64 now = utc.toMSecsSinceEpoch();
    const qint64 quarter = now - now % QuarterMs - 3 * QuarterMs;

    // Two readings in that quarter; the later counters are those the
    // simulator's replies carry, so that the live readings add nothing.
    struct Meter
    {
        QString serial;
        QString type;
        double import0, import1, export0, export1;
    };
    const Meter meters[] = {
        {GridSerial, u"HWE-P1"_s, 13778.138, 13779.338, 0, 0},
        {SolarSerial, u"HWE-KWH1"_s, 122.376, 122.376, 577.813, 579.813},
        {BatterySerial, u"HWE-BAT"_s, 123.056, 123.456, 321.554, 321.654},
    };
    {
        History::Recorder::Options options;
        options.path = rig.data.filePath(QLatin1String(History::FileName));
        History::Recorder writer(options);
        for (const Meter &m : meters) {
            for (int i = 0; i < 2; ++i) {
                History::Sample sample;
                sample.device = m.serial;
                sample.type = m.type;
                sample.utcMs = quarter + (i == 0 ? 1 : 11) * 60 * 1000;
                sample.v[History::Power] = 0;
                sample.v[History::ImportTotal] = i == 0 ? m.import0 : m.import1;
                sample.v[History::ExportTotal] = i == 0 ? m.export0 : m.export1;
                writer.Record(sample);
            }
        }
        QVERIFY(writer.Flush());
    }

    Subscriber sub(rig.broker.Port(), u"wattwacht/household/#"_s);
    QVERIFY(sub.WaitConnected());
    HeadlessProcess recorder(rig.data.path());
    StartRecorder(rig, recorder, zone);

    const double j = 3.6e6;
    const auto today = [](const char *flow) -> QByteArray {
        return QByteArray("wattwacht_household_energy_today_joules{flow=\"") + flow + "\"}";
    };
    QByteArray page;
    QTRY_VERIFY2_WITH_TIMEOUT(
        Near(PageValue(page = MetricsPage(rig.metricsPort), today("consumed")).toDouble(), 2.9 * j),
        qPrintable(recorder.Log() + QString::fromUtf8(page)), 20000);
    const std::pair<const char *, double> energy[] = {{"imported", 1.2 * j}, {"exported", 0},
                                                      {"produced", 2.0 * j}, {"charged", 0.4 * j},
                                                      {"discharged", 0.1 * j}};
    for (const auto &[flow, joules] : energy)
        QVERIFY2(!PageValue(page, today(flow)).isEmpty()
                     && Near(PageValue(page, today(flow)).toDouble(), joules),
                 flow);
    QVERIFY(Near(PageValue(page, "wattwacht_household_self_sufficiency_ratio").toDouble(), 1.7 / 2.9));
    QCOMPARE(PageValue(page, "wattwacht_household_self_consumption_ratio"), u"1"_s);
    QVERIFY(Near(PageValue(page, "wattwacht_household_capacity_peak_watts").toDouble(), 4800));
    const QString problems = PromtoolProblems(page);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    const QString stateTopic = u"wattwacht/household/state"_s;
    QTRY_VERIFY_WITH_TIMEOUT(sub.Has(stateTopic), 20000);
    const QJsonObject state = Json(sub.Last(stateTopic));
    const std::pair<QString, double> members[] = {
        {u"today_imported_kwh"_s, 1.2},  {u"today_exported_kwh"_s, 0},
        {u"today_produced_kwh"_s, 2.0},  {u"today_charged_kwh"_s, 0.4},
        {u"today_discharged_kwh"_s, 0.1}, {u"today_consumed_kwh"_s, 2.9},
        {u"self_sufficiency_pct"_s, 170 / 2.9}, {u"self_consumption_pct"_s, 100},
        {u"capacity_peak_w"_s, 4800}};
    for (const auto &[key, value] : members)
        QVERIFY2(state.value(key).isDouble() && Near(state.value(key).toDouble(), value),
                 qPrintable(key + u" in "_s + QString::fromUtf8(sub.Last(stateTopic))));

    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestHeadlessHousehold)
#include "test_headlesshousehold.moc"
