// The household's balance from the recorder without a window: a P1 meter, a
// kWh meter on solar panels (its role in the household file) and a Plug-In
// Battery on the second API, each at a power the test sets; the recorder's
// /metrics page (checked by promtool) and a real Mosquitto broker carry the
// figures worked out by hand. A meter that stops answering turns its
// "Bereikbaar" sensor off, and the figures that need it drop out rather than
// read zero.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "apiv2/deviceaccess.h"
#include "apiv2/devicelist.h"
#include "broker.h"
#include "headlessprocess.h"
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

} // namespace

class TestHeadlessHousehold : public QObject
{
    Q_OBJECT
private slots:
    void balance_data();
    void balance();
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

    TTestCertificates certs;
    QVERIFY2(certs.isValid(), qPrintable(certs.error()));
    qputenv(SecondApi::TestCaVariable, QFile::encodeName(certs.caFile()));
    Broker broker;
    QVERIFY(broker.Start());

    SimServer sim;
    QString error;
    SimDevice *grid = sim.addDevice(u"HWE-P1"_s, QHostAddress(u"127.0.0.2"_s));
    SimDevice *solar = sim.addDevice(u"HWE-KWH1"_s, QHostAddress(u"127.0.0.3"_s));
    SimDevice *battery = sim.addDevice(u"HWE-BAT"_s, QHostAddress(u"127.0.0.84"_s),
                                       SecondApi::Port, &error, SimApi::V2);
    QVERIFY2(grid && solar && battery, qPrintable(error));
    const QString batteryName = u"appliance/battery/"_s + BatterySerial;
    grid->setSerial(GridSerial);
    solar->setSerial(SolarSerial);
    battery->setSerial(BatterySerial);
    battery->setTls(certs.serverConfiguration(batteryName));
    battery->addUser(u"local/wattwacht"_s, BatteryToken);
    grid->setPower(gridW);
    solar->setPower(solarW);
    battery->setPower(batteryW);
    QVERIFY2(sim.start(&error), qPrintable(error));
    QVERIFY2(battery->isOpen(), "port 443 is not open (root and a private namespace?)");

    const auto listed = [](const QString &type, const QString &name, const QString &address,
                           const QString &serial) {
        TAdevice d;
        d.PType = type;
        d.PName = name;
        d.IP = address;
        d.MAC = serial;
        return d;
    };
    QTemporaryDir data;
    QVERIFY(WriteDevices(
        data.path(),
        {listed(u"HWE-P1"_s, u"Meterkast"_s, u"127.0.0.2:%1"_s.arg(grid->port()), GridSerial),
         listed(u"HWE-KWH1"_s, u"Omvormer"_s, u"127.0.0.3:%1"_s.arg(solar->port()), SolarSerial),
         listed(u"HWE-BAT"_s, u"Thuisbatterij"_s, u"127.0.0.84"_s, BatterySerial)},
        IntervalMs));
    QVERIFY(SecondApi::SaveDeviceList(data.filePath(SecondApi::DeviceListBaseName()),
                                      {{BatterySerial, batteryName}}));
    Household::HouseholdSettings household;
    household.devices.insert(SolarSerial, {u"Zonnepanelen"_s, Household::Role::Production, {}, {}});
    QVERIFY(Household::SaveHouseholdFile(
        data.filePath(QLatin1String(Household::HouseholdFileName)), household));
    const quint16 metricsPort = EnableMetrics(data.path());
    QVERIFY(metricsPort != 0);
    {
        QSettings links(Mqtt::LinksFileName(data.path()), QSettings::IniFormat);
        Mqtt::Settings s;
        s.enabled = true;
        s.host = u"127.0.0.1"_s;
        s.port = broker.Port();
        s.user = QString::fromLatin1(Broker::User);
        Mqtt::SaveSettings(links, s);
    }
    // The broker's password and the battery's token from a credential file,
    // as systemd hands it over on a server.
    QTemporaryDir secretsDir;
    QVERIFY(WriteSecrets(secretsDir.filePath(QLatin1String(Secrets::CredentialName)),
                         Secrets::BrokerPasswordKey(u"127.0.0.1"_s, broker.Port(),
                                                    QString::fromLatin1(Broker::User))
                                 .toUtf8()
                             + '=' + Broker::Password + '\n'
                             + Secrets::DeviceTokenKey(BatterySerial).toUtf8() + '='
                             + BatteryToken.toUtf8() + '\n'));

    Subscriber sub(broker.Port());
    QVERIFY(sub.WaitConnected());
    HeadlessProcess recorder(data.path());
    QProcessEnvironment env = recorder.Process().processEnvironment();
    env.insert(QLatin1String(Secrets::CredentialsDirectoryVariable), secretsDir.path());
    recorder.Process().setProcessEnvironment(env);
    recorder.Start();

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

QTEST_GUILESS_MAIN(TestHeadlessHousehold)
#include "test_headlesshousehold.moc"
