// The household's balance of a day from the history, and the capacity
// tariff's quarter-hours. A recorded day is written into a history of the
// test's own: Sunday 31 March 2024 in Amsterdam, the day the clocks go
// forward (23 hours), with a P1 meter, a kWh meter on solar panels and a
// battery read every 5 minutes from two hours before the day to two after.
// Every counter moves at a fixed step per reading; a step counts for the
// quarter of its later reading, so the day holds the steps whose later
// reading falls in [00:00, 24:00) local: 23 x 12 = 276 steps, of which the
// 120 from 08:05 to 18:00 are daytime and 156 are night.
//
//   P1 import      0.04 kWh per night step      156 x 0.04  =  6.24 kWh
//   P1 export      0.05 kWh per daytime step    120 x 0.05  =  6.00 kWh
//   solar export   0.10 kWh per daytime step    120 x 0.10  = 12.00 kWh produced
//   battery import 0.02 kWh per daytime step    120 x 0.02  =  2.40 kWh charged
//   battery export 0.015 kWh per night step     156 x 0.015 =  2.34 kWh discharged
//
//   consumed         6.24 - 6.00 + 12.00 + 2.34 - 2.40 = 12.18 kWh
//   self-sufficiency (12.18 - 6.24) / 12.18 = 5.94 / 12.18 = 0.48768...
//   self-consumption (12.00 - 6.00) / 12.00 = 0.5
//
// A day taken as 24 hours would add a night hour of the next day; one taken
// from UTC midnight would move the day by an hour: either changes the totals.
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>

#include "history/database.h"
#include "history/store.h"
#include "household/capacity.h"
#include "household/daybalance.h"

using namespace Household;
using namespace History;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 StepMs = 5 * 60 * 1000;
const QDate Day(2024, 3, 31);
const QString P1 = u"p1serial"_s;
const QString Solar = u"solarserial"_s;
const QString Battery = u"batserial"_s;
const QString Peaks = u"peakserial"_s;

bool Daytime(qint64 utcMs)
{
    const QTime t = QDateTime::fromMSecsSinceEpoch(utcMs).time();
    return t >= QTime(8, 5) && t <= QTime(18, 0);
}

Sample Reading(const QString &serial, const QString &type, qint64 ms, double import, double exp)
{
    Sample s;
    s.device = serial;
    s.type = type;
    s.utcMs = ms;
    s.v[ImportTotal] = import;
    s.v[ExportTotal] = exp;
    s.v[ImportT1] = import;
    s.v[ExportT1] = exp;
    return s;
}

// P1 readings for the month peaks: a quarter at a steady import of watts,
// starting at the local time given. A reading every minute, half a minute
// off the quarter's edges, so that exactly 15 minutes of steps fall in it.
void AddQuarter(std::vector<Sample> &batch, double *counter, const QDateTime &start, double watts)
{
    const qint64 minute = 60 * 1000;
    const qint64 from = start.toMSecsSinceEpoch();
    batch.push_back(Reading(Peaks, u"HWE-P1"_s, from - minute / 2, *counter, 0));
    for (qint64 t = from + minute / 2; t < from + QuarterMs; t += minute) {
        *counter += watts / 1000.0 / 60.0;
        batch.push_back(Reading(Peaks, u"HWE-P1"_s, t, *counter, 0));
    }
}

bool Near(const std::optional<double> &v, double expected)
{
    return v && std::abs(*v - expected) < 1e-9;
}

} // namespace

class TestDayBalance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordedDay();
    void hours_data();
    void hours();
    void missingDevices_data();
    void missingDevices();
    void shares_data();
    void shares();
    void monthPeak();
    void projection_data();
    void projection();

private:
    QTemporaryDir m_dir;
    Connection m_connection{u"household"_s};
};

