// The household kept as the window and the recorder will: a P1 meter, a
// solar kWh meter and a battery read every 10 s with a clock the test steps.
// The figures worked out by hand; a device that stops answering takes its
// figures (and the consumption) with it once its reading is old, and is
// told once; the quarter-hour projected above the month's peak is told once;
// a peak of last month is not used; a device that leaves the list is gone.
// A tile's state: the device's latest reading, old or fresh, and whether it
// answers.
#include <QDateTime>
#include <QTest>

#include "household/monitor.h"

using namespace Household;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Sec = 1000;
constexpr int IntervalMs = 10 * 1000;
// 2024-03-05 12:00:00 UTC: a quarter starts.
constexpr qint64 T0 = 1709640000000;
const QString P1 = u"p1"_s, Solar = u"solar"_s, Battery = u"bat"_s;

History::Sample Sample(const QString &serial, qint64 ms, double watts, double import = History::Missing)
{
    History::Sample s;
    s.device = serial;
    s.utcMs = ms;
    s.v[History::Power] = watts;
    s.v[History::ImportTotal] = import;
    return s;
}

HouseholdSettings Settings()
{
    HouseholdSettings s;
    s.devices.insert(Solar, {u"Zonnepanelen"_s, Role::Production, std::nullopt, {}});
    return s;
}

// Every device answers every 10 s from `from` to `to` (inclusive); the P1
// meter imports 3000 W (its counter 1000 kWh at T0), the panels give
// 1000 W, the battery takes 500 W. Devices in `silent` do not answer.
// Returns the events told on the way.
QStringList Run(Monitor &m, qint64 from, qint64 to, const QStringList &silent = {})
{
    QStringList told;
    for (qint64 t = from; t <= to; t += IntervalMs) {
        const double import = 1000 + 3.0 * double(t - T0) / (3600.0 * Sec);
        if (!silent.contains(P1))
            m.Reading(Sample(P1, t, 3000, import), History::Missing, t);
        if (!silent.contains(Solar))
            m.Reading(Sample(u"SOLAR"_s, t, -1000), History::Missing, t);
        if (!silent.contains(Battery)) {
            Live::Reading battery; // as the live layer's feed hands it on
            battery.sample = Sample(Battery, t, 500);
            battery.stateOfChargePct = 60;
            m.Put(battery, t);
        }
        for (const Event &e : m.TakeEvents(t))
            told.append(u"%1 %2"_s.arg((t - T0) / Sec).arg(int(e.kind)));
    }
    return told;
}

QString Line(const std::optional<double> &v)
{
    return v ? QString::number(*v) : u"-"_s;
}

// grid import, export, production, charge, discharge, consumption
QString Now(const Figures &f)
{
    return QStringList{Line(f.now.gridImportW), Line(f.now.gridExportW), Line(f.now.productionW),
                       Line(f.now.batteryChargeW), Line(f.now.batteryDischargeW),
                       Line(f.now.consumptionW)}
        .join(u' ');
}

} // namespace

class TestMonitor : public QObject
{
    Q_OBJECT

private slots:
    void household();
    void lastMonthsPeakUnused();
};

