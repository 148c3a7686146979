// Belgium's capacity tariff: what the grid meter imports is averaged per
// quarter of an hour, and the month's highest quarter-hour average is billed.
// The running quarter's projection (what it ends at if the house keeps
// drawing what it draws now) and the month's peak so far, from the P1
// meter's import counter. Quarters start at :00, :15, :30 and :45 of the
// clock.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

#include "history/queries.h"
#include "history/sample.h"

namespace Household {

inline constexpr qint64 QuarterMs = 15 * 60 * 1000;
// The import counter at a quarter's start is taken between the last reading
// before it and the first after it, when they are at most this far apart;
// further apart, the quarter's start is not known and it has no projection.
inline constexpr qint64 MaxBoundaryGapMs = 60 * 1000;

struct QuarterPeak
{
    qint64 startMs = 0; // the quarter's start, ms since 1970 UTC
    double averageW = 0;
};

// The highest average import of the rows that end by beforeMs (a running
// quarter's row is not complete yet).
std::optional<QuarterPeak> HighestQuarter(const std::vector<History::EnergyRow> &quarters,
                                          qint64 beforeMs);

// The month's highest quarter so far: the quarter rows of the grid meter in
// the local month of nowMs, up to the running quarter. Absent when the
// month has none.
std::optional<QuarterPeak> MonthPeak(QSqlDatabase db, const QString &gridMeterSerial, qint64 nowMs,
                                     QString *error = nullptr);

// The running quarter, fed with the grid meter's readings in the order they
// came (the history's samples of the last minutes first, then the live ones).
class QuarterProjection
{
public:
    void Add(const History::Sample &gridReading);

    // The start of the quarter of the latest reading; 0 before any.
    qint64 QuarterStartMs() const { return m_quarterStartMs; }
    // The mean import of the quarter so far, in W; absent when its start is not known.
    std::optional<double> AverageSoFarW() const;
    // What the quarter's average comes to if the house keeps drawing the
    // latest power until the quarter ends; absent when its start is not
    // known, nowMs lies outside the quarter, or the latest reading is more
    // than MaxBoundaryGapMs old (the meter has gone quiet: no projection
    // from an old power).
    std::optional<double> ProjectedW(qint64 nowMs) const;

private:
    qint64 m_quarterStartMs = 0;
    double m_startImport = History::Missing; // the counter at the quarter's start, kWh
    qint64 m_lastMs = 0;
    double m_lastImport = History::Missing;
    double m_lastPower = History::Missing;
};

} // namespace Household
