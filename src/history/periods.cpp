/*
 * Does the calendar arithmetic behind a view: an anchor day and a view give a half-open period in
 * local time, and that period gives either a time axis with round ticks or a row of bars. MakeBars
 * lays out the empty bars first and then adds each hour row to the bar its local date falls in.
 * MoneyOf and NetOf work on the energy totals such a bar holds. Nothing here keeps state; the
 * current time is passed in by the caller.
 */
#include "history/periods.h"

#include "history/rollup.h"

namespace History {
namespace {

constexpr int DaysPerWeek = 7;
constexpr int MonthsPerYear = 12;
constexpr qint64 MsPerSecond = 1000;
constexpr qint64 SecondsPerMinute = 60;
// Round tick lengths of a time axis in minutes, and the most ticks that fit
// under a chart of the page (their spaces between).
constexpr std::array<qint64, 11> TickMinutes{1, 2, 5, 10, 15, 30, 60, 120, 180, 240, 360};
constexpr qint64 MaxTickIntervals = 7;

QDateTime StartOf(QDate day)
{
    // Asks for the first moment of the day rather than 00:00, because a clock change can make
    // midnight a time that does not exist.
    return day.startOfDay();
}

QDate BarStart(QDate day, BarUnit unit)
{
    switch (unit) {
    case BarUnit::Day:
        return day;
    case BarUnit::Month:
        return QDate(day.year(), day.month(), 1);
    case BarUnit::Year:
        return QDate(day.year(), 1, 1);
    }
    return day;
}

// Expects the first day of a bar, as BarStart gives it. From the 1st, adding months or years never
// has to shorten the day of the month.
QDate NextBar(QDate start, BarUnit unit)
{
    switch (unit) {
    case BarUnit::Day:
        return start.addDays(1);
    case BarUnit::Month:
        return start.addMonths(1);
    case BarUnit::Year:
        return start.addYears(1);
    }
    return start.addDays(1);
}

} // namespace

Period PeriodOf(View view, QDate anchor, const QDateTime &now, int firstYear, int lastYear)
{
    switch (view) {
    case View::LastHour:
        return {now.addSecs(-HourSeconds), now};
    case View::Day:
        return {StartOf(anchor), StartOf(anchor.addDays(1))};
    case View::Week: {
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Sunday goes back 6 days and a
        // Monday stays put.
        const QDate monday = anchor.addDays(1 - anchor.dayOfWeek());
        return {StartOf(monday), StartOf(monday.addDays(DaysPerWeek))};
    }
    case View::Month: {
        const QDate first(anchor.year(), anchor.month(), 1);
        return {StartOf(first), StartOf(first.addMonths(1))};
    }
    case View::Year: {
        const QDate first(anchor.year(), 1, 1);
        return {StartOf(first), StartOf(first.addYears(1))};
    }
    case View::Years: {
        // Without a known first year the anchor's year is used, and a last year before the first
        // counts as the first, so the period spans at least one year.
        const int a = firstYear > 0 ? firstYear : anchor.year();
        const int b = lastYear >= a ? lastYear : a;
        return {StartOf(QDate(a, 1, 1)), StartOf(QDate(b + 1, 1, 1))};
    }
    }
    return {};
}

QDate StepAnchor(View view, QDate anchor, int step)
{
    switch (view) {
    case View::LastHour:
    case View::Years:
        return anchor;
    case View::Day:
        return anchor.addDays(step);
    case View::Week:
        return anchor.addDays(qint64(step) * DaysPerWeek);
    case View::Month:
        // Qt shortens a day the new month lacks: 31 January plus one month is the last day of
        // February. The anchor still lies in the right month, which is all PeriodOf needs.
        return anchor.addMonths(step);
    case View::Year:
        return anchor.addYears(step);
    }
    return anchor;
}

bool PeriodBegun(View view, QDate anchor, const QDateTime &now)
{
    return PeriodOf(view, anchor, now).from <= now;
}

TimeAxis RoundTimeAxis(const Period &period)
{
    const qint64 from = period.from.toMSecsSinceEpoch();
    const qint64 to = period.to.toMSecsSinceEpoch();
    // Ticks are placed on the local time of the period's start.
    const qint64 offset = qint64(period.from.offsetFromUtc()) * MsPerSecond;
    // Rounds down to a whole step of local time. The second % keeps the remainder positive for
    // times before 1970: with step 5, -1 has remainder 4 and goes to -5, not 0.
    const auto down = [offset](qint64 ms, qint64 step) {
        const qint64 local = ms + offset;
        return local - (local % step + step) % step - offset;
    };
    for (const qint64 minutes : TickMinutes) {
        const qint64 step = minutes * SecondsPerMinute * MsPerSecond;
        const qint64 a = down(from, step);
        qint64 b = down(to, step);
        if (b < to)
            b += step;
        const qint64 intervals = (b - a) / step;
        // The first length that fits wins. 10:07 to 11:07 needs 13 intervals of 5 minutes, but 7
        // of 10 minutes, from 10:00 to 11:10, so it gets 8 ticks. The longest length is accepted
        // whatever the count, so the loop always returns.
        if (intervals <= MaxTickIntervals || minutes == TickMinutes.back())
            return {QDateTime::fromMSecsSinceEpoch(a), QDateTime::fromMSecsSinceEpoch(b),
                    int(intervals) + 1};
    }
    return {period.from, period.to, 2};
}

BarUnit BarUnitOf(View view)
{
    switch (view) {
    case View::Year:
        return BarUnit::Month;
    case View::Years:
        return BarUnit::Year;
    default:
        return BarUnit::Day;
    }
}

std::vector<Bar> MakeBars(const std::vector<EnergyRow> &hours, const Period &period, BarUnit unit)
{
    std::vector<Bar> bars;
    // The period's end is exclusive; one millisecond less keeps a period ending at midnight from
    // getting a bar for the next day.
    const QDate last = period.to.addMSecs(-1).date();
    for (QDate d = BarStart(period.from.date(), unit); d.isValid() && d <= last;
         d = NextBar(d, unit)) {
        Bar b;
        b.start = d;
        bars.push_back(b);
    }
    if (bars.empty())
        return bars;
    const QDate first = bars.front().start;
    for (const EnergyRow &r : hours) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(r.utcMs).date();
        if (day < first || day > last)
            continue;
        size_t index = 0;
        switch (unit) {
        case BarUnit::Day:
            index = size_t(first.daysTo(day));
            break;
        case BarUnit::Month:
            // Counts months across year ends: with a first bar in November, February of the next
            // year is 12 + 2 - 11 = 3.
            index = size_t((day.year() - first.year()) * MonthsPerYear + day.month()
                           - first.month());
            break;
        case BarUnit::Year:
            index = size_t(day.year() - first.year());
            break;
        }
        if (index >= bars.size())
            continue;
        Bar &b = bars[index];
        // A row marks its bar as present even if its counters are missing; missing values are left
        // out of the sum below.
        b.present = true;
        for (size_t c = 0; c < CounterCount; ++c)
            if (Has(r.delta[c]))
                b.energy[c] += r.delta[c];
    }
    return bars;
}

Money MoneyOf(const std::array<double, CounterCount> &e, const Prices &p)
{
    Money m;
    // The split is judged for import and export apart. Once either tariff holds energy, the total
    // counter is ignored, so the same energy is not priced twice.
    const bool importSplit = e[CImportT1] + e[CImportT2] > 0;
    const bool exportSplit = e[CExportT1] + e[CExportT2] > 0;
    m.cost = (importSplit ? e[CImportT1] * p.importT1 + e[CImportT2] * p.importT2
                          : e[CImport] * p.importT1)
             + e[CGas] * p.gas;
    m.revenue = exportSplit ? e[CExportT1] * p.exportT1 + e[CExportT2] * p.exportT2
                            : e[CExport] * p.exportT1;
    return m;
}

double NetOf(const std::array<double, CounterCount> &e)
{
    return e[CImport] - e[CExport];
}

} // namespace History
