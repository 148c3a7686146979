// What the counters' growth adds up to: meter replacement, clock jumps and
// gaps; the roll-up rows and the bars per day, month and year.
#include <QTest>

#include "history/periods.h"
#include "history/rollup.h"

using namespace History;

namespace {

// Feeds hand-made readings and rows to the roll-up and period functions and compares the results
// with sums worked out by hand; no database takes part. The first half follows energy from a
// single counter step to minute, quarter and hour rows, where a state passed from call to call
// links each reading to the earlier ones. The second half turns hour rows into bars and checks
// periods, the time axis and prices. Dates are local time, and the day of the clock change assumes
// a zone that moves to summer time on 31 March 2024.
constexpr qint64 Min = 60 * 1000;
// 2024-03-15 10:00:00 UTC
constexpr qint64 T0 = 1710496800000;

// Import goes into T1 and the total alike; gas and export are left unset, and
// stepsNoHouseholdDraws() adds gas itself.
Sample Reading(qint64 ms, double import, double power = 100)
{
    Sample s;
    s.device = QStringLiteral("aa");
    s.utcMs = ms;
    s.v[Power] = power;
    s.v[ImportT1] = import;
    s.v[ImportTotal] = import;
    return s;
}

} // namespace

class TestHistoryRollup : public QObject
{
    Q_OBJECT

private slots:
    void counterStep_data();
    void counterStep();
    void rollupNeverNegativeNorDouble_data();
    void rollupNeverNegativeNorDouble();
    void stepsNoHouseholdDraws_data();
    void stepsNoHouseholdDraws();
    void minuteRows();
    void bars_data();
    void bars();
    void periods_data();
    void periods();
    void timeAxis_data();
    void timeAxis();
    void periodBegun_data();
    void periodBegun();
    void money();
};

// Each row is one pair of readings and the growth that may be counted between them.
void TestHistoryRollup::counterStep_data()
{
    QTest::addColumn<double>("before");
    QTest::addColumn<qint64>("beforeMs");
    QTest::addColumn<double>("after");
    QTest::addColumn<qint64>("afterMs");
    QTest::addColumn<double>("step");
    QTest::newRow("growth") << 10.0 << T0 << 10.5 << T0 + Min << 0.5;
    QTest::newRow("standing still") << 10.0 << T0 << 10.0 << T0 + Min << 0.0;
    // A counter that falls counts as no growth, neither as -4999 nor as the 1 kWh on the new
    // meter.
    QTest::newRow("new meter") << 5000.0 << T0 << 1.0 << T0 + Min << 0.0;
    // With no reading on one side there is nothing to subtract, so a first reading of 10 must not
    // count as 10 kWh used.
    QTest::newRow("no reading before") << Missing << T0 << 10.0 << T0 + Min << 0.0;
    QTest::newRow("reading missing") << 10.0 << T0 << Missing << T0 + Min << 0.0;
    // Both readings lie between 10:00 and 10:50 UTC, so it is clear which hour the 2 kWh belong
    // to, however long the gap.
    QTest::newRow("long gap in one hour") << 10.0 << T0 << 12.0 << T0 + 50 * Min << 2.0;
    // Five hours pass between the readings, and the 20 kWh cannot be assigned to any one of them,
    // so they are left out.
    QTest::newRow("long gap over hours") << 10.0 << T0 << 30.0 << T0 + 300 * Min << 0.0;
    // Ten minutes across the hour boundary is short enough to count in full, unlike the five hours
    // above.
    QTest::newRow("short gap over an hour") << 10.0 << T0 + 55 * Min << 10.2 << T0 + 65 * Min
                                            << 0.2;
    // The later reading carries an earlier time. The counter did grow, so the step counts despite
    // the negative interval.
    QTest::newRow("clock back") << 10.0 << T0 + 30 * Min << 10.1 << T0 - 30 * Min << 0.1;
}

void TestHistoryRollup::counterStep()
{
    QFETCH(double, before);
    QFETCH(qint64, beforeMs);
    QFETCH(double, after);
    QFETCH(qint64, afterMs);
    QFETCH(double, step);
    // Compares doubles with a relative tolerance, which forgives the rounding of 10.2 - 10 but
    // asks for exactly zero where zero is expected.
    QCOMPARE(CounterStep(before, beforeMs, after, afterMs), step);
}

