// The simulator's second-API devices: routes over the wire, the battery
// group's changes, live measurements and the command line's "v2:".
#include "batteries.h"
#include "devicemodel.h"
#include "fixtures.h"
#include "rawhttp.h"
#include "simargs.h"
#include "simserver.h"
#include "plainsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using TestSupport::FixtureV2;
using namespace Qt::StringLiterals;

namespace {

// Each device listens on a loopback address of its own, so they can't collide whatever port they
// get.
const QHostAddress kP1(u"127.0.0.80"_s);
const QHostAddress kBattery(u"127.0.0.81"_s);
const QHostAddress kKwh1(u"127.0.0.82"_s);

// Text that is invalid or holds no object gives an empty object, so a lookup in it yields a
// default value and the comparison that follows fails.
QJsonObject Object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QByteArray ErrorCode(const QByteArray &body)
{
    return Object(body).value(u"error"_s).toString().toUtf8();
}

} // namespace

// The devices are set up once and shared by the tests that go over the wire. A test that changes
// one has to put it back or, like identifyCounts(), compare with the value it found.
class TestDevsimV2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixturesEmbedded();
    void routes_data();
    void routes();
    void batteriesPut_data();
    void batteriesPut();
    void batteriesOverTheWire();
    void identifyCounts();
    void liveMeasurement();
    void liveBattery();
    void deviceArg_data();
    void deviceArg();

private:
    SimServer m_server;
    // Keyed by product type, so there can be one device of each type; a second one would replace
    // the first in this table.
    QHash<QString, SimDevice *> m_devices;
};

// QtTest runs this slot before all others and, if it fails, doesn't run them, so no test has to
// check that its device exists.
void TestDevsimV2::initTestCase()
{
    const QList<std::pair<QString, QHostAddress>> devices{
        {u"HWE-P1"_s, kP1}, {u"HWE-BAT"_s, kBattery}, {u"HWE-KWH1"_s, kKwh1}};
    for (const auto &[type, address] : devices) {
        QString error;
        // Port 0 lets the system choose a free port when the server starts, so runs don't depend
        // on a fixed port being free.
        SimDevice *device = m_server.addDevice(type, address, 0, &error, SimApi::V2);
        QVERIFY2(device, qPrintable(error));
        m_devices.insert(type, device);
    }
    QString error;
    // A socket exists only with the first API and a battery only with the second. The address is
    // one no other device uses, so the refusal can't come from a clash, and it comes from
    // addDevice() before anything listens.
    QVERIFY(!m_server.addDevice(u"HWE-SKT"_s, QHostAddress(u"127.0.0.83"_s), 0, &error, SimApi::V2));
    QVERIFY(!m_server.addDevice(u"HWE-BAT"_s, QHostAddress(u"127.0.0.83"_s), 0, &error, SimApi::V1));
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

// Every recorded reply is built in byte for byte, and the battery group is
// written back exactly as recorded.
void TestDevsimV2::fixturesEmbedded()
{
    // The recordings of the second API lie in a directory next to those of the first.
    const QDir root(TestSupport::FixtureDir() + u"/../fixtures-v2"_s);
    const QStringList types = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(SimFixtures::ProductTypes(SimApi::V2), types);
    for (const QString &type : types) {
        const QStringList files = QDir(root.filePath(type)).entryList(QDir::Files, QDir::Name);
        QCOMPARE(SimFixtures::Files(type, SimApi::V2), files);
        for (const QString &file : files) {
            QCOMPARE(SimFixtures::Bytes(type, file, SimApi::V2), FixtureV2(type, file));
            // A meter may have several recordings of the battery group, so they are found by the
            // start of their name; each must survive reading and writing without a changed byte.
            if (file.startsWith(u"batteries"))
                QCOMPARE(BatteriesJson(BatteriesFromJson(FixtureV2(type, file))), FixtureV2(type, file));
        }
    }
}

void TestDevsimV2::routes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("file");      // the recorded body, when there is one
    QTest::addColumn<QByteArray>("error"); // the error code, when there is one

    QTest::newRow("device") << u"HWE-BAT"_s << QByteArray("GET") << QByteArray("/api") << 200 << u"device.json"_s
                            << QByteArray();
    // Without a command that picks a file, the P1 meter serves this recording, which has gas and
    // water meters behind it.
    QTest::newRow("richest P1 measurement")
        << u"HWE-P1"_s << QByteArray("GET") << QByteArray("/api/measurement") << 200
        << u"measurement_3_phase_with_gas_with_watermeter.json"_s << QByteArray();
    QTest::newRow("plain measurement") << u"HWE-KWH1"_s << QByteArray("GET") << QByteArray("/api/measurement")
                                       << 200 << u"measurement.json"_s << QByteArray();
    QTest::newRow("system") << u"HWE-P1"_s << QByteArray("GET") << QByteArray("/api/system") << 200
                            << u"system.json"_s << QByteArray();
    QTest::newRow("telegram") << u"HWE-P1"_s << QByteArray("GET") << QByteArray("/api/telegram") << 200
                              << u"telegram.txt"_s << QByteArray();
    QTest::newRow("batteries") << u"HWE-KWH1"_s << QByteArray("GET") << QByteArray("/api/batteries") << 200
                               << u"batteries.json"_s << QByteArray();
    // What a device can't do is answered with 404, as if the path didn't exist. A known path asked
    // with the wrong method gives 405, as the rows further down show.
    QTest::newRow("battery has no telegram") << u"HWE-BAT"_s << QByteArray("GET") << QByteArray("/api/telegram")
                                             << 404 << QString() << QByteArray("request:not-found");
    QTest::newRow("battery controls no batteries")
        << u"HWE-BAT"_s << QByteArray("GET") << QByteArray("/api/batteries") << 404 << QString()
        << QByteArray("request:not-found");
    QTest::newRow("first API's path") << u"HWE-P1"_s << QByteArray("GET") << QByteArray("/api/v1/data") << 404
                                      << QString() << QByteArray("request:not-found");
    QTest::newRow("identify by GET") << u"HWE-P1"_s << QByteArray("GET") << QByteArray("/api/system/identify")
                                     << 405 << QString() << QByteArray("request:method-not-allowed");
    QTest::newRow("measurement by PUT") << u"HWE-P1"_s << QByteArray("PUT") << QByteArray("/api/measurement")
                                        << 405 << QString() << QByteArray("request:method-not-allowed");
    // Success without content: the row names neither a file nor an error, and routes() then checks
    // that the body is empty.
    QTest::newRow("identify") << u"HWE-BAT"_s << QByteArray("PUT") << QByteArray("/api/system/identify") << 204
                              << QString() << QByteArray();
}

