// Second-API measurements turned into first-API data replies: the recorded
// replies of every product type, the external meters' rules and the pieces
// that need converting (WiFi strength, time stamps).
#include "apiv2/fieldmap.h"
#include "replies/flatten.h"
#include "store/fieldof.h"

#include "plainsupport.h"

#include <QJsonDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The value of the line whose key is exactly key; a null text when absent.
QString ExactValue(const QStringList &lines, const QString &key)
{
    // The ';' is part of the comparison, so the key must match in full: "active_power_factor" does
    // not match the line "active_power_factor_l1;0.95", as a plain prefix search would.
    for (const QString &line : lines) {
        // For "wifi_ssid;My Wi-Fi" the second field is "My Wi-Fi". The blank rule is on by
        // default, so a ';' followed by a blank inside a value does not cut it short.
        if (line.startsWith(key + u';'))
            return FieldOf(line, 2);
    }
    // Null rather than merely empty: the check on absent keys relies on isNull, and a key that is
    // present with an empty value gives an empty text that is not null.
    return {};
}

QStringList FlattenedDataReply(const QByteArray &measurement, const QByteArray &system)
{
    // The check below sits in a lambda because QVERIFY2 leaves its function with a bare return,
    // which a function returning a list does not allow. A failure is still recorded, but the
    // flattening goes on.
    const QByteArray reply = ApiV2::DataReply(measurement, system);
    // The reply must be valid JSON as well as readable by the display path.
    [&] { QVERIFY2(QJsonDocument::fromJson(reply).isObject(), reply.constData()); }();
    return FlattenReply(QString::fromUtf8(reply), 0).lines;
}

} // namespace

// The class has no fields: each test builds its own replies, so tests can be added, moved or run
// singly without any setup.
class TestFieldMap : public QObject
{
    Q_OBJECT
private slots:
    void recordedReplies_data();
    void recordedReplies();
    void prefixesComeFirst();
    void nullsAndNonObjects();
    void textsAreEscaped();
    void wifiStrength_data();
    void wifiStrength();
    void timestamps_data();
    void timestamps();
    void timestampsInTurn();
};

