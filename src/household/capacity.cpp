/*
 * Finds the month's highest quarter-hour import from stored rows and projects the running quarter
 * from live readings. MonthPeak queries the rows and leaves the choice to HighestQuarter.
 * QuarterProjection keeps the counter at the quarter's start and the latest reading; Add must see
 * readings in time order, and the two getters compute from that state without changing it.
 */
#include "household/capacity.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

#include "history/rollup.h"

namespace Household {
namespace {

constexpr double WhPerKwh = 1000;
constexpr double MsPerHour = 3600.0 * 1000;
constexpr double QuartersPerHour = 4;

qint64 QuarterOf(qint64 utcMs)
{
    return History::BucketStart(utcMs, History::QuarterSeconds) * 1000;
}

} // namespace

std::optional<QuarterPeak> HighestQuarter(const std::vector<History::EnergyRow> &quarters,
                                          qint64 beforeMs)
{
    std::optional<QuarterPeak> peak;
    for (const History::EnergyRow &r : quarters) {
        // A row that ends exactly at beforeMs is complete and counts.
        if (r.utcMs + QuarterMs > beforeMs)
            continue;
        const double kwh = r.delta[History::CImport];
        if (!History::Has(kwh))
            continue;
        // Energy over a quarter of an hour, times four, is the average power: 0.5 kWh is 500 Wh,
        // so 2000 W.
        const double watts = kwh * WhPerKwh * QuartersPerHour;
        // Strictly greater, so the first of equal quarters is kept.
        if (!peak || watts > peak->averageW)
            peak = QuarterPeak{r.utcMs, watts};
    }
    return peak;
}

std::optional<QuarterPeak> MonthPeak(QSqlDatabase db, const QString &gridMeterSerial, qint64 nowMs,
                                     QString *error)
{
    const qint64 id = History::DeviceId(db, gridMeterSerial);
    if (id == 0)
        return std::nullopt;
    // The month begins at local midnight of its first day, while the rows are stored by UTC
    // moment.
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    const qint64 from = QDate(today.year(), today.month(), 1).startOfDay().toMSecsSinceEpoch();
    const qint64 running = QuarterOf(nowMs);
    return HighestQuarter(
        History::EnergyRows(db, id, from, running, History::RowTable::Quarters, error), running);
}

void QuarterProjection::Add(const History::Sample &s)
{
    const double import = s.v[History::ImportTotal];
    const qint64 quarter = QuarterOf(s.utcMs);
    if (s.utcMs < m_lastMs)
        return; // an older reading: the clock went back, the quarter is kept
    if (quarter != m_quarterStartMs) {
        // Cleared first: if neither case below sets it, the whole quarter stays without an average
        // or projection.
        m_startImport = History::Missing;
        if (m_lastMs > 0 && s.utcMs - m_lastMs <= MaxBoundaryGapMs && History::Has(m_lastImport)
            && History::Has(import) && import >= m_lastImport && m_lastMs < quarter) {
            // Linear interpolation at the boundary: 100.000 kWh read 20 s before it and 100.030
            // kWh 10 s after it give a part of 2/3 and a start of 100.020 kWh.
            const double part = double(quarter - m_lastMs) / double(s.utcMs - m_lastMs);
            m_startImport = m_lastImport + (import - m_lastImport) * part;
        } else if (s.utcMs == quarter) {
            // A reading exactly on the boundary needs no earlier neighbour.
            m_startImport = import;
        }
        m_quarterStartMs = quarter;
    } else if (History::Has(import) && History::Has(m_startImport) && import < m_startImport) {
        m_startImport = History::Missing; // another meter: this quarter cannot be told
    }
    m_lastMs = s.utcMs;
    if (History::Has(import))
        m_lastImport = import;
    m_lastPower = s.v[History::Power];
}

// Scales the energy since the quarter's start to an hour: 0.1 kWh in 5 minutes is 100 Wh times 12,
// so 1200 W. A reading on the start itself gives nothing, which also avoids dividing by zero.
std::optional<double> QuarterProjection::AverageSoFarW() const
{
    if (!History::Has(m_startImport) || !History::Has(m_lastImport) || m_lastMs <= m_quarterStartMs)
        return std::nullopt;
    return (m_lastImport - m_startImport) * WhPerKwh * MsPerHour
           / double(m_lastMs - m_quarterStartMs);
}

std::optional<double> QuarterProjection::ProjectedW(qint64 nowMs) const
{
    if (!History::Has(m_startImport) || !History::Has(m_lastImport) || nowMs < m_quarterStartMs
        || nowMs >= m_quarterStartMs + QuarterMs || nowMs - m_lastMs > MaxBoundaryGapMs)
        return std::nullopt;
    // Energy so far (Wh), then the latest import until the quarter's end.
    const double soFarWh = (m_lastImport - m_startImport) * WhPerKwh;
    // Delivering to the grid does not lower the import counter, so a negative power adds nothing
    // instead of reducing the projection.
    const double power = History::Has(m_lastPower) ? std::max(0.0, m_lastPower) : 0;
    // Counted from the latest reading, not from nowMs, so no time is left out between the two
    // parts. With 0.1 kWh used after 5 minutes and 1500 W drawn, the remaining 10 minutes add 250
    // Wh: 350 Wh times 4 is 1400 W.
    const double restWh = power * double(m_quarterStartMs + QuarterMs - m_lastMs) / MsPerHour;
    return (soFarWh + restWh) * QuartersPerHour;
}

} // namespace Household