void TestDayBalance::initTestCase()
{
    // The day below is Amsterdam's: the system's zone has its offsets
    // (under Wine it may go by another name with the same rules).
    const QTimeZone amsterdam("Europe/Amsterdam");
    const QTimeZone system = QTimeZone::systemTimeZone();
    for (const char *utc : {"2024-01-15T12:00:00Z", "2024-03-31T00:59:59Z", "2024-03-31T01:00:00Z",
                            "2024-07-01T12:00:00Z", "2024-10-27T00:59:59Z", "2024-10-27T01:00:00Z"}) {
        const QDateTime at = QDateTime::fromString(QLatin1String(utc), Qt::ISODate);
        QCOMPARE(system.offsetFromUtc(at), amsterdam.offsetFromUtc(at));
    }
    QVERIFY(OpenForWriting(m_connection, m_dir.filePath(QLatin1String(History::FileName))).ok);
    Store store(m_connection.Db());
    std::vector<Sample> batch;
    const qint64 from = Day.startOfDay().toMSecsSinceEpoch();
    const qint64 to = Day.addDays(1).startOfDay().toMSecsSinceEpoch();
    double p1Imp = 1000, p1Exp = 500, solar = 2000, batImp = 100, batExp = 90;
    for (qint64 t = from - 2 * 3600 * 1000; t <= to + 2 * 3600 * 1000; t += StepMs) {
        if (t > from - 2 * 3600 * 1000) { // the first reading has no step before it
            if (Daytime(t)) {
                p1Exp += 0.05;
                solar += 0.10;
                batImp += 0.02;
            } else {
                p1Imp += 0.04;
                batExp += 0.015;
            }
        }
        batch.push_back(Reading(P1, u"HWE-P1"_s, t, p1Imp, p1Exp));
        batch.push_back(Reading(Solar, u"HWE-KWH1"_s, t, 3.5, solar));
        batch.push_back(Reading(Battery, u"HWE-BAT"_s, t, batImp, batExp));
    }
    // The month peaks: February's last quarter is the highest but another
    // month's; the running quarter of 5 March 12:30 is not complete.
    double counter = 0;
    AddQuarter(batch, &counter, QDateTime(QDate(2024, 2, 29), QTime(23, 45)), 9000);
    AddQuarter(batch, &counter, QDateTime(QDate(2024, 3, 1), QTime(0, 15)), 3000);
    AddQuarter(batch, &counter, QDateTime(QDate(2024, 3, 5), QTime(12, 0)), 4800);
    AddQuarter(batch, &counter, QDateTime(QDate(2024, 3, 5), QTime(12, 30)), 7000);
    QString error;
    QVERIFY2(store.Write(batch, 0, &error), qPrintable(error));
}

void TestDayBalance::recordedDay()
{
    const std::vector<HouseholdDevice> devices{{P1, u"HWE-P1"_s, Role::Grid},
                                               {Solar, u"HWE-KWH1"_s, Role::Production},
                                               {Battery, u"HWE-BAT"_s, Role::Battery}};
    QString error;
    const DayBalance b = DayBalanceOf(m_connection.Db(), devices, Day, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(Near(b.importedKwh, 6.24), qPrintable(QString::number(b.importedKwh.value_or(-1))));
    QVERIFY(Near(b.exportedKwh, 6.00));
    QVERIFY(Near(b.producedKwh, 12.00));
    QVERIFY(Near(b.chargedKwh, 2.40));
    QVERIFY(Near(b.dischargedKwh, 2.34));
    QVERIFY2(Near(b.consumedKwh, 12.18), qPrintable(QString::number(b.consumedKwh.value_or(-1))));
    QVERIFY(Near(b.selfSufficiency, 5.94 / 12.18));
    QVERIFY(Near(b.selfConsumption, 0.5));
}

void TestDayBalance::hours_data()
{
    // Local hours of the recorded day; 02:00 does not exist that night, so
    // 03:00 is the third hour. Daytime hours hold 12 steps of each daytime
    // counter, night hours 12 of each night counter:
    //   night     imported 0.48, discharged 0.18: consumed 0.48 + 0.18 = 0.66
    //   daytime   exported 0.6, produced 1.2, charged 0.24: 1.2 - 0.6 - 0.24 = 0.36
    // The hour from 08:00 holds 11 daytime steps (08:05 .. 08:55) and the
    // night step of 08:00; the one from 18:00 the daytime step of 18:00.
    QTest::addColumn<int>("index");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<double>("imported");
    QTest::addColumn<double>("produced");
    QTest::addColumn<double>("consumed");
    QTest::newRow("00:00") << 0 << QTime(0, 0) << 0.48 << 0.0 << 0.66;
    QTest::newRow("03:00, after the change") << 2 << QTime(3, 0) << 0.48 << 0.0 << 0.66;
    // 0.04 imported, 11 x 0.05 exported, 11 x 0.1 produced, 0.015 discharged,
    // 11 x 0.02 charged: 0.04 - 0.55 + 1.1 + 0.015 - 0.22
    QTest::newRow("08:00") << 7 << QTime(8, 0) << 0.04 << 1.1 << 0.385;
    QTest::newRow("12:00") << 11 << QTime(12, 0) << 0.0 << 1.2 << 0.36;
    // 0.05 exported, 0.1 produced, 0.02 charged, 11 night steps: 0.44
    // imported, 0.165 discharged: 0.44 - 0.05 + 0.1 + 0.165 - 0.02
    QTest::newRow("18:00") << 17 << QTime(18, 0) << 0.44 << 0.1 << 0.635;
    QTest::newRow("23:00, the last") << 22 << QTime(23, 0) << 0.48 << 0.0 << 0.66;
}

void TestDayBalance::hours()
{
    QFETCH(int, index);
    QFETCH(QTime, start);
    QFETCH(double, imported);
    QFETCH(double, produced);
    QFETCH(double, consumed);
    const std::vector<HouseholdDevice> devices{{P1, u"HWE-P1"_s, Role::Grid},
                                               {Solar, u"HWE-KWH1"_s, Role::Production},
                                               {Battery, u"HWE-BAT"_s, Role::Battery}};
    const std::vector<HourBalance> hours = HourlyBalanceOf(m_connection.Db(), devices, Day);
    QCOMPARE(hours.size(), size_t(23));
    const HourBalance &h = hours[size_t(index)];
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(h.startMs), QDateTime(Day, start));
    QVERIFY2(Near(h.balance.importedKwh, imported), qPrintable(QString::number(h.balance.importedKwh.value_or(-1))));
    QVERIFY(Near(h.balance.producedKwh, produced));
    QVERIFY2(Near(h.balance.consumedKwh, consumed), qPrintable(QString::number(h.balance.consumedKwh.value_or(-1))));
}