void TestDevsimV2::routes()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QString, file);
    QFETCH(QByteArray, error);
    // A PUT carries an empty object as its body; the other requests have none.
    const RawReply reply = Exchange(m_devices.value(type), HttpRequest(method, path, method == "PUT" ? "{}" : ""));
    QVERIFY(reply.connected);
    QCOMPARE(reply.status, status);
    if (!file.isEmpty())
        QCOMPARE(reply.body, FixtureV2(type, file));
    if (!error.isEmpty()) {
        QCOMPARE(ErrorCode(reply.body), error);
        // Error replies must be marked as JSON too, also where the path itself would have served
        // plain text, such as the telegram.
        QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
    }
    if (status == 204)
        QVERIFY(reply.body.isEmpty());
}

void TestDevsimV2::batteriesPut_data()
{
    // Every row starts from the recorded group: mode zero, both permissions and a target of -400
    // W. Rows that expect status 400 repeat these values, since a refused request must change
    // nothing.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("mode"); // after the request
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<double>("target");
    QTest::addColumn<QByteArray>("error");

    const QStringList both{u"charge_allowed"_s, u"discharge_allowed"_s};
    // The target follows from the mode: 1600 W when filling and 0 W in standby.
    QTest::newRow("to full") << QByteArray(R"({"mode":"to_full"})") << 200 << QByteArray("to_full") << both << 1600.0
                             << QByteArray();
    QTest::newRow("standby") << QByteArray(R"({"mode":"standby"})") << 200 << QByteArray("standby") << both << 0.0
                             << QByteArray();
    // Asking for the mode that is already set succeeds and keeps the target at -400 W.
    QTest::newRow("zero again") << QByteArray(R"({"mode":"zero"})") << 200 << QByteArray("zero") << both << -400.0
                                << QByteArray();
    // A member that is left out keeps its value: only the permissions change here.
    QTest::newRow("charge only") << QByteArray(R"({"permissions":["charge_allowed"]})") << 200 << QByteArray("zero")
                                 << QStringList{u"charge_allowed"_s} << -400.0 << QByteArray();
    QTest::newRow("unknown mode") << QByteArray(R"({"mode":"turbo"})") << 400 << QByteArray("zero") << both << -400.0
                                  << QByteArray("json:parameter-invalid-value:mode");
    QTest::newRow("mode of wrong type") << QByteArray(R"({"mode":1})") << 400 << QByteArray("zero") << both
                                        << -400.0 << QByteArray("json:parameter-invalid-type:mode");
    QTest::newRow("unknown permission") << QByteArray(R"({"permissions":["fly"]})") << 400 << QByteArray("zero")
                                        << both << -400.0 << QByteArray("json:parameter-invalid-value:permissions");
    // One unknown member is enough to refuse the request, even beside a valid mode; the error code
    // names that member.
    QTest::newRow("unknown member") << QByteArray(R"({"mode":"zero","colour":"red"})") << 400 << QByteArray("zero")
                                    << both << -400.0 << QByteArray("json:parameter-unknown:colour");
    // The mode by itself would be fine, but permissions can't be sent along with to_full. The mode
    // stays zero, so the request is taken as a whole or not at all.
    QTest::newRow("permissions while filling")
        << QByteArray(R"({"mode":"to_full","permissions":[]})") << 400 << QByteArray("zero") << both << -400.0
        << QByteArray("request:permissions-read-only");
    // An array is valid JSON, but only an object is accepted, so it gets the same code as
    // unreadable text would suggest: json:invalid.
    QTest::newRow("no object") << QByteArray("[]") << 400 << QByteArray("zero") << both << -400.0
                               << QByteArray("json:invalid");
    // At least one member has to be given; an empty object is no harmless success.
    QTest::newRow("empty object") << QByteArray("{}") << 400 << QByteArray("zero") << both << -400.0
                                  << QByteArray("json:parameter-missing");
}