void TestMonitor::household()
{
    Monitor m(Settings());
    m.SetDevices({{P1, u"HWE-P1"_s}, {Solar, u"HWE-KWH1"_s}, {Battery, u"HWE-BAT"_s}}, T0);
    QCOMPARE(m.GridMeter(), P1);
    QCOMPARE(m.Devices().at(1).role, Role::Production);
    m.SetMonthPeak(QuarterPeak{T0 - 3600 * Sec, 2800});
    const qint64 stale = StaleAfterMs(IntervalMs);
    QCOMPARE(stale, 30 * Sec);

    // Before any reading nothing is known.
    QCOMPARE(Now(m.FiguresAt(T0, stale)), u"- - - - - -"_s);
    // 3000 W projected for the quarter from its first reading on, above the
    // peak of 2800 W: told once, not again at every reading.
    const QString capacity = QString::number(int(EventKind::CapacityAbovePeak));
    QCOMPARE(Run(m, T0, T0 + 300 * Sec), QStringList{u"0 "_s + capacity});
    // 3000 - 0 + 1000 + 0 - 500
    const Figures f = m.FiguresAt(T0 + 305 * Sec, stale);
    QCOMPARE(Now(f), u"3000 0 1000 500 0 3500"_s);
    QCOMPARE(f.capacityProjectedW.value_or(-1), 3000.0);
    QCOMPARE(*f.now.batteryChargePct, 60.0);
    QCOMPARE(f.utcMs, T0 + 300 * Sec);

    // The panels' meter stops answering after 300 s: 30 s later its reading
    // is old, production and consumption are no longer known; at 420 s it
    // has been silent for two minutes.
    QStringList told = Run(m, T0 + 310 * Sec, T0 + 330 * Sec, {Solar});
    QCOMPARE(Now(m.FiguresAt(T0 + 330 * Sec, stale)), u"3000 0 1000 500 0 3500"_s);
    told += Run(m, T0 + 340 * Sec, T0 + 600 * Sec, {Solar});
    QCOMPARE(Now(m.FiguresAt(T0 + 340 * Sec, stale)), u"3000 0 - 500 0 -"_s);
    QCOMPARE(told, QStringList{u"420 %1"_s.arg(int(EventKind::DeviceSilent))});
    // Its tile: old figures at 340 s, still answering; silent since 300 s
    // from 420 s on. A serial the list does not hold has no state.
    Monitor::DeviceState solar = m.StateOf(u"SOLAR"_s, T0 + 340 * Sec, stale);
    QVERIFY(solar.answering && solar.latest && !solar.latest->fresh);
    QCOMPARE(solar.latest->sample.v[History::Power], -1000.0);
    solar = m.StateOf(Solar, T0 + 420 * Sec, stale);
    QVERIFY(!solar.answering);
    QCOMPARE(solar.lastAnswerMs, T0 + 300 * Sec);
    QVERIFY(m.StateOf(P1, T0 + 600 * Sec, stale).latest->fresh);
    QCOMPARE(m.StateOf(u"other"_s, T0 + 600 * Sec, stale).lastAnswerMs, -1);

    // The panels answer again (told once) and the battery leaves the list:
    // its figures go, without an event.
    m.SetDevices({{P1, u"HWE-P1"_s}, {Solar, u"HWE-KWH1"_s}}, T0 + 610 * Sec);
    QCOMPARE(Run(m, T0 + 610 * Sec, T0 + 700 * Sec), QStringList{u"610 %1"_s.arg(int(EventKind::DeviceBack))});
    QCOMPARE(Now(m.FiguresAt(T0 + 700 * Sec, stale)), u"3000 0 1000 - - 4000"_s);
    QVERIFY(!m.FiguresAt(T0 + 700 * Sec, stale).now.batteryChargePct);
}

void TestMonitor::lastMonthsPeakUnused()
{
    // A peak of February, handed in and not refreshed, says nothing about
    // March: the floor of 2.5 kW is the mark, and 2000 W stays below it.
    const qint64 march = QDateTime(QDate(2024, 3, 1), QTime(0, 0)).toMSecsSinceEpoch();
    Monitor m(Settings());
    m.SetDevices({{P1, u"HWE-P1"_s}}, march);
    m.SetMonthPeak(QuarterPeak{march - 3600 * Sec, 500});
    m.Reading(Sample(P1, march, 2000, 10), History::Missing, march);
    QVERIFY(m.TakeEvents(march).empty());
    QVERIFY(!m.FiguresAt(march, StaleMinMs).capacityPeak);
    // The history's readings of the running quarter give its start.
    Monitor seeded(Settings());
    seeded.SetDevices({{P1, u"HWE-P1"_s}}, march + 120 * Sec);
    seeded.SeedQuarter({Sample(P1, march - 5 * Sec, 2000, 10), Sample(P1, march + 5 * Sec, 2000, 10.01)});
    seeded.Reading(Sample(P1, march + 120 * Sec, 6000, 10.1), History::Missing, march + 120 * Sec);
    // 10.1 - 10.005 = 95 Wh so far, 13 more minutes at 6000 W = 1300 Wh:
    // 1395 Wh in the quarter, 5580 W.
    QVERIFY(std::abs(seeded.FiguresAt(march + 120 * Sec, StaleMinMs).capacityProjectedW.value_or(-1) - 5580)
            < 1e-6);
}

QTEST_GUILESS_MAIN(TestMonitor)
#include "test_householdmonitor.moc"