void TestFieldMap::recordedReplies_data()
{
    // The texts in expected are "key;value" pairs that the test takes apart with FieldOf, while
    // absent holds bare keys. A row need not list every member of its reply; what it leaves out is
    // not checked.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("withSystem");
    QTest::addColumn<QStringList>("expected"); // key;value
    QTest::addColumn<QStringList>("absent");

    // The gas meter comes from the list of external meters and must end up as plain members at the
    // top level, its time 14:00:00 on 28 June 2024 written as 240628140000. The absent keys make
    // sure that neither the list itself nor a second-API name such as power_w remains in the
    // result. The keys beginning with montly_ are matched letter for letter, so their spelling
    // here must follow the reply.
    QTest::newRow("P1 3 phases, gas and water")
        << u"HWE-P1"_s << u"measurement_3_phase_with_gas_with_watermeter.json"_s << true
        << QStringList{u"wifi_ssid;My Wi-Fi"_s,
                       u"wifi_strength;46"_s,
                       u"smr_version;50"_s,
                       u"meter_model;ISKRA  2M550T-101"_s,
                       u"unique_id;4E6576657220476F6E6E61204C657420596F7520446F776E"_s,
                       u"active_tariff;2"_s,
                       u"total_power_import_kwh;13779.338"_s,
                       u"total_power_import_t1_kwh;10830.511"_s,
                       u"total_power_import_t2_kwh;2948.827"_s,
                       u"total_power_export_kwh;0"_s,
                       u"total_power_export_t1_kwh;0"_s,
                       u"total_power_export_t2_kwh;0"_s,
                       u"active_power_w;-543"_s,
                       u"active_power_l1_w;-676"_s,
                       u"active_power_l2_w;133"_s,
                       u"active_power_l3_w;0"_s,
                       u"active_current_a;6"_s,
                       u"active_current_l1_a;-4"_s,
                       u"active_current_l2_a;2"_s,
                       u"voltage_sag_l1_count;1"_s,
                       u"voltage_swell_l3_count;0"_s,
                       u"any_power_fail_count;4"_s,
                       u"long_power_fail_count;5"_s,
                       u"total_gas_m3;2569.646"_s,
                       u"gas_timestamp;240628140000"_s,
                       u"gas_unique_id;4E6576657220676F6E6E612072756E2061726F756E64"_s,
                       u"active_power_average_w;123"_s,
                       u"montly_power_peak_w;1111"_s,
                       u"montly_power_peak_timestamp;240604101122"_s}
        << QStringList{u"external"_s, u"timestamp"_s, u"protocol_version"_s, u"power_w"_s};
    // Only the registers per tariff are expected here. The total must stay absent: it is not added
    // up from the tariffs.
    QTest::newRow("P1 1 phase without gas")
        << u"HWE-P1"_s << u"measurement_1_phase_no_gas.json"_s << true
        << QStringList{u"active_power_w;-678"_s, u"active_power_l1_w;-676"_s,
                       u"total_power_import_t1_kwh;10830.511"_s, u"total_power_export_t2_kwh;2876.51"_s,
                       u"wifi_strength;46"_s}
        << QStringList{u"total_gas_m3"_s, u"gas_timestamp"_s, u"active_power_l2_w"_s, u"active_tariff"_s,
                       u"total_power_import_kwh"_s};
    // An id of zeros is no id, but the meters behind it still count.
    QTest::newRow("P1 invalid EAN")
        << u"HWE-P1"_s << u"measurement_invalid_ean.json"_s << false
        << QStringList{u"total_gas_m3;111.111"_s, u"gas_timestamp;240628140000"_s}
        << QStringList{u"unique_id"_s, u"gas_unique_id"_s, u"wifi_ssid"_s, u"wifi_strength"_s};
    // With no usable external meter all three gas members are left out, rather than filled with
    // zero or empty values, while the system reply still contributes its part.
    QTest::newRow("P1 external without id or of unknown type")
        << u"HWE-P1"_s << u"measurement_invalid_external.json"_s << true
        << QStringList{u"wifi_ssid;My Wi-Fi"_s}
        << QStringList{u"total_gas_m3"_s, u"gas_timestamp"_s, u"gas_unique_id"_s};
    // A meter without tariffs has a single register, so its total also appears as tariff 1:
    // 123.456 under both total_power_import_kwh and total_power_import_t1_kwh. Tariff 2 stays
    // absent.
    QTest::newRow("kWh meter 1 phase")
        << u"HWE-KWH1"_s << u"measurement.json"_s << true
        << QStringList{u"total_power_import_kwh;123.456"_s, u"total_power_export_kwh;78.91"_s,
                       u"active_power_w;123"_s, u"active_voltage_v;230"_s, u"active_current_a;1.5"_s,
                       u"active_apparent_current_a;1.6"_s, u"active_reactive_current_a;0.5"_s,
                       u"active_apparent_power_va;345"_s, u"active_reactive_power_var;67"_s,
                       u"active_power_factor;0.95"_s, u"active_frequency_hz;50"_s,
                       u"total_power_import_t1_kwh;123.456"_s, u"total_power_export_t1_kwh;78.91"_s}
        << QStringList{u"active_voltage_l1_v"_s, u"total_gas_m3"_s, u"total_power_import_t2_kwh"_s};
    // The absent active_power_factor is a prefix of the expected active_power_factor_l1, so the
    // absence check only works with an exact key match.
    QTest::newRow("kWh meter 3 phases")
        << u"HWE-KWH3"_s << u"measurement.json"_s << true
        << QStringList{u"active_power_l3_w;-30"_s, u"active_voltage_l2_v;230"_s, u"active_current_l1_a;-0.5"_s,
                       u"active_apparent_current_l2_a;0.9"_s, u"active_reactive_current_l1_a;-0.2"_s,
                       u"active_apparent_power_l3_va;110"_s, u"active_reactive_power_l1_var;-20"_s,
                       u"active_power_factor_l1;0.95"_s, u"active_power_factor_l3;0.85"_s,
                       u"active_frequency_hz;50"_s}
        << QStringList{u"active_power_factor"_s, u"active_voltage_v"_s};
    // The battery's single export total is repeated as tariff 1 just as for the kWh meter, and its
    // charge and cycles come through beside the usual electrical members.
    QTest::newRow("Plug-In Battery")
        << u"HWE-BAT"_s << u"measurement.json"_s << true
        << QStringList{u"active_power_w;1234"_s, u"state_of_charge_pct;50.123"_s, u"cycles;123"_s,
                       u"total_power_import_kwh;123.456"_s, u"total_power_export_kwh;321.654"_s,
                       u"active_voltage_v;230.123"_s, u"active_current_a;5.678"_s,
                       u"active_frequency_hz;50.123"_s, u"total_power_export_t1_kwh;321.654"_s}
        << QStringList{u"active_power_l1_w"_s, u"total_gas_m3"_s};
}

