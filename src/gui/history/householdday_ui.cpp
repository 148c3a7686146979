/*
 * Draws one day of hourly household balances as grouped bars, under a button that folds the chart
 * open and shut. Opening emits Opened(), so that a listener can supply the figures through
 * SetHours(), which builds a whole new chart and swaps it into the view. One table of quantities
 * sets the name, colour and figure of each bar set, and Bars() finds a set again by that name. An
 * unknown figure travels as an empty optional until the bars are made.
 */
#include "gui/history/householdday_ui.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QLocale>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <functional>

namespace {

const QColor ConsumptionColour(0xd9, 0x5f, 0x02);
const QColor ProductionColour(0x1b, 0x9e, 0x77);
const QColor GridColour(0x1f, 0x5f, 0xa8);

// The function gives no value when the figure is unknown for that hour, which is different from a
// known 0.
struct Quantity
{
    const char *name;
    QColor colour;
    std::function<std::optional<double>(const Household::DayBalance &)> of;
};

// Built once at the first call and shared afterwards. The order here is the order of the bars
// within an hour and of the legend.
const std::vector<Quantity> &Quantities()
{
    static const std::vector<Quantity> q{
        {"Verbruik", ConsumptionColour, [](const Household::DayBalance &b) { return b.consumedKwh; }},
        {"Opwek", ProductionColour, [](const Household::DayBalance &b) { return b.producedKwh; }},
        {"Net", GridColour, [](const Household::DayBalance &b) -> std::optional<double> {
             // The net figure needs both meter readings: 0.2 kWh imported and 1.0 exported gives
             // -0.8, a bar below zero. With one of them unknown there is no net figure at all.
             if (!b.importedKwh || !b.exportedKwh)
                 return std::nullopt;
             return *b.importedKwh - *b.exportedKwh;
         }}};
    return q;
}

} // namespace

HouseholdDayChart::HouseholdDayChart(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HouseholdDay"));
    ToggleButton = new QToolButton(this);
    ToggleButton->setObjectName(QStringLiteral("HouseholdDayButton"));
    ToggleButton->setText(QStringLiteral("Huishouden per uur"));
    ToggleButton->setCheckable(true);
    ToggleButton->setAutoRaise(true);
    ToggleButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToggleButton->setArrowType(Qt::RightArrow);
    ChartView = new QChartView(this);
    ChartView->setObjectName(QStringLiteral("HouseholdDayChart"));
    ChartView->setRenderHint(QPainter::Antialiasing);
    ChartView->setFixedHeight(ChartHeight);
    ChartView->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToggleButton, 0, Qt::AlignLeft);
    layout->addWidget(ChartView);
    // Reacts to the checked state and not to clicks, so setChecked() from code opens the chart in
    // the same way. The signal comes after the chart is shown, and closing sends none.
    connect(ToggleButton, &QToolButton::toggled, this, [this](bool open) {
        ToggleButton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        ChartView->setVisible(open);
        if (open)
            emit Opened();
    });
}

bool HouseholdDayChart::IsOpen() const
{
    return ToggleButton->isChecked();
}

// The set belongs to the current chart: the next SetHours() deletes it, so the pointer must not be
// kept.
QBarSet *HouseholdDayChart::Bars(const QString &name) const
{
    if (!ChartView->chart())
        return nullptr;
    for (QAbstractSeries *s : ChartView->chart()->series())
        if (auto *bars = qobject_cast<QBarSeries *>(s))
            for (QBarSet *set : bars->barSets())
                if (set->label() == name)
                    return set;
    return nullptr;
}

void HouseholdDayChart::SetHours(const std::vector<Household::HourBalance> &hours, QDate day)
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Huishouden op ") + QLocale().toString(day, QLocale::ShortFormat));
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    chart->setMargins(QMargins(2, 2, 2, 2));
    auto *series = new QBarSeries;
    // Starting both at 0 keeps the zero line in range: hours between 0.3 and 0.5 give 0 to 0.5.
    double lo = 0, hi = 0;
    for (const Quantity &q : Quantities()) {
        // A figure not known in any hour of the day is not drawn at all.
        if (std::none_of(hours.begin(), hours.end(), [&](const auto &h) { return q.of(h.balance).has_value(); }))
            continue;
        auto *set = new QBarSet(QString::fromLatin1(q.name));
        set->setColor(q.colour);
        set->setBorderColor(q.colour);
        for (const Household::HourBalance &h : hours) {
            // An hour without a figure still gets a value, 0, because bars and hour labels are
            // matched by index.
            const double v = q.of(h.balance).value_or(0);
            set->append(v);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        series->append(set);
    }
    QStringList hourLabels;
    for (const Household::HourBalance &h : hours)
        hourLabels.append(QDateTime::fromMSecsSinceEpoch(h.startMs).time().toString(QStringLiteral("H")));
    // The labels are captured by value because the handler outlives this call. With the series as
    // context, the connection ends when the chart is deleted.
    connect(series, &QBarSeries::hovered, series, [hourLabels](bool on, int index, QBarSet *set) {
        if (!on || index < 0 || index >= hourLabels.size()) {
            QToolTip::hideText();
            return;
        }
        QToolTip::showText(QCursor::pos(), QStringLiteral("%1, %2:00\n%3 kWh")
                                               .arg(set->label(), hourLabels[index],
                                                    QLocale().toString(set->at(index), 'f', 2)));
    });
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis;
    x->append(hourLabels);
    auto *y = new QValueAxis;
    y->setTitleText(QStringLiteral("kWh"));
    y->setLabelFormat(QStringLiteral("%.2f"));
    // Keeps the axis at least 0.1 kWh high: a day of zeros runs from 0 to 0.1, not over an empty
    // range.
    y->setRange(lo, std::max(hi, lo + 0.1));
    y->applyNiceNumbers();
    y->setVisible(series->count() > 0);
    x->setVisible(series->count() > 0);
    // A series can only be attached to axes once both it and they are in the chart, so the adding
    // comes first.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    if (series->count() == 0)
        chart->setTitle(chart->title() + QStringLiteral(" — geen gegevens"));
    // setChart() hands the previous chart back to the caller, so it has to be deleted here, after
    // the swap.
    QChart *old = ChartView->chart();
    ChartView->setChart(chart);
    delete old;
}
