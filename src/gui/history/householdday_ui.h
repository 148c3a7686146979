// The household's day on the page "Geschiedenis", under the history's own
// chart and closed until asked for: per hour of the shown day what the house
// consumed, what the panels produced and what came from the grid (below
// zero: went to it), in kWh. A figure that cannot be known has no bars.
#pragma once

#include <QDate>
#include <QWidget>

#include <vector>

#include "household/daybalance.h"

class QBarSet;
class QChartView;
class QToolButton;

class HouseholdDayChart : public QWidget
{
    Q_OBJECT
public:
    // The chart's height when open, in pixels at 100 %.
    static constexpr int ChartHeight = 190;

    explicit HouseholdDayChart(QWidget *parent = nullptr);

    bool IsOpen() const;
    void SetHours(const std::vector<Household::HourBalance> &hours, QDate day);
    // The bars of "Verbruik", "Opwek" or "Net"; nullptr when not shown.
    QBarSet *Bars(const QString &name) const;

    QToolButton *ToggleButton = nullptr;
    QChartView *ChartView = nullptr;

signals:
    // Opened: the chart wants its figures.
    void Opened();
};
