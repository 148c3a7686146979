// What the household's monitor learns from the history rather than from the
// live readings: today's balance so far and the month's peak quarter, read
// again every so often (the recorder writes its rows every few seconds),
// and at the start the grid meter's readings of the running quarter, so
// that its projection is known at once.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "household/monitor.h"

namespace Household {

// How often today's balance and the month's peak are read again.
inline constexpr int HistoryRefreshMs = 60 * 1000;

// Hands the monitor today's balance (the local day of nowMs) and the month's
// peak. False, with *error in Dutch, when a read failed part-way: the
// monitor keeps what it had.
bool ReadHistoryFigures(Monitor &monitor, QSqlDatabase db, qint64 nowMs,
                        QString *error = nullptr);

// Hands the monitor the grid meter's readings of the quarter running at
// nowMs (with the minute before it, for the counter at its start).
void SeedQuarterFromHistory(Monitor &monitor, QSqlDatabase db, qint64 nowMs);

} // namespace Household