// "minutes" and "counters" run in parallel: entry i is the reading taken that many minutes after
// T0. In the row with the new meter the steps are 1, nothing for the drop, and 2, which makes 3.
void TestHistoryRollup::rollupNeverNegativeNorDouble_data()
{
    QTest::addColumn<QList<qint64>>("minutes");
    QTest::addColumn<QList<double>>("counters");
    QTest::addColumn<double>("total");
    QTest::newRow("steady") << QList<qint64>{0, 1, 2, 3} << QList<double>{1, 2, 3, 4} << 3.0;
    // A new meter starts at 0: its own growth counts, the drop does not.
    QTest::newRow("meter replaced") << QList<qint64>{0, 1, 2, 3}
                                    << QList<double>{500, 501, 0, 2} << 3.0;
    // The clock jumps back 30 minutes: the minutes overlap, energy does not.
    QTest::newRow("clock jumps back") << QList<qint64>{30, 31, 1, 2, 3}
                                      << QList<double>{10, 11, 12, 13, 14} << 4.0;
    // Program closed for a day: what was used meanwhile has no hour.
    QTest::newRow("closed a day") << QList<qint64>{0, 1, 1500, 1501}
                                  << QList<double>{10, 11, 50, 51} << 2.0;
}

// Adds the readings in the order given, not sorted by time, as the row with the clock going back
// needs: its steps 10, 11, 12, 13, 14 make 4 although the minutes jump from 31 to 1.
void TestHistoryRollup::rollupNeverNegativeNorDouble()
{
    QFETCH(QList<qint64>, minutes);
    QFETCH(QList<double>, counters);
    QFETCH(double, total);
    Rollup r;
    // Carries what is known of the earlier readings from one call to the next; a new state for
    // each reading would leave no step to count.
    CounterState state;
    for (qsizetype i = 0; i < minutes.size(); ++i)
        AddToRollup(r, state, Reading(T0 + minutes[i] * Min, counters[i]));
    // The same energy is kept per hour and per quarter, so each of the two sums must reach the
    // total by itself; they are not parts of one sum.
    double hours = 0, quarters = 0;
    for (const auto &[t, row] : r.hours) {
        QVERIFY(row.delta[CImport] >= 0);
        hours += row.delta[CImport];
    }
    for (const auto &[t, row] : r.quarters)
        quarters += row.delta[CImport];
    QCOMPARE(hours, total);
    QCOMPARE(quarters, total);
}

// Another device's counters at a device's address (addresses swapped), or a
// counter that leaps: nothing counts for that step, while meters that send
// their counters only now and then still count in full.
void TestHistoryRollup::stepsNoHouseholdDraws_data()
{
    QTest::addColumn<QList<qint64>>("ms");
    QTest::addColumn<QList<double>>("imports");
    QTest::addColumn<QList<double>>("gas");
    QTest::addColumn<double>("importTotal");
    QTest::addColumn<double>("gasTotal");
    constexpr qint64 Sec = 1000;
    // A socket's 63 kWh, then a P1 meter's 49,605 kWh half a second later,
    // and back: neither leap counts (only what grew between like readings).
    QTest::newRow("addresses swapped and back")
        << QList<qint64>{0, 500, 1000, 1500, 2000}
        << QList<double>{63.0, 49605.0, 49605.001, 63.001, 63.002}
        << QList<double>{Missing, 2569.6, 2569.6, Missing, Missing} << 0.002 << 0.0;
    // 20 kWh in ten minutes is 120 kW, too much to count. The next row has 15 kWh in the same
    // time, 90 kW, and is counted, so the limit for such a step lies between the two.
    QTest::newRow("a leap of 20 kWh in ten minutes")
        << QList<qint64>{0, 10 * Min} << QList<double>{10, 30} << QList<double>{1, 1} << 0.0
        << 0.0;
    QTest::newRow("90 kW for ten minutes")
        << QList<qint64>{0, 10 * Min} << QList<double>{10, 25} << QList<double>{1, 1} << 15.0
        << 0.0;
    // A meter that sends every 10 s, read every half second: 10 kW.
    QTest::newRow("counter held back, then on at once")
        << QList<qint64>{0, 500, 10 * Sec, 10 * Sec + 500}
        << QList<double>{10, 10, 10, 10.028} << QList<double>{1, 1, 1, 1} << 0.028 << 0.0;
    // A gas meter read once an hour: 3 m³ at once.
    QTest::newRow("hourly gas reading")
        << QList<qint64>{0, 2 * Sec} << QList<double>{10, 10} << QList<double>{100, 103} << 0.0
        << 3.0;
    // Both gas rows have two seconds between the readings: 3 m³ is accepted as an hour's use sent
    // at once, 2469 m³ is not.
    QTest::newRow("gas leaps") << QList<qint64>{0, 2 * Sec} << QList<double>{10, 10}
                               << QList<double>{100, 2569} << 0.0 << 0.0;
}

