// Rolling samples up into minute, quarter-hour and hour rows, and the rule by
// which a meter counter's growth counts as energy.
#pragma once

#include <QtGlobal>

#include <array>
#include <map>

#include "history/sample.h"

namespace History {

inline constexpr qint64 MinuteSeconds = 60;
inline constexpr qint64 QuarterSeconds = 15 * 60;
inline constexpr qint64 HourSeconds = 60 * 60;
inline constexpr qint64 DaySeconds = 24 * HourSeconds;
// How long each resolution is kept: every sample 48 hours, the minute rows
// 400 days, the quarter-hour and hour rows for ever.
inline constexpr qint64 SamplesKeptSeconds = 48 * HourSeconds;
inline constexpr qint64 MinutesKeptSeconds = 400 * DaySeconds;
// Readings further apart than this only count for energy when both fall in
// the same hour: what happened while the program was closed cannot be placed
// in time.
inline constexpr qint64 CountedGapSeconds = 15 * 60;
// The most a household connection can draw (3 x 80 A is some 55 kW): a
// counter that grew faster than this between two readings was not the same
// meter's (another device answered at its address) and counts nothing.
inline constexpr double MaxHouseholdKw = 100;
// The same for gas, in m³ an hour (the largest household meter, G25, passes 40).
inline constexpr double MaxHouseholdGasM3PerHour = 40;
// Meters that send their counters only now and then: an electricity meter
// every 10 s at the slowest, a gas meter once an hour. A step is judged over
// at least this window (with room to spare), so that a counter that was held
// back and then moves on at once still counts.
inline constexpr qint64 EnergyStepWindowSeconds = 2 * MinuteSeconds;
inline constexpr qint64 GasStepWindowSeconds = HourSeconds;

// The last counters seen of a device, in recording order.
struct CounterState
{
    qint64 utcMs = 0;
    std::array<double, CounterCount> last{};
    CounterState() { last.fill(Missing); }
};

// The energy between two readings of one counter. Recording order, not the
// time stamps, decides which reading comes first, so a clock that jumped back
// counts nothing twice. A counter that drops belongs to a new meter: that step
// counts nothing and the new meter counts on from its own reading. A step
// larger than a household can draw in the time between the readings (at
// most maxPerHour an hour, over at least windowSeconds) is a break too.
double CounterStep(double before, qint64 beforeMs, double after, qint64 afterMs,
                   double maxPerHour = MaxHouseholdKw,
                   qint64 windowSeconds = EnergyStepWindowSeconds);

// Start of the bucket (seconds since 1970 UTC) that holds a moment.
qint64 BucketStart(qint64 utcMs, qint64 bucketSeconds);

struct MinuteRow
{
    int n = 0;        // samples with a power
    double powerSum = 0;
    double powerMin = Missing;
    double powerMax = Missing;
    int phaseCount = 0; // samples with phase powers
    std::array<double, 3> phaseSum{};
    // The last counters of the minute: import and export per tariff, gas.
    std::array<double, 5> last{Missing, Missing, Missing, Missing, Missing};
};

struct PeriodRow
{
    int n = 0;
    double powerSum = 0;
    double powerMax = Missing;
    std::array<double, CounterCount> delta{};
};

// Every row a batch of one device's samples touches, by bucket start.
struct Rollup
{
    std::map<qint64, MinuteRow> minutes;
    std::map<qint64, PeriodRow> quarters;
    std::map<qint64, PeriodRow> hours;
};

// Adds one sample to the rows and moves the counter state on.
void AddToRollup(Rollup &rollup, CounterState &state, const Sample &sample);

} // namespace History
