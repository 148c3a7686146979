// Qt Charts for the history: the power line of a period and the bars of
// energy, gas or money. Texts in Dutch, numbers and dates in the user's
// locale, the value under the mouse as a tooltip.
#pragma once

#include <QString>

#include <vector>

#include "history/periods.h"
#include "history/queries.h"

class QChart;

namespace History {

// The line of total power (and per phase when the points have phases), each
// run drawn on its own: a gap stays a gap. The time axis ticks on round
// minutes.
QChart *MakePowerChart(const std::vector<std::vector<PowerPoint>> &runs, const Period &period,
                       const QString &title);

// One bar per entry; bars without data stay empty and say so in their
// tooltip.
QChart *MakeBarChart(const std::vector<Bar> &bars, BarUnit unit, BarQuantity quantity,
                     const Prices &prices, const QString &title);

// The caption of a bar: "ma 15", "mrt" or "2024".
QString BarLabel(QDate start, BarUnit unit);
// A summary line of the bars: import, export, net, gas and money.
QString BarSummary(const std::vector<Bar> &bars, const Prices &prices);

} // namespace History
