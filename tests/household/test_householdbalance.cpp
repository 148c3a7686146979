// The household's balance now, from the latest reading of each device and
// their roles: signs as the meters report them (the P1 meter negative while
// delivering, a solar meter negative while producing, a battery positive
// while charging), figures summed per role, and every figure that cannot be
// known absent rather than guessed (no P1 meter, no production meter, a
// device that has not answered lately, a reading without a power).
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

#include "history/replysample.h"
#include "household/balance.h"
#include "plainsupport.h"

using namespace Household;
using namespace Qt::StringLiterals;

namespace {

// A NaN, which is unequal even to itself: figures that may be absent have to be checked with
// isnan, not with ==.
constexpr double None = History::Missing;

// One device of a test row. The rows fill it by position and stop at the last field they need, so
// the order of the fields and their defaults are part of every row.
struct Dev
{
    QString type;
    Role role = Role::None; // the user's choice
    double power = None;
    // False stands for a device that has not answered lately. Its power is still filled in, and
    // the balance must not use it.
    bool fresh = true;
    double soc = None;
};

// Never reset, so that no two devices share a serial. The settings are keyed by serial, and a
// repeated one would overwrite another device's role.
int g_serial = 0;

// Builds the readings and enters each device's role in settings under the same serial. The balance
// must be given these same settings, or the roles chosen in the row are lost.
std::vector<DeviceNow> Devices(const QList<Dev> &list, HouseholdSettings *settings)
{
    std::vector<DeviceNow> out;
    for (const Dev &d : list) {
        DeviceNow n;
        n.sample.device = u"dev%1"_s.arg(++g_serial);
        n.sample.type = d.type;
        n.sample.v[History::Power] = d.power;
        n.fresh = d.fresh;
        n.stateOfChargePct = d.soc;
        settings->devices.insert(n.sample.device, {QString(), d.role, std::nullopt, {}});
        out.push_back(n);
    }
    return out;
}

using Figures = QList<double>; // import, export, production, charge, discharge, consumption

Figures FiguresOf(const BalanceNow &b)
{
    // Absent becomes NaN, so that a known zero and an unknown figure stay different in the
    // comparison.
    const auto v = [](const std::optional<double> &o) { return o ? *o : None; };
    return {v(b.gridImportW), v(b.gridExportW), v(b.productionW), v(b.batteryChargeW),
            v(b.batteryDischargeW), v(b.consumptionW)};
}

// The same figures, absent where absent, within a milliwatt.
bool Same(const Figures &a, const Figures &b)
{
    // A figure absent on one side only is a difference; absent on both sides is equal, which a
    // plain comparison of NaN would deny.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && std::abs(a[i] - b[i]) > 1e-3))
            return false;
    return a.size() == b.size();
}

// For the message of a failed row: a dash marks an absent figure, which keeps the six positions
// readable.
QString Text(const Figures &f)
{
    QStringList parts;
    for (double d : f)
        parts.append(std::isnan(d) ? u"-"_s : QString::number(d, 'f', 3));
    return parts.join(u" "_s);
}

// A sample of a recorded data reply.
History::Sample FromFixture(const QString &type, const QString &serial)
{
    const QJsonObject o = QJsonDocument::fromJson(TestSupport::Fixture(type, u"data.json"_s)).object();
    const auto lookup = [&o](const QString &key) {
        const QJsonValue v = o.value(key);
        // Seventeen significant digits bring a double back unchanged from its text, so 45.252
        // stays exact. A key that is missing or not a number gives a null string.
        return v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : QString();
    };
    return History::SampleFromReply(lookup, serial, type, 0);
}

} // namespace

// This has to stand outside the namespace, as it specializes a Qt template. It lets the rows carry
// lists of Dev.
Q_DECLARE_METATYPE(Dev)

class TestBalance : public QObject
{
    Q_OBJECT

private slots:
    void balanceNow_data();
    void balanceNow();
    void recordedReplies();
    void stateOfCharge();
};

