/*
 * Turns power points and energy bars that the caller has already read into Qt charts, and bars
 * into captions or a line of text; nothing here queries the database. Both chart makers start from
 * a bare chart, add series and axes, and size the value axis from the extremes of what they draw,
 * with zero kept in range. Their hover handlers run long after the maker has returned, so they
 * hold copies of what they show. The returned chart has no parent and belongs to the caller; the
 * history view hands it to its QChartView and deletes the previous one.
 */
#include "gui/history/historycharts_ui.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <functional>

namespace History {
namespace {

// Indexed by line: 0 is the total and 1 to 3 are the phases, in the order of the names in
// MakePowerChart.
const std::array<QColor, 4> LineColours{QColor(0x1f, 0x5f, 0xa8), QColor(0xd9, 0x5f, 0x02),
                                        QColor(0x1b, 0x9e, 0x77), QColor(0x75, 0x70, 0xb3)};
const QColor ImportColour(0xd9, 0x5f, 0x02);
const QColor ImportT2Colour(0xf1, 0xa3, 0x40);
const QColor ExportColour(0x1b, 0x9e, 0x77);
const QColor ExportT2Colour(0x66, 0xc2, 0xa5);
const QColor GasColour(0x75, 0x70, 0xb3);

QString Number(double v, int decimals)
{
    return QLocale().toString(v, 'f', decimals);
}

QString MomentText(qint64 ms)
{
    // This yields local time, so the tooltip follows the user's clock although the points carry
    // utcMs.
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms);
    return QLocale().toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + dt.time().toString(QStringLiteral("HH:mm:ss"));
}

// Days of a month are numbered only; a week's days carry their names.
constexpr size_t DaysWithNames = 7;
// A month's day numbers are set smaller, so that all fit the page.
constexpr double SmallLabels = 0.75;
// A month's days are marked on the 1st and every 5th: thirty numbers do not
// fit under the page's chart without being cut off.
constexpr int DayMarkEvery = 5;

QChart *NewChart(const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Without this the chart ignores its locale when it writes the numbers on the axes.
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    return chart;
}

void ShowTip(const QString &text)
{
    QToolTip::showText(QCursor::pos(), text);
}

} // namespace