void TestFieldMap::recordedReplies()
{
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(bool, withSystem);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    // An empty system reply must be accepted: the measurement is still converted and only the WiFi
    // members are missing, as the invalid EAN row expects.
    const QByteArray system = withSystem ? TestSupport::FixtureV2(type, u"system.json"_s) : QByteArray();
    const QStringList lines = FlattenedDataReply(TestSupport::FixtureV2(type, file), system);
    // Each key is looked up twice on the same lines, first by its full name and then the way the
    // display does it. When only the second check fails, the value is right but another line that
    // begins with the same text stands before it.
    for (const QString &pair : expected) {
        const QString key = FieldOf(pair, 1);
        QCOMPARE(ExactValue(lines, key), FieldOf(pair, 2));
        // The display path finds members by prefix: it must land on the same line.
        QCOMPARE(FieldValue(lines, key), FieldOf(pair, 2));
    }
    // Any text that is not null fails here, so a member written with an empty value counts as
    // present. The key is printed because the loop covers many of them.
    for (const QString &key : absent)
        QVERIFY2(ExactValue(lines, key).isNull(), qPrintable(key));
}

void TestFieldMap::prefixesComeFirst()
{
    // A shorter name must stand before the longer names that begin with it, so active_power_factor
    // comes before active_power_factor_l1. In the other order a search by prefix for the short
    // name would stop at the long one.
    const auto names = ApiV2::FieldNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // Each pair is looked at once, with i the earlier entry. A text also starts with itself,
        // so the same first-API name entered twice fails here too.
        for (size_t j = i + 1; j < names.size(); ++j) {
            QVERIFY2(!QString(names[i].firstApi).startsWith(QString(names[j].firstApi)),
                     qPrintable(QString(names[j].firstApi) + u" must come before "_s + QString(names[i].firstApi)));
            // Second-API names must be unique, or a lookup by that name could find only one of the
            // entries.
            QVERIFY(names[i].secondApi != names[j].secondApi);
        }
    }
    // The renaming is not one fixed prefix: energy_import becomes total_power_import, while a
    // voltage gains active_ in front. An unknown name gives an empty result, which callers can
    // test for.
    QCOMPARE(ApiV2::FirstApiName(QLatin1String("energy_import_t1_kwh")), QLatin1String("total_power_import_t1_kwh"));
    QCOMPARE(ApiV2::FirstApiName(QLatin1String("voltage_l1_v")), QLatin1String("active_voltage_l1_v"));
    QVERIFY(ApiV2::FirstApiName(QLatin1String("no_such_member")).isEmpty());
}

void TestFieldMap::nullsAndNonObjects()
{
    // Four rules in one reply: a member that is null is dropped, a tariff that is a text passes
    // through as a text, an external meter without a value adds nothing, and a system reply that
    // is not JSON does not spoil the measurement.
    const QByteArray reply = ApiV2::DataReply(QByteArray(R"({"power_w":null,"power_l1_w":12,"tariff":"x",)"
                                                         R"("external":[{"unique_id":"AB","type":"gas_meter",)"
                                                         R"("timestamp":null,"value":null,"unit":"m3"}]})"),
                                              QByteArray("not json"));
    // Compared byte for byte, so the order counts as well: the tariff comes first although the
    // input has power_l1_w before it.
    QCOMPARE(reply, QByteArray(R"({"active_tariff":"x","active_power_l1_w":12})"));
    // Valid JSON that is no object gives an empty object rather than empty bytes, so the result
    // can still be parsed.
    QCOMPARE(ApiV2::DataReply(QByteArray("[1,2]"), QByteArray()), QByteArray("{}"));
    // A total beside a second tariff is no single register.
    QCOMPARE(ApiV2::DataReply(QByteArray(R"({"energy_import_kwh":5,"energy_import_t2_kwh":2})"), QByteArray()),
             QByteArray(R"({"total_power_import_kwh":5,"total_power_import_t2_kwh":2})"));
}