void TestBalance::balanceNow_data()
{
    QTest::addColumn<QList<Dev>>("devices");
    QTest::addColumn<Figures>("expected");

    // The P1 meter and the battery have no role in most rows: their type alone makes them the grid
    // meter and a battery. A kWh meter or socket counts only by the role the user chose.
    const QString p1 = u"HWE-P1"_s, kwh1 = u"HWE-KWH1"_s, kwh3 = u"HWE-KWH3"_s,
                  skt = u"HWE-SKT"_s, bat = u"HWE-BAT"_s;
    // Consumption worked out: import - export + production + discharge - charge.
    QTest::newRow("sunny, battery charging")
        << QList<Dev>{{p1, Role::None, -1200}, {kwh3, Role::Production, -3500},
                      {bat, Role::None, 800}}
        << Figures{0, 1200, 3500, 800, 0, 1500}; // 0 - 1200 + 3500 + 0 - 800
    QTest::newRow("evening, battery discharging")
        << QList<Dev>{{p1, Role::None, 300}, {kwh1, Role::Production, -0.4},
                      {bat, Role::None, -700}}
        << Figures{300, 0, 0, 0, 700, 1000}; // 300 - 0 + 0 + 700 - 0; 0.4 W is noise
    // A positive power on a production meter gives a production of 0, not -5. The 5 W are already
    // part of the 305 W imported.
    QTest::newRow("inverter's own draw is consumption")
        << QList<Dev>{{p1, Role::None, 305}, {kwh1, Role::Production, 5}}
        << Figures{305, 0, 0, None, None, 305};
    // Without a battery its figures are absent, but consumption is still known: 250 + 1000 = 1250.
    // A battery that is silent, further down, makes it unknown.
    QTest::newRow("no battery")
        << QList<Dev>{{p1, Role::None, 250}, {kwh1, Role::Production, -1000}}
        << Figures{250, 0, 1000, None, None, 1250};
    QTest::newRow("two production meters summed")
        << QList<Dev>{{kwh1, Role::Production, -600}, {p1, Role::None, -100},
                      {skt, Role::Production, -300}}
        << Figures{0, 100, 900, None, None, 800};
    // Charging and discharging are summed apart: 1500 and 200 stay two figures and are not netted
    // to 1300.
    QTest::newRow("kWh meter in front of a battery")
        << QList<Dev>{{p1, Role::None, 100}, {kwh1, Role::Production, -2000},
                      {kwh3, Role::Battery, 1500}, {bat, Role::None, -200}}
        << Figures{100, 0, 2000, 1500, 200, 800}; // 100 + 2000 + 200 - 1500
    // The 700 W of the socket already lie within what the house draws: 900 + 100 = 1000. Adding
    // them would count them twice.
    QTest::newRow("consumers are part of the house, not added")
        << QList<Dev>{{p1, Role::None, 900}, {kwh1, Role::Production, -100},
                      {skt, Role::Consumption, 700}}
        << Figures{900, 0, 100, None, None, 1000};
    QTest::newRow("no production meter: consumption unknown")
        << QList<Dev>{{p1, Role::None, 400}, {skt, Role::Consumption, 50}}
        << Figures{400, 0, None, None, None, None};
    QTest::newRow("solar meter without a role is not production")
        << QList<Dev>{{p1, Role::None, -400}, {kwh1, Role::None, -1000}}
        << Figures{0, 400, None, None, None, None};
    // The battery does answer, so its discharge is a known 0 while it charges.
    QTest::newRow("no P1 meter: grid and consumption unknown")
        << QList<Dev>{{kwh1, Role::Production, -1000}, {bat, Role::None, 200}}
        << Figures{None, None, 1000, 200, 0, None};
    QTest::newRow("P1 meter silent")
        << QList<Dev>{{p1, Role::None, 400, false}, {kwh1, Role::Production, -1000}}
        << Figures{None, None, 1000, None, None, None};
    QTest::newRow("P1 reading without a power")
        << QList<Dev>{{p1, Role::None, None}, {kwh1, Role::Production, -1000}}
        << Figures{None, None, 1000, None, None, None};
    // The 1000 W of the meter that answers would be too low as a total, so production is absent
    // altogether, and consumption with it.
    QTest::newRow("one of two production meters silent")
        << QList<Dev>{{p1, Role::None, 400}, {kwh1, Role::Production, -1000},
                      {skt, Role::Production, -300, false}}
        << Figures{400, 0, None, None, None, None};
    QTest::newRow("battery silent: its figures and consumption unknown")
        << QList<Dev>{{p1, Role::None, 400}, {kwh1, Role::Production, -1000},
                      {bat, Role::None, 300, false}}
        << Figures{400, 0, 1000, None, None, None};
    // The first P1 meter in the list counts. With the second added the grid would come to -4600
    // instead of 400.
    QTest::newRow("second P1 meter left out")
        << QList<Dev>{{p1, Role::None, 400}, {kwh1, Role::Production, -100}, {p1, Role::None, -5000}}
        << Figures{400, 0, 100, None, None, 500};
}