QChart *MakePowerChart(const std::vector<std::vector<PowerPoint>> &runs, const Period &period,
                       const QString &title)
{
    QChart *chart = NewChart(title);
    auto *x = new QDateTimeAxis;
    x->setFormat(QStringLiteral("HH:mm"));
    // Range and tick count must come from the same result: the axis divides its range evenly, so
    // other ends with this count would move the ticks off the round minutes.
    const TimeAxis axis = RoundTimeAxis(period);
    x->setRange(axis.from, axis.to);
    x->setTickCount(axis.ticks);
    auto *y = new QValueAxis;
    y->setTitleText(QStringLiteral("Vermogen (W)"));
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    // One point with a value in phase[1] is enough to draw all four lines. Points that have only
    // phase[0] give the total alone.
    const bool phases = std::any_of(runs.begin(), runs.end(), [](const auto &run) {
        return std::any_of(run.begin(), run.end(),
                           [](const PowerPoint &p) { return Has(p.phase[1]); });
    });
    const QStringList names{QStringLiteral("Totaal"), QStringLiteral("Fase 1"),
                            QStringLiteral("Fase 2"), QStringLiteral("Fase 3")};
    // Starting both at 0 keeps zero on the axis even when all power is positive.
    double lo = 0, hi = 0;
    for (int q = 0; q < (phases ? 4 : 1); ++q) {
        bool first = true;
        for (const auto &run : runs) {
            auto *s = new QLineSeries;
            s->setName(names[q]);
            s->setColor(LineColours[size_t(q)]);
            QPen pen = s->pen();
            pen.setWidthF(q == 0 ? 1.6 : 1.0);
            s->setPen(pen);
            for (const PowerPoint &p : run) {
                const double v = q == 0 ? p.power : p.phase[size_t(q - 1)];
                // A missing value is left out, not drawn as 0; within the run the line then joins
                // the points on either side.
                if (!Has(v))
                    continue;
                s->append(double(p.utcMs), v);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            // The series must be in the chart before an axis can be attached to it and before the
            // legend has markers for it.
            chart->addSeries(s);
            s->attachAxis(x);
            s->attachAxis(y);
            // The series is also the context object, so the handler goes when the series does. The
            // name is copied because the list of names is local.
            QObject::connect(s, &QLineSeries::hovered, s, [name = names[q]](QPointF p, bool on) {
                if (on)
                    ShowTip(name + QStringLiteral("\n") + MomentText(qint64(p.x()))
                            + QStringLiteral("\n") + Number(p.y(), 0) + QStringLiteral(" W"));
                else
                    QToolTip::hideText();
            });
            // One legend entry per quantity, however many runs it has.
            if (!first)
                for (QLegendMarker *m : chart->legend()->markers(s))
                    m->setVisible(false);
            first = false;
        }
    }
    if (runs.empty())
        chart->setTitle(title + QStringLiteral(" — geen gegevens"));
    // The margin is 5% of the spread but at least 10 W. From 0 to 2000 W it is 100, which gives 0
    // to 2100; from -500 to 2000 W it is 125, which gives -625 to 2125. After that
    // applyNiceNumbers adjusts the ends.
    const double margin = std::max(10.0, (hi - lo) * 0.05);
    y->setRange(lo < 0 ? lo - margin : 0, hi + margin);
    y->applyNiceNumbers();
    return chart;
}

QString BarLabel(QDate start, BarUnit unit)
{
    switch (unit) {
    case BarUnit::Day:
        return QLocale().toString(start, QStringLiteral("ddd d"));
    case BarUnit::Month:
        return QLocale().standaloneMonthName(start.month(), QLocale::ShortFormat);
    case BarUnit::Year:
        return QString::number(start.year());
    }
    return {};
}

// Each quantity is described as a list of parts, and the bars, the tooltips and the value range
// all use the same part.value. A new quantity needs its case in the switch and, if its unit is not
// kWh, its own axis title further down.
QChart *MakeBarChart(const std::vector<Bar> &bars, BarUnit unit, BarQuantity quantity,
                     const Prices &prices, const QString &title)
{
    QChart *chart = NewChart(title);
    auto *series = new QStackedBarSeries;
    struct Part
    {
        QString name;
        QColor colour;
        // Gives the signed height: positive values stack above zero, negative ones below it.
        std::function<double(const Bar &)> value;
        int decimals;
        QString unit;
    };
    std::vector<Part> parts;
    const QString kwh = QStringLiteral(" kWh");
    switch (quantity) {
    case BarQuantity::Energy:
        parts = {{QStringLiteral("Verbruik T1"), ImportColour,
                  [](const Bar &b) {
                      // Without tariff readings the whole import goes to this part. T1 3 and T2 2
                      // show as 3 and 2, but T1 0, T2 0 and a total of 5 show as 5 and 0.
                      return b.energy[CImportT1] + b.energy[CImportT2] > 0 ? b.energy[CImportT1]
                                                                           : b.energy[CImport];
                  },
                  2, kwh},
                 {QStringLiteral("Verbruik T2"), ImportT2Colour,
                  [](const Bar &b) { return b.energy[CImportT2]; }, 2, kwh},
                 {QStringLiteral("Teruglevering T1"), ExportColour,
                  [](const Bar &b) {
                      // The same fallback as for import; the minus stands outside the choice, so
                      // that either value is drawn below zero.
                      return -(b.energy[CExportT1] + b.energy[CExportT2] > 0 ? b.energy[CExportT1]
                                                                             : b.energy[CExport]);
                  },
                  2, kwh},
                 {QStringLiteral("Teruglevering T2"), ExportT2Colour,
                  [](const Bar &b) { return -b.energy[CExportT2]; }, 2, kwh}};
        break;
    case BarQuantity::Net:
        parts = {{QStringLiteral("Netto verbruik"), ImportColour,
                  [](const Bar &b) { return NetOf(b.energy); }, 2, kwh}};
        break;
    case BarQuantity::Gas:
        parts = {{QStringLiteral("Gas"), GasColour, [](const Bar &b) { return b.energy[CGas]; }, 3,
                  QStringLiteral(" m³")}};
        break;
    case BarQuantity::Money:
        // The prices are captured by value, because a tooltip can call this after the caller's
        // object has gone.
        parts = {{QStringLiteral("Kosten"), ImportColour,
                  [prices](const Bar &b) { return MoneyOf(b.energy, prices).cost; }, 2,
                  QStringLiteral(" €")},
                 {QStringLiteral("Opbrengst"), ExportColour,
                  [prices](const Bar &b) { return -MoneyOf(b.energy, prices).revenue; }, 2,
                  QStringLiteral(" €")}};
        break;
    }
    // One caption per bar in the same order: the tooltips and the day marks look them up by the
    // bar's index.
    QStringList categories;
    for (const Bar &b : bars)
        categories << (unit == BarUnit::Day && bars.size() > DaysWithNames
                           ? QString::number(b.start.day())
                           : BarLabel(b.start, unit));
    double lo = 0, hi = 0;
    for (const Part &part : parts) {
        auto *set = new QBarSet(part.name);
        set->setColor(part.colour);
        set->setBorderColor(part.colour);
        for (const Bar &b : bars) {
            // A bar without data still takes a value, because a set matches values to positions by
            // order: leaving one out would shift all later bars.
            const double v = b.present ? part.value(b) : 0;
            set->append(v);
        }
        series->append(set);
        // Each handler keeps its own copy of the bars, as the caller's list need not outlive this
        // call.
        QObject::connect(set, &QBarSet::hovered, set,
                         [part, bars, categories](bool on, int i) {
                             if (!on || i < 0 || size_t(i) >= bars.size()) {
                                 QToolTip::hideText();
                                 return;
                             }
                             const Bar &b = bars[size_t(i)];
                             // Export and revenue are negated for drawing, so the text gives the
                             // size without the sign.
                             ShowTip(categories[i] + QStringLiteral("\n")
                                     + (b.present ? part.name + QStringLiteral(": ")
                                                        + Number(std::abs(part.value(b)),
                                                                 part.decimals)
                                                        + part.unit
                                                  : QStringLiteral("geen gegevens")));
                         });
    }
    // Parts of the same sign stack, so the range follows their sum per bar. Import of 3 and 2 with
    // export of -4 and 0 reaches 5 up and 4 down, where the largest single part would give only 3
    // up.
    for (size_t i = 0; i < bars.size(); ++i) {
        double up = 0, down = 0;
        for (const Part &part : parts) {
            const double v = bars[i].present ? part.value(bars[i]) : 0;
            (v >= 0 ? up : down) += v;
        }
        hi = std::max(hi, up);
        lo = std::min(lo, down);
    }
    chart->addSeries(series);
    QAbstractAxis *x = nullptr;
    if (unit == BarUnit::Day && bars.size() > DaysWithNames) {
        auto *days = new QCategoryAxis;
        days->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // Bars are centred on 0, 1, 2 and so on and need half a unit on either side: 30 days span
        // -0.5 to 29.5. Starting at the 1st, day 1 is marked at 0, day 5 at 4 and day 10 at 9. The
        // marks have to be appended in rising order.
        days->setStartValue(-0.5);
        days->setRange(-0.5, double(bars.size()) - 0.5);
        for (size_t i = 0; i < bars.size(); ++i) {
            const int day = bars[i].start.day();
            if (day == 1 || day % DayMarkEvery == 0)
                days->append(categories[qsizetype(i)], double(i));
        }
        days->setGridLineVisible(false);
        x = days;
    } else {
        auto *named = new QBarCategoryAxis;
        named->append(categories);
        x = named;
    }
    auto *y = new QValueAxis;
    y->setTitleText(quantity == BarQuantity::Gas     ? QStringLiteral("m³")
                    : quantity == BarQuantity::Money ? QStringLiteral("€")
                                                     : QStringLiteral("kWh"));
    // When all values are zero the range would have no height, so it becomes 0 to 1.
    if (hi - lo <= 0)
        hi = 1;
    y->setRange(lo, hi);
    y->applyNiceNumbers();
    // This goes by the number of bars alone, so the twelve months of a year are set smaller too.
    if (bars.size() > DaysWithNames) {
        QFont small = x->labelsFont();
        small.setPointSizeF(small.pointSizeF() * SmallLabels);
        x->setLabelsFont(small);
    }
    // Like the series, the axes must belong to the chart before they are attached.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    return chart;
}

QString BarSummary(const std::vector<Bar> &bars, const Prices &prices)
{
    // The counters are summed first, and net and money are then worked out once from the totals.
    // Bars without data are skipped, and if no bar has data the text says so instead of showing
    // zeros.
    std::array<double, CounterCount> total{};
    bool any = false;
    for (const Bar &b : bars) {
        if (!b.present)
            continue;
        any = true;
        for (size_t c = 0; c < CounterCount; ++c)
            total[c] += b.energy[c];
    }
    if (!any)
        return QStringLiteral("Geen gegevens in deze periode");
    const Money m = MoneyOf(total, prices);
    QString text = QStringLiteral("Verbruik %1 kWh · teruglevering %2 kWh · netto %3 kWh")
                       .arg(Number(total[CImport], 2), Number(total[CExport], 2),
                            Number(NetOf(total), 2));
    if (total[CGas] > 0)
        text += QStringLiteral(" · gas %1 m³").arg(Number(total[CGas], 3));
    // Either amount being non-zero brings in both.
    if (m.cost != 0 || m.revenue != 0)
        text += QStringLiteral(" · kosten € %1, opbrengst € %2")
                    .arg(Number(m.cost, 2), Number(m.revenue, 2));
    return text;
}

} // namespace History
