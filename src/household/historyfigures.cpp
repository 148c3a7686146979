/*
 * Feeds the monitor from the history database: today's balance and the month's peak in one
 * refresh, and the running quarter's samples as a seed. Without a grid meter the balance is still
 * set, but with no peak, and nothing is seeded.
 */
#include "household/historyfigures.h"

#include <QDateTime>

#include "history/queries.h"
#include "history/rollup.h"
#include "household/capacity.h"
#include "household/daybalance.h"

namespace Household {

bool ReadHistoryFigures(Monitor &monitor, QSqlDatabase db, qint64 nowMs, QString *error)
{
    QString why;
    const DayBalance today
        = DayBalanceOf(db, monitor.Devices(), QDateTime::fromMSecsSinceEpoch(nowMs).date(), &why);
    const QString grid = monitor.GridMeter();
    // A failed balance skips this query, so why still holds the first error.
    const std::optional<QuarterPeak> peak
        = grid.isEmpty() || !why.isEmpty() ? std::nullopt : MonthPeak(db, grid, nowMs, &why);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    // Set after both reads have succeeded, so the two figures change together or not at all.
    monitor.SetToday(today);
    monitor.SetMonthPeak(peak);
    return true;
}

void SeedQuarterFromHistory(Monitor &monitor, QSqlDatabase db, qint64 nowMs)
{
    const QString grid = monitor.GridMeter();
    const qint64 id = grid.isEmpty() ? 0 : History::DeviceId(db, grid);
    if (id == 0)
        return;
    // BucketStart's result is scaled from seconds to milliseconds: at 10:07 this is 10:00 in ms.
    const qint64 quarter = History::BucketStart(nowMs, History::QuarterSeconds) * 1000;
    monitor.SeedQuarter(History::Samples(db, id, quarter - MaxBoundaryGapMs, nowMs + 1));
}

} // namespace Household
