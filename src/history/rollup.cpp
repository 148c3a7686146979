/*
 * Folds samples one by one into minute, quarter and hour rows held in memory, with the energy
 * taken from the growth of each counter since its last reading. AddToRollup has to be called in
 * recording order with the same CounterState for a device, since CounterStep compares each reading
 * with the one stored there.
 */
#include "history/rollup.h"

#include <algorithm>
#include <cstdlib>

namespace History {
namespace {

constexpr std::array<Quantity, 5> MinuteCounters{ImportT1, ImportT2, ExportT1, ExportT2, Gas};

double MinOf(double a, double b)
{
    // The first argument is Missing until a value has come in; std::min would then keep returning
    // NaN, since comparisons with it are false.
    return Has(a) ? std::min(a, b) : b;
}

double MaxOf(double a, double b)
{
    return Has(a) ? std::max(a, b) : b;
}

void AddPower(PeriodRow &row, double power)
{
    if (!Has(power))
        return;
    ++row.n;
    row.powerSum += power;
    row.powerMax = MaxOf(row.powerMax, power);
}

} // namespace

qint64 BucketStart(qint64 utcMs, qint64 bucketSeconds)
{
    // Rounds down below zero as well: -1 ms gives second -1, and with buckets of 60 s the
    // remainder -1 becomes 59, so the bucket starts at -60.
    const qint64 s = utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000);
    const qint64 r = s % bucketSeconds;
    return s - (r < 0 ? r + bucketSeconds : r);
}

double CounterStep(double before, qint64 beforeMs, double after, qint64 afterMs,
                   double maxPerHour, qint64 windowSeconds)
{
    if (!Has(before) || !Has(after) || after < before)
        return 0;
    const bool sameHour = BucketStart(beforeMs, HourSeconds) == BucketStart(afterMs, HourSeconds);
    if (!sameHour && afterMs - beforeMs > CountedGapSeconds * 1000)
        return 0;
    // A clock that jumped back still leaves the readings this far apart.
    const qint64 apartMs = std::max(std::abs(afterMs - beforeMs), windowSeconds * 1000);
    // Readings 10 s apart are judged over the 120 s window: 100 kWh an hour allows 3.33 kWh.
    const double most = maxPerHour * double(apartMs) / double(HourSeconds * 1000);
    if (after - before > most)
        return 0;
    return after - before;
}

void AddToRollup(Rollup &rollup, CounterState &state, const Sample &s)
{
    const double power = s.v[Power];
    MinuteRow &m = rollup.minutes[BucketStart(s.utcMs, MinuteSeconds)];
    if (Has(power)) {
        ++m.n;
        m.powerSum += power;
        m.powerMin = MinOf(m.powerMin, power);
        m.powerMax = MaxOf(m.powerMax, power);
    }
    if (Has(s.v[PowerL1])) {
        ++m.phaseCount;
        for (int p = 0; p < 3; ++p) {
            const double v = s.v[size_t(PowerL1 + p)];
            m.phaseSum[size_t(p)] += Has(v) ? v : 0;
        }
    }
    for (size_t i = 0; i < MinuteCounters.size(); ++i)
        if (Has(s.v[MinuteCounters[i]]))
            m.last[i] = s.v[MinuteCounters[i]];

    PeriodRow &q = rollup.quarters[BucketStart(s.utcMs, QuarterSeconds)];
    PeriodRow &h = rollup.hours[BucketStart(s.utcMs, HourSeconds)];
    AddPower(q, power);
    AddPower(h, power);
    for (size_t c = 0; c < CounterCount; ++c) {
        const double now = s.v[CounterQuantity[c]];
        if (!Has(now))
            continue;
        const double step
            = c == CGas ? CounterStep(state.last[c], state.utcMs, now, s.utcMs,
                                      MaxHouseholdGasM3PerHour, GasStepWindowSeconds)
                        : CounterStep(state.last[c], state.utcMs, now, s.utcMs);
        q.delta[c] += step;
        h.delta[c] += step;
        // Stored even when the step counted nothing: after 5000 to 3, the next reading of 3.2
        // counts 0.2.
        state.last[c] = now;
    }
    // Moved only after the loop, as every counter in it is compared with the previous sample's
    // moment.
    state.utcMs = s.utcMs;
}

} // namespace History
