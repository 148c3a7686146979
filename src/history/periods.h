// The periods the history shows, in the user's local time, and the bars of
// energy per day, month or year made from hour rows.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <vector>

#include "history/queries.h"

namespace History {

enum class View { LastHour, Day, Week, Month, Year, Years };

struct Period
{
    QDateTime from; // local time, inclusive
    QDateTime to;   // local time, exclusive
};

// The period of a view that holds the anchor day. LastHour ends at now;
// Years covers from the first to the last year in [firstYear, lastYear].
Period PeriodOf(View view, QDate anchor, const QDateTime &now, int firstYear = 0,
                int lastYear = 0);
// The anchor one step (-1 or +1) back or on.
QDate StepAnchor(View view, QDate anchor, int step);
// True when the anchor's period has begun by now: stepping on stops at the
// current period.
bool PeriodBegun(View view, QDate anchor, const QDateTime &now);

// The time axis of a power line: the period widened to whole ticks of a
// round length (10 minutes for an hour, 4 hours for a day) in local time,
// so that every tick falls on a round minute.
struct TimeAxis
{
    QDateTime from;
    QDateTime to;
    int ticks = 2; // with both ends
};
TimeAxis RoundTimeAxis(const Period &period);

// What the bars of a view stand for: a day, a month or a year.
enum class BarUnit { Day, Month, Year };
BarUnit BarUnitOf(View view);

struct Bar
{
    QDate start;         // first day of the bar
    bool present = false; // false: no data at all in it (a gap, not a zero)
    std::array<double, CounterCount> energy{};
};

// One bar per day, month or year of the period; hour rows are placed by the
// local date of their start.
std::vector<Bar> MakeBars(const std::vector<EnergyRow> &hours, const Period &period, BarUnit unit);

// What bars show: import and export per tariff, net energy, gas, money.
enum class BarQuantity { Energy, Net, Gas, Money };

// Prices per kWh and per m³ as the user entered them for the device.
struct Prices
{
    double importT1 = 0, importT2 = 0, exportT1 = 0, exportT2 = 0, gas = 0;
};

struct Money
{
    double cost = 0;    // import and gas
    double revenue = 0; // export
};
// Energy bought without a tariff split is priced at tariff 1.
Money MoneyOf(const std::array<double, CounterCount> &energy, const Prices &prices);

// Net energy: import less export.
double NetOf(const std::array<double, CounterCount> &energy);

} // namespace History