void TestDevsimV2::batteriesPut()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, mode);
    QFETCH(QStringList, permissions);
    QFETCH(double, target);
    QFETCH(QByteArray, error);
    SimBatteries batteries = BatteriesFromJson(FixtureV2(u"HWE-P1"_s, u"batteries.json"_s));
    const SimBatteriesReply reply = ApplyBatteriesPut(&batteries, body);
    QCOMPARE(reply.status, status);
    QCOMPARE(batteries.mode, mode);
    QCOMPARE(batteries.permissions, permissions);
    QCOMPARE(batteries.targetPowerW, target);
    // Success answers with the whole group as it now is, not with just the members that were sent.
    if (status == 200)
        QCOMPARE(reply.body, BatteriesJson(batteries));
    else
        QCOMPARE(ErrorCode(reply.body), error);
}

// A PUT changes what the next GET shows.
void TestDevsimV2::batteriesOverTheWire()
{
    SimDevice *meter = m_devices.value(u"HWE-KWH1"_s);
    const SimBatteries before = meter->batteries();
    const RawReply put = Put(meter, "/api/batteries", R"({"mode":"standby"})");
    QCOMPARE(put.status, 200);
    QCOMPARE(Object(put.body).value(u"mode"_s).toString(), u"standby"_s);
    const RawReply get = Get(meter, "/api/batteries");
    QCOMPARE(Object(get.body).value(u"mode"_s).toString(), u"standby"_s);
    QCOMPARE(Object(get.body).value(u"target_power_w"_s).toDouble(), 0.0);
    // The device keeps the body as it was received, byte for byte, and finds it by path.
    QCOMPARE(meter->lastPutBody("/api/batteries"), QByteArray(R"({"mode":"standby"})"));
    // The device is shared, and routes() expects its recorded batteries.json, so the old group has
    // to come back.
    meter->setBatteries(before);
}

void TestDevsimV2::identifyCounts()
{
    SimDevice *p1 = m_devices.value(u"HWE-P1"_s);
    // Other tests may have asked this device already, so only the difference counts.
    const int before = p1->identifyCount();
    QCOMPARE(Put(p1, "/api/system/identify", {}).status, 204);
    QCOMPARE(Put(p1, "/api/system/identify", {}).status, 204);
    QCOMPARE(p1->identifyCount(), before + 2);
    // A refused GET must not count as an identification.
    QCOMPARE(Get(p1, "/api/system/identify").status, 405);
    QCOMPARE(p1->identifyCount(), before + 2);
}