void TestHistoryRollup::stepsNoHouseholdDraws()
{
    QFETCH(QList<qint64>, ms);
    QFETCH(QList<double>, imports);
    QFETCH(QList<double>, gas);
    QFETCH(double, importTotal);
    QFETCH(double, gasTotal);
    Rollup r;
    // One state serves the whole row. It matters for the counter that is held back: its 0.028 kWh
    // would be 201.6 kW over the last half second alone, but 9.6 kW over the 10.5 s since the
    // first reading, and it has to count.
    CounterState state;
    for (qsizetype i = 0; i < ms.size(); ++i) {
        Sample s = Reading(T0 + ms[i], imports[i]);
        s.v[Gas] = gas[i];
        AddToRollup(r, state, s);
    }
    double imported = 0, gasUsed = 0;
    for (const auto &[t, row] : r.hours) {
        imported += row.delta[CImport];
        gasUsed += row.delta[CGas];
    }
    // Uses an absolute margin because the sums are small differences of large counters: near 49605
    // a double is rounded by some 1e-12 to 1e-11, more than a relative comparison with 0.002 would
    // forgive.
    QVERIFY2(qAbs(imported - importTotal) < 1e-9, qPrintable(QString::number(imported)));
    QVERIFY2(qAbs(gasUsed - gasTotal) < 1e-9, qPrintable(QString::number(gasUsed)));
}

// The first two readings share a minute and the third, exactly 60 s after T0, opens the next one.
void TestHistoryRollup::minuteRows()
{
    Rollup r;
    CounterState state;
    AddToRollup(r, state, Reading(T0, 1, 100));
    AddToRollup(r, state, Reading(T0 + 20000, 2, 300));
    AddToRollup(r, state, Reading(T0 + Min, 3, 50));
    QCOMPARE(r.minutes.size(), size_t(2));
    // Rows are keyed by the start of their span in seconds, while samples carry milliseconds,
    // hence the division.
    const MinuteRow &m = r.minutes.at(T0 / 1000);
    QCOMPARE(m.n, 2);
    // The row keeps a sum and a count rather than an average, so readings can be added one by one:
    // (100 + 300) / 2 = 200.
    QCOMPARE(m.powerSum / m.n, 200.0);
    QCOMPARE(m.powerMin, 100.0);
    QCOMPARE(m.powerMax, 300.0);
    // The minute keeps the counter of its latest reading, 2, not the first one and not the growth.
    QCOMPARE(m.last[0], 2.0);
    QCOMPARE(r.quarters.size(), size_t(1));
    QCOMPARE(r.hours.at(T0 / 1000).powerMax, 300.0);
}

// "present" lists the positions, counted from 0, of the bars that hold data. The week starts on
// Monday 11 March, so the 15th is at 4 and the 17th at 6.
void TestHistoryRollup::bars_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("present");
    // Hour rows fall on 15 and 17 March 2024 (local days) and 2 May 2024.
    QTest::newRow("week per day") << int(View::Week) << 7 << QList<int>{4, 6};
    // Day of the month minus one: the 15th is at 14 and the 17th at 16. The row in May falls
    // outside.
    QTest::newRow("month per day") << int(View::Month) << 31 << QList<int>{14, 16};
    // Month minus one: March is at 2 and May at 4.
    QTest::newRow("year per month") << int(View::Year) << 12 << QList<int>{2, 4};
}