void TestFieldMap::textsAreEscaped()
{
    // The two replies merge into one object, with meter_model from the measurement and wifi_ssid
    // from the system reply. Written back without escaping, the backslash in the network name
    // would pair with the n after it and be read as a line break.
    const QByteArray reply = ApiV2::DataReply(QByteArray(R"({"meter_model":"A \"B\", C"})"),
                                              QByteArray(R"({"wifi_ssid":"Huis\\net"})"));
    // Parsing the reply again checks the texts themselves, whichever valid way of escaping is
    // used.
    const QJsonObject o = QJsonDocument::fromJson(reply).object();
    QCOMPARE(o.value(u"meter_model"_s).toString(), u"A \"B\", C"_s);
    QCOMPARE(o.value(u"wifi_ssid"_s).toString(), u"Huis\\net"_s);
}

void TestFieldMap::wifiStrength_data()
{
    // The expected values lie on a straight line of 2 percent per dBm above -100: for -77 that is
    // 2 * 23 = 46. Outside -100 to -50 the result is held at 0 or 100.
    QTest::addColumn<double>("rssi");
    QTest::addColumn<int>("percent");
    QTest::newRow("recorded") << -77.0 << 46;
    QTest::newRow("no signal") << -100.0 << 0;
    QTest::newRow("below scale") << -120.0 << 0;
    QTest::newRow("full") << -50.0 << 100;
    QTest::newRow("above scale") << -20.0 << 100;
    QTest::newRow("half") << -75.0 << 50;
}

void TestFieldMap::wifiStrength()
{
    QFETCH(double, rssi);
    QFETCH(int, percent);
    QCOMPARE(ApiV2::WifiStrengthPercent(rssi), percent);
}

void TestFieldMap::timestamps_data()
{
    // The compact form is two digits each for year, month, day, hour, minute and second, with no
    // shift of time zone: 2024-06-28T14:12:34 becomes 240628141234.
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("compact");
    QTest::newRow("device time") << u"2024-06-28T14:12:34"_s << u"240628141234"_s;
    QTest::newRow("midnight") << u"2025-01-01T00:00:00"_s << u"250101000000"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("garbage") << u"gisteren"_s << QString();
    // The shape is right but February has no 30th day, so moving digits around is not enough: the
    // date itself must be checked.
    QTest::newRow("impossible date") << u"2024-02-30T10:00:00"_s << QString();
}

void TestFieldMap::timestamps()
{
    QFETCH(QString, iso);
    QFETCH(QString, compact);
    QCOMPARE(ApiV2::CompactTimestamp(iso), compact);
}

// Readings bring the same few moments again and again, in turn with others.
void TestFieldMap::timestampsInTurn()
{
    // The turns repeat a moment directly after another one, and again after garbage and after an
    // empty text. A result must depend on its own input only, never on the call before it. Keep
    // the order: sorting the list or removing its repeats would take away what it tests.
    const QList<std::pair<QString, QString>> turns{
        {u"2024-06-28T14:12:34"_s, u"240628141234"_s}, {u"2024-06-04T10:11:22"_s, u"240604101122"_s},
        {u"2024-06-28T14:12:34"_s, u"240628141234"_s}, {u"gisteren"_s, QString()},
        {u"2024-06-28T14:00:00"_s, u"240628140000"_s}, {u"2024-06-04T10:11:22"_s, u"240604101122"_s},
        {QString(), QString()},                       {u"2024-06-28T14:12:34"_s, u"240628141234"_s},
    };
    for (const auto &[iso, compact] : turns)
        QCOMPARE(ApiV2::CompactTimestamp(iso), compact);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestFieldMap)
#include "test_fieldmap.moc"