void TestDayBalance::missingDevices_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("withSolar");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<bool>("produced");
    QTest::addColumn<bool>("consumed");
    QTest::newRow("no production meter") << Day << false << true << false << false;
    QTest::newRow("a day without readings") << Day.addDays(3) << true << false << false << false;
}

void TestDayBalance::missingDevices()
{
    QFETCH(QDate, day);
    QFETCH(bool, withSolar);
    QFETCH(bool, imported);
    QFETCH(bool, produced);
    QFETCH(bool, consumed);
    std::vector<HouseholdDevice> devices{{P1, u"HWE-P1"_s, Role::Grid},
                                         {u"unknown"_s, u"HWE-BAT"_s, Role::Battery}};
    if (withSolar)
        devices.push_back({Solar, u"HWE-KWH1"_s, Role::Production});
    const DayBalance b = DayBalanceOf(m_connection.Db(), devices, day);
    QCOMPARE(b.importedKwh.has_value(), imported);
    QCOMPARE(b.producedKwh.has_value(), produced);
    // A battery the history does not know: consumption is not guessed.
    QVERIFY(!b.chargedKwh);
    QCOMPARE(b.consumedKwh.has_value(), consumed);
    QVERIFY(!b.selfSufficiency);
}

void TestDayBalance::shares_data()
{
    QTest::addColumn<double>("imported");
    QTest::addColumn<double>("exported");
    QTest::addColumn<double>("produced");
    QTest::addColumn<double>("sufficiency"); // -1: absent
    QTest::addColumn<double>("consumption");
    QTest::newRow("all own use") << 2.0 << 0.0 << 6.0 << 0.75 << 1.0;
    QTest::newRow("nothing produced") << 5.0 << 0.0 << 0.0 << 0.0 << -1.0;
    QTest::newRow("all exported, nothing used") << 0.0 << 4.0 << 4.0 << -1.0 << 0.0;
    QTest::newRow("more exported than produced") << 1.0 << 3.0 << 2.0 << -1.0 << 0.0;
}