void TestHistoryRollup::bars()
{
    QFETCH(int, view);
    QFETCH(int, count);
    QFETCH(QList<int>, present);
    std::vector<EnergyRow> hours;
    // Takes local time and stores UTC, as the hour rows do, so MakeBars() has to find the local
    // day again by itself.
    auto hour = [&](const QDateTime &local, double kwh) {
        EnergyRow row;
        row.utcMs = local.toMSecsSinceEpoch();
        row.delta[CImport] = kwh;
        hours.push_back(row);
    };
    // 23:00 local belongs to its own day, not to the next.
    hour(QDateTime(QDate(2024, 3, 15), QTime(23, 0)), 1.5);
    // Midnight is the first moment of the 17th, so this row must not end up in the bar of the
    // 16th.
    hour(QDateTime(QDate(2024, 3, 17), QTime(0, 0)), 2);
    hour(QDateTime(QDate(2024, 3, 17), QTime(1, 0)), 0.5);
    hour(QDateTime(QDate(2024, 5, 2), QTime(12, 0)), 4);
    const Period p = PeriodOf(View(view), QDate(2024, 3, 15), QDateTime::currentDateTime());
    const std::vector<Bar> bars = MakeBars(hours, p, BarUnitOf(View(view)));
    // Days and months without data still get a bar, which keeps a bar's position tied to its date.
    QCOMPARE(int(bars.size()), count);
    QList<int> shown;
    for (size_t i = 0; i < bars.size(); ++i)
        if (bars[i].present)
            shown << int(i);
    QCOMPARE(shown, present);
    // Per month: March holds all three days, May the last hour.
    QCOMPARE(bars[size_t(present[0])].energy[CImport], view == int(View::Year) ? 4.0 : 1.5);
    // In week and month view the 17th adds up to 2 + 0.5 = 2.5 kWh. In the year view this is May
    // with 4 kWh; March also comes to 4, from 1.5 + 2 + 0.5.
    QCOMPARE(bars[size_t(present[1])].energy[CImport], view == int(View::Year) ? 4.0 : 2.5);
}

// "to" is the first day after the period, not its last day. "next" is where the anchor lands after
// one step forward, which need not be the start of the next period.
void TestHistoryRollup::periods_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QDate>("anchor");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("next");
    QTest::newRow("day") << int(View::Day) << QDate(2024, 2, 28) << QDate(2024, 2, 28)
                         << QDate(2024, 2, 29) << QDate(2024, 2, 29);
    // 17 March 2024 is a Sunday, the last day of its week, so the period goes back six days to
    // Monday the 11th.
    QTest::newRow("week from monday") << int(View::Week) << QDate(2024, 3, 17)
                                      << QDate(2024, 3, 11) << QDate(2024, 3, 18)
                                      << QDate(2024, 3, 24);
    // 31 January has no counterpart in February, so the step ends on the last day of that month,
    // the 29th in a leap year.
    QTest::newRow("month") << int(View::Month) << QDate(2024, 1, 31) << QDate(2024, 1, 1)
                           << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("year") << int(View::Year) << QDate(2024, 6, 1) << QDate(2024, 1, 1)
                          << QDate(2025, 1, 1) << QDate(2025, 6, 1);
}

void TestHistoryRollup::periods()
{
    QFETCH(int, view);
    QFETCH(QDate, anchor);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, next);
    const Period p = PeriodOf(View(view), anchor, QDateTime::currentDateTime());
    QCOMPARE(p.from, from.startOfDay());
    QCOMPARE(p.to, to.startOfDay());
    QCOMPARE(StepAnchor(View(view), anchor, 1), next);
    // A step back is checked just for giving a valid date, since steps need not undo each other:
    // once 31 January has become 29 February, the 31st is lost.
    QCOMPARE(StepAnchor(View(view), next, -1).isValid(), true);
    // The day of the clock change has 23 hours; it is still one day.
    const Period dst = PeriodOf(View::Day, QDate(2024, 3, 31), QDateTime::currentDateTime());
    QCOMPARE(dst.from.secsTo(dst.to), 23 * 3600);
}