// Power wanders, the energy of the running tariff rises, the gas meter behind
// the P1 meter creeps up with its time stamp, the device time follows the
// clock; the member list stays as recorded.
void TestDevsimV2::liveMeasurement()
{
    // The model is used without a server. The caller passes the time to handle(), so an hour goes
    // by without waiting.
    SimDeviceModel p1(u"HWE-P1"_s, SimApi::V2);
    p1.setLive(true, 5);
    const QDateTime start(QDate(2024, 6, 28), QTime(14, 0));
    const QByteArray recorded = FixtureV2(u"HWE-P1"_s, p1.dataFile());
    // The reply isn't needed: this request fixes the time from which the next one measures what
    // has passed.
    p1.handle("GET", "/api/measurement", {}, start);
    const QByteArray later = p1.handle("GET", "/api/measurement", {}, start.addSecs(3600)).body;
    const QJsonObject was = Object(recorded);
    const QJsonObject now = Object(later);
    // QJsonObject gives its keys sorted, so this compares which members there are and not their
    // order.
    QCOMPARE(now.keys(), was.keys());
    QVERIFY(now.value(u"power_w"_s).toDouble() != was.value(u"power_w"_s).toDouble());
    QCOMPARE(now.value(u"timestamp"_s).toString(), u"2024-06-28T15:00:00"_s);
    const double exported = now.value(u"energy_export_t2_kwh"_s).toDouble() - was.value(u"energy_export_t2_kwh"_s).toDouble();
    QVERIFY2(exported > 0, qPrintable(QString::fromUtf8(later)));
    // The total must rise by just as much as the running tariff. Both are differences of doubles,
    // which QCOMPARE compares with a small tolerance.
    QCOMPARE(now.value(u"energy_export_kwh"_s).toDouble() - was.value(u"energy_export_kwh"_s).toDouble(), exported);
    const QJsonArray external = now.value(u"external"_s).toArray();
    QCOMPARE(external.size(), 2);
    const QJsonObject gas = external.at(0).toObject();
    QCOMPARE(gas.value(u"timestamp"_s).toString(), u"2024-06-28T15:00:00"_s);
    QVERIFY(gas.value(u"value"_s).toDouble() > 2569.646);
    // Only the gas meter moves; the second external meter keeps its value.
    QCOMPARE(external.at(1).toObject().value(u"value"_s).toDouble(), 123.456);
}

// A charging battery fills; the battery group of a meter moves towards its
// target.
void TestDevsimV2::liveBattery()
{
    SimDeviceModel battery(u"HWE-BAT"_s, SimApi::V2);
    QCOMPARE(battery.dataFile(), u"measurement.json"_s);
    battery.setLive(true, 2);
    const QDateTime start(QDate(2024, 6, 28), QTime(14, 0));
    battery.handle("GET", "/api/measurement", {}, start);
    const QJsonObject later = Object(battery.handle("GET", "/api/measurement", {}, start.addSecs(600)).body);
    const double soc = later.value(u"state_of_charge_pct"_s).toDouble();
    // Ten minutes of charging must raise the charge above its starting value, and it may not pass
    // 100 percent.
    QVERIFY2(soc > 50.123 && soc <= 100.0, qPrintable(QString::number(soc)));
    QVERIFY(later.value(u"energy_import_kwh"_s).toDouble() > 123.456);

    SimDeviceModel meter(u"HWE-KWH1"_s, SimApi::V2);
    meter.setLive(true);
    QCOMPARE(meter.handle("PUT", "/api/batteries", R"({"mode":"to_full"})", start).status, 200);
    // A start value far from the target, so that the check below can't pass unless a reply was
    // read.
    double power = -404;
    // The time is the same in every request, so the approach to the target can't depend on the
    // clock; 30 requests must be enough to get within 1 W of 1600.
    for (int i = 0; i < 30; ++i)
        power = Object(meter.handle("GET", "/api/batteries", {}, start).body).value(u"power_w"_s).toDouble();
    QVERIFY2(qAbs(power - 1600) <= 1, qPrintable(QString::number(power)));
}

void TestDevsimV2::deviceArg_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("secondApi");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    QTest::newRow("first API") << u"HWE-P1"_s << true << false << u"127.0.0.2"_s << -1;
    QTest::newRow("second API") << u"v2:HWE-P1@127.0.0.5:8443"_s << true << true << u"127.0.0.5"_s << 8443;
    // A battery has only the second API, so its type alone is enough to choose it.
    QTest::newRow("battery needs no prefix") << u"HWE-BAT"_s << true << true << u"127.0.0.2"_s << -1;
    QTest::newRow("battery with prefix") << u"v2:HWE-BAT@127.0.0.9"_s << true << true << u"127.0.0.9"_s << -1;
    // The prefix can't give a type an API it doesn't have, which is the rule addDevice() keeps in
    // initTestCase() too.
    QTest::newRow("socket has no second API") << u"v2:HWE-SKT"_s << false << false << QString() << 0;
    QTest::newRow("prefix on LAN address") << u"v2:HWE-P1@192.168.1.5"_s << false << false << QString() << 0;
    // With the prefix taken off no type is left, so the text is refused.
    QTest::newRow("prefix alone") << u"v2:"_s << false << false << QString() << 0;
}

void TestDevsimV2::deviceArg()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(bool, secondApi);
    QFETCH(QString, address);
    QFETCH(int, port);
    SimDeviceArg arg;
    QString error;
    QCOMPARE(ParseDeviceArg(text, 1, &arg, &error), ok);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(arg.api == SimApi::V2, secondApi);
    QCOMPARE(arg.address, QHostAddress(address));
    QCOMPARE(arg.port, port);
}

// The macro's QCoreApplication provides the event loop that Qt's sockets work with; no GUI is
// needed.
QTEST_GUILESS_MAIN(TestDevsimV2)
#include "test_devsim_v2.moc"