void TestDayBalance::shares()
{
    QFETCH(double, imported);
    QFETCH(double, exported);
    QFETCH(double, produced);
    QFETCH(double, sufficiency);
    QFETCH(double, consumption);
    const DayBalance b = DayBalanceFrom({{Role::Grid, imported, exported}, {Role::Production, 0.1, produced}});
    QCOMPARE(b.selfSufficiency.value_or(-1), sufficiency);
    QCOMPARE(b.selfConsumption.value_or(-1), consumption);
}

void TestDayBalance::monthPeak()
{
    const QDateTime running(QDate(2024, 3, 5), QTime(12, 40));
    QString error;
    const std::optional<QuarterPeak> peak
        = MonthPeak(m_connection.Db(), Peaks, running.toMSecsSinceEpoch(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(peak);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(peak->startMs), QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    QVERIFY2(std::abs(peak->averageW - 4800) < 1e-6, qPrintable(QString::number(peak->averageW)));
    // Once that quarter is over, it counts.
    QVERIFY(std::abs(MonthPeak(m_connection.Db(), Peaks, running.addSecs(600).toMSecsSinceEpoch())
                         ->averageW - 7000) < 1e-6);
    QVERIFY(!MonthPeak(m_connection.Db(), u"nobody"_s, running.toMSecsSinceEpoch()));
    QVERIFY(!MonthPeak(m_connection.Db(), Peaks,
                       QDateTime(QDate(2024, 4, 1), QTime(0, 20)).toMSecsSinceEpoch()));
}

void TestDayBalance::projection_data()
{
    // Readings as (seconds after 10:00 UTC, import counter, power); the
    // projection at 10:05 (absent: -1). Worked out:
    QTest::addColumn<QList<QList<double>>>("readings");
    QTest::addColumn<double>("average");
    QTest::addColumn<double>("projected");
    // The start between 09:59:50 (100.000) and 10:00:10 (100.010): 100.005.
    // By 10:05 195 Wh; 10 more minutes at 2400 W are 400 Wh: 595 Wh in the
    // quarter, 2380 W on average. So far: 195 Wh in 5 minutes, 2340 W.
    QTest::newRow("start between two readings")
        << QList<QList<double>>{{-10, 100.000, 3600}, {10, 100.010, 3600}, {300, 100.200, 2400}}
        << 2340.0 << 2380.0;
    QTest::newRow("reading at the start")
        << QList<QList<double>>{{0, 50.000, 0}, {300, 50.100, -500}} << 1200.0 << 400.0;
    QTest::newRow("started in the quarter: not known")
        << QList<QList<double>>{{10, 100.000, 3600}, {300, 100.200, 2400}} << -1.0 << -1.0;
    QTest::newRow("readings too far apart at the start")
        << QList<QList<double>>{{-70, 100.000, 3600}, {10, 100.010, 3600}, {300, 100.200, 2400}}
        << -1.0 << -1.0;
    QTest::newRow("counter dropped: another meter")
        << QList<QList<double>>{{-10, 100.000, 0}, {10, 100.010, 0}, {300, 20.000, 2400}}
        << -1.0 << -1.0;
}

void TestDayBalance::projection()
{
    QFETCH(QList<QList<double>>, readings);
    QFETCH(double, average);
    QFETCH(double, projected);
    const qint64 ten = QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    QuarterProjection q;
    for (const QList<double> &r : readings) {
        Sample s = Reading(P1, u"HWE-P1"_s, ten + qint64(r[0] * 1000), r[1], 0);
        s.v[Power] = r[2];
        q.Add(s);
    }
    QCOMPARE(q.QuarterStartMs(), ten);
    const double now = ten + 300 * 1000;
    QVERIFY2(std::abs(q.AverageSoFarW().value_or(-1) - average) < 1e-6,
             qPrintable(QString::number(q.AverageSoFarW().value_or(-1))));
    QVERIFY2(std::abs(q.ProjectedW(qint64(now)).value_or(-1) - projected) < 1e-6,
             qPrintable(QString::number(q.ProjectedW(qint64(now)).value_or(-1))));
    // Outside the quarter there is nothing to project, nor from a meter that
    // has gone quiet.
    QVERIFY(!q.ProjectedW(ten + QuarterMs));
    QVERIFY(!q.ProjectedW(ten + 300 * 1000 + MaxBoundaryGapMs + 1));
}

QTEST_GUILESS_MAIN(TestDayBalance)
#include "test_householdday.moc"