void TestBalance::balanceNow()
{
    QFETCH(QList<Dev>, devices);
    QFETCH(Figures, expected);
    HouseholdSettings settings;
    const Figures got = FiguresOf(BalanceOf(Devices(devices, &settings), settings));
    // The message prints both lists, since a bare failure would not show which of the six figures
    // differs.
    QVERIFY2(Same(got, expected), qPrintable(u"got "_s + Text(got) + u", expected "_s + Text(expected)));
}

void TestBalance::recordedReplies()
{
    // The recorded P1 meter delivers 543 W; the recorded kWh1 meter on solar
    // panels reports its 45.252 W of output as a negative power.
    HouseholdSettings settings;
    // The serial is in lower case here and in capitals in the sample below. The production checked
    // further down is known only if the role is found in spite of that.
    settings.devices.insert(u"kwh"_s, {u"Zonnepanelen"_s, Role::Production, std::nullopt, {}});
    std::vector<DeviceNow> devices(2);
    // The P1 meter has no entry in the settings at all; its type is enough to make it the grid
    // meter.
    devices[0].sample = FromFixture(u"HWE-P1"_s, u"p1"_s);
    devices[1].sample = FromFixture(u"HWE-KWH1"_s, u"KWH"_s);
    const BalanceNow b = BalanceOf(devices, settings);
    QCOMPARE(b.gridMeter, u"p1"_s);
    QCOMPARE(*b.gridImportW, 0.0);
    QCOMPARE(*b.gridExportW, 543.0);
    QCOMPARE(*b.productionW, 45.252);
    // No battery in the list means no figure, rather than a charge of 0.
    QVERIFY(!b.batteryChargeW);
    QCOMPARE(*b.consumptionW, 0.0); // 0 - 543 + 45.252 is below zero: none
}

void TestBalance::stateOfCharge()
{
    HouseholdSettings settings;
    const std::vector<DeviceNow> devices
        = Devices({{u"HWE-BAT"_s, Role::None, 100, true, 40}, {u"HWE-BAT"_s, Role::None, 100, true, 60},
                   {u"HWE-BAT"_s, Role::None, 100, false, 0}},
                  &settings);
    // The mean of the two batteries that answer: (40 + 60) / 2 = 50. The silent one would pull it
    // down to 33.3 if its 0 were counted.
    QCOMPARE(*BalanceOf(devices, settings).batteryChargePct, 50.0);
    // Without any battery the charge is absent; a 0 would read as an empty one.
    QVERIFY(!BalanceOf({}, settings).batteryChargePct);
}

QTEST_GUILESS_MAIN(TestBalance)
#include "test_householdbalance.moc"