// The power line's time axis ticks on round minutes of the local time.
void TestHistoryRollup::timeAxis_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QDateTime>("axisFrom");
    QTest::addColumn<QDateTime>("axisTo");
    QTest::addColumn<int>("ticks");
    const QDate d(2024, 5, 14);
    // Builds a time on the fixed day; "days" moves it on, as the spans that pass or end at
    // midnight need.
    const auto at = [d](int h, int m, int s = 0, int days = 0) {
        return QDateTime(d.addDays(days), QTime(h, m, s));
    };
    // Both ends move outward to a multiple of ten minutes, so no data falls off the axis. From
    // 4:10 to 5:20 is 70 minutes, seven steps, and so eight ticks with both ends counted.
    QTest::newRow("last hour, odd minutes")
        << at(4, 17, 13) << at(5, 17, 13) << at(4, 10) << at(5, 20) << 8;
    // Ends that are already round stay put: 60 minutes give six steps and seven ticks.
    QTest::newRow("last hour on the dot") << at(4, 0) << at(5, 0) << at(4, 0) << at(5, 0) << 7;
    QTest::newRow("last hour over midnight")
        << at(23, 31, 59) << at(0, 31, 59, 1) << at(23, 30) << at(0, 40, 0, 1) << 8;
    // Seven ticks over 24 hours are four hours apart, so the step grows with the span.
    QTest::newRow("day") << at(0, 0) << at(0, 0, 0, 1) << at(0, 0) << at(0, 0, 0, 1) << 7;
}

void TestHistoryRollup::timeAxis()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QDateTime, axisFrom);
    QFETCH(QDateTime, axisTo);
    QFETCH(int, ticks);
    const TimeAxis axis = RoundTimeAxis({from, to});
    QCOMPARE(axis.from, axisFrom);
    QCOMPARE(axis.to, axisTo);
    QCOMPARE(axis.ticks, ticks);
}

// Stepping on stops at the period that holds now.
void TestHistoryRollup::periodBegun_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QDate>("anchor");
    QTest::addColumn<bool>("begun");
    const QDateTime now(QDate(2024, 5, 14), QTime(10, 0));
    // Values are matched to columns in the order the columns were added, so "now" comes last in
    // each row.
    QTest::addColumn<QDateTime>("now");
    QTest::newRow("today") << int(View::Day) << QDate(2024, 5, 14) << true << now;
    QTest::newRow("tomorrow") << int(View::Day) << QDate(2024, 5, 15) << false << now;
    // 14 May 2024 is a Tuesday, and the 19th is the Sunday of the same week. The anchor lies in
    // the future, but its period has begun, and that is what counts.
    QTest::newRow("this week, later day") << int(View::Week) << QDate(2024, 5, 19) << true << now;
    QTest::newRow("next week") << int(View::Week) << QDate(2024, 5, 20) << false << now;
    QTest::newRow("next month") << int(View::Month) << QDate(2024, 6, 1) << false << now;
    QTest::newRow("this year, later month") << int(View::Year) << QDate(2024, 12, 1) << true << now;
    QTest::newRow("next year") << int(View::Year) << QDate(2025, 1, 1) << false << now;
}

// The current time is passed in, so the outcome does not depend on the day the test runs.
void TestHistoryRollup::periodBegun()
{
    QFETCH(int, view);
    QFETCH(QDate, anchor);
    QFETCH(bool, begun);
    QFETCH(QDateTime, now);
    QCOMPARE(PeriodBegun(View(view), anchor, now), begun);
}

void TestHistoryRollup::money()
{
    // Starts at zero, so the export per tariff stays 0 while the export total is 2, the case the
    // revenue check needs.
    std::array<double, CounterCount> e{};
    e[CImport] = 10;
    e[CImportT1] = 4;
    e[CImportT2] = 6;
    e[CExport] = 2;
    e[CGas] = 3;
    const Prices prices{0.30, 0.25, 0.10, 0.08, 1.20};
    const Money m = MoneyOf(e, prices);
    // The import is priced per tariff and its total of 10 is not charged on top: 1.20 + 1.50 +
    // 3.60 for gas makes 6.30.
    QCOMPARE(m.cost, 4 * 0.30 + 6 * 0.25 + 3 * 1.20);
    // Export without a tariff split counts at tariff 1.
    QCOMPARE(m.revenue, 2 * 0.10);
    // Import minus export, 10 - 2; gas has no part in it.
    QCOMPARE(NetOf(e), 8.0);
}

QTEST_GUILESS_MAIN(TestHistoryRollup)
#include "test_historyrollup.moc"
