/*
 * Shows the stored power or energy of one device over a chosen period and exports it as CSV. A
 * change of device, view, quantity or date ends in Refresh, which reads the controls and m_anchor
 * afresh, queries the database and replaces the chart and summary. While the code itself fills the
 * controls, m_updating holds Refresh back, so that one redraw follows instead of several. The
 * database is opened at first need and kept until the path changes; SetDatabasePath does not
 * redraw, so its caller follows it with SetDevices, which does. A timer repeats Refresh while the
 * last hour or today is visible.
 */
#include "gui/history/historyview_ui.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>

#include "history/database.h"
#include "gui/history/historycharts_ui.h"
#include "history/linegaps.h"
#include "history/queries.h"
#include "history/rollup.h"

namespace History {
namespace {

// While the last hour or today is shown, the chart follows the recording.
constexpr int LiveRefreshMs = 2000;

// One price other than zero is enough to count as prices entered; Refresh then shows the summary
// instead of the hint.
bool NoPrices(const Prices &p)
{
    return p.importT1 == 0 && p.importT2 == 0 && p.exportT1 == 0 && p.exportT2 == 0 && p.gas == 0;
}

// Shared by all views in the process, so that the page and the chart window never open a
// connection under the same name.
std::atomic<int> viewSerial{0};

// The order must match the View enum, because the index in the box is cast to and from View.
const QStringList ViewNames{QStringLiteral("Laatste uur"), QStringLiteral("Dag"),
                            QStringLiteral("Week"),        QStringLiteral("Maand"),
                            QStringLiteral("Jaar"),        QStringLiteral("Jaren")};

QString PeriodTitle(View view, const Period &p)
{
    const QLocale locale;
    const QDate day = p.from.date();
    switch (view) {
    case View::LastHour:
        return QStringLiteral("Vermogen, laatste uur");
    case View::Day:
        return QStringLiteral("Vermogen, ") + locale.toString(day, QLocale::LongFormat);
    case View::Week:
        // The end of the period is exclusive, so the last day shown is the one before it: 3 June
        // to 10 June 2024 reads as week 23, 3 to 9 June.
        return QStringLiteral("Week %1, %2 – %3")
            .arg(day.weekNumber())
            .arg(locale.toString(day, QLocale::ShortFormat),
                 locale.toString(p.to.date().addDays(-1), QLocale::ShortFormat));
    case View::Month:
        return locale.standaloneMonthName(day.month()) + QLatin1Char(' ')
               + QString::number(day.year());
    case View::Year:
        return QString::number(day.year());
    case View::Years:
        return QStringLiteral("Per jaar");
    }
    return {};
}

} // namespace

THistoryView::THistoryView(QWidget *parent)
    : QWidget(parent)
    , m_anchor(QDate::currentDate())
{
    setObjectName(QStringLiteral("HistoryView"));
    DeviceBox = new QComboBox(this);
    DeviceBox->setObjectName(QStringLiteral("HistoryDevice"));
    DeviceBox->setMinimumContentsLength(12);
    DeviceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ViewBox = new QComboBox(this);
    ViewBox->setObjectName(QStringLiteral("HistoryViewKind"));
    ViewBox->addItems(ViewNames);
    // Set before the signals are connected, so it does not start a Refresh on a half-built widget.
    ViewBox->setCurrentIndex(int(View::Day));
    PrevButton = new QToolButton(this);
    PrevButton->setObjectName(QStringLiteral("HistoryPrev"));
    PrevButton->setText(QStringLiteral("◀"));
    PrevButton->setToolTip(QStringLiteral("Vorige periode"));
    DateEdit = new QDateEdit(m_anchor, this);
    DateEdit->setObjectName(QStringLiteral("HistoryDate"));
    DateEdit->setCalendarPopup(true);
    DateEdit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    NextButton = new QToolButton(this);
    NextButton->setObjectName(QStringLiteral("HistoryNext"));
    NextButton->setText(QStringLiteral("▶"));
    NextButton->setToolTip(QStringLiteral("Volgende periode"));
    QuantityBox = new QComboBox(this);
    QuantityBox->setObjectName(QStringLiteral("HistoryQuantity"));
    // The order must match BarQuantity, since Refresh casts the index to it.
    QuantityBox->addItems({QStringLiteral("Verbruik en teruglevering"), QStringLiteral("Netto"),
                           QStringLiteral("Gas"), QStringLiteral("Kosten en opbrengst")});
    ExportButton = new QPushButton(QStringLiteral("Exporteer CSV…"), this);
    ExportButton->setObjectName(QStringLiteral("HistoryExport"));
    EnlargeButton = new QPushButton(QStringLiteral("Vergroot…"), this);
    EnlargeButton->setObjectName(QStringLiteral("HistoryEnlarge"));
    EnlargeButton->setToolTip(QStringLiteral("Toon de grafiek in een eigen venster"));
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("HistorySummary"));
    SummaryLabel->setWordWrap(true);
    ChartView = new QChartView(this);
    ChartView->setObjectName(QStringLiteral("HistoryChart"));
    ChartView->setRenderHint(QPainter::Antialiasing);

    auto *row1 = new QHBoxLayout;
    row1->addWidget(DeviceBox, 1);
    row1->addWidget(ViewBox);
    row1->addWidget(PrevButton);
    row1->addWidget(DateEdit);
    row1->addWidget(NextButton);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(QuantityBox, 1);
    row2->addWidget(ExportButton);
    row2->addWidget(EnlargeButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addLayout(row1);
    layout->addLayout(row2);
    layout->addWidget(SummaryLabel);
    layout->addWidget(ChartView, 1);

    m_live = new QTimer(this);
    m_live->setInterval(LiveRefreshMs);
    connect(m_live, &QTimer::timeout, this, &THistoryView::Refresh);
    connect(ViewBox, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(DeviceBox, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(QuantityBox, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    // SetAnchor writes to this same editor; the flag keeps that write from calling SetAnchor
    // again.
    connect(DateEdit, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (!m_updating)
            SetAnchor(d);
    });
    connect(PrevButton, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(NextButton, &QToolButton::clicked, this, [this] { Step(1); });
    connect(ExportButton, &QPushButton::clicked, this, &THistoryView::ExportClicked);
    connect(EnlargeButton, &QPushButton::clicked, this, &THistoryView::EnlargeRequested);
    // The file dialog is a replaceable function, so an owner can supply another way to choose the
    // name. An empty result means no export.
    PickFile = [](QWidget *owner, const QString &suggested) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Exporteer CSV"), suggested,
                                            QStringLiteral("CSV-bestanden (*.csv)"));
    };
}

// Defined here, where Connection is a complete type, as deleting m_connection requires.
THistoryView::~THistoryView() = default;

void THistoryView::SetDatabasePath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    // Dropping the connection is enough: the next OpenDatabase opens the new path. An unchanged
    // path keeps the open connection, so repeated calls cost nothing.
    m_connection.reset();
}

// Reuses the open connection or makes a new one. After a failure nothing is kept, so the next call
// tries again, and a file that appears later is picked up by a later Refresh. With an empty path
// it returns before m_trouble is touched.
bool THistoryView::OpenDatabase()
{
    if (m_connection && m_connection->Db().isOpen())
        return true;
    if (m_path.isEmpty())
        return false;
    m_connection = std::make_unique<Connection>(
        QStringLiteral("ww-history-view-%1").arg(++viewSerial));
    if (OpenForReading(*m_connection, m_path, &m_trouble))
        return true;
    m_connection.reset();
    return false;
}

void THistoryView::SetDevices(const QList<ViewDevice> &devices)
{
    m_devices = devices;
    // Read before the box is cleared, so that the same device can be selected again afterwards.
    const QString current = CurrentDevice();
    QList<ViewDevice> all = devices;
    // Devices that have history but are not in the given list are added too, so their data stays
    // reachable. They are not put in m_devices, and PricesOf therefore gives them default prices.
    if (OpenDatabase())
        for (const DeviceInfo &d : Devices(m_connection->Db()))
            if (std::none_of(all.begin(), all.end(),
                             [&](const ViewDevice &v) { return v.key == d.key; }))
                all.append({d.key, d.type + QStringLiteral(" ") + d.key, {}});
    // Clearing and filling the box changes its index several times; without the flag each change
    // would query the database and redraw.
    m_updating = true;
    DeviceBox->clear();
    for (const ViewDevice &d : all)
        DeviceBox->addItem(d.label, d.key);
    const int i = DeviceBox->findData(current);
    // If the earlier device is gone, the first one is taken.
    DeviceBox->setCurrentIndex(i >= 0 ? i : 0);
    m_updating = false;
    Refresh();
}

QString THistoryView::CurrentDevice() const
{
    // An empty box gives an empty key.
    return DeviceBox->currentData().toString();
}

View THistoryView::CurrentView() const
{
    return View(ViewBox->currentIndex());
}

void THistoryView::SetView(View view)
{
    ViewBox->setCurrentIndex(int(view));
}

void THistoryView::SetDevice(const QString &key)
{
    const int i = DeviceBox->findData(key);
    // An unknown key leaves the selection as it is. A new index redraws through the box's signal,
    // while the same index does nothing.
    if (i >= 0)
        DeviceBox->setCurrentIndex(i);
}

void THistoryView::SetBarQuantity(BarQuantity quantity)
{
    QuantityBox->setCurrentIndex(int(quantity));
}

// Makes the day the anchor from which the period is derived, and always redraws, even for the same
// day. An invalid date changes nothing.
void THistoryView::SetAnchor(QDate day)
{
    if (!day.isValid())
        return;
    m_anchor = day;
    // Only this view's own handler is held back; others connected to dateChanged, such as the
    // household's day chart, still hear the change.
    m_updating = true;
    DateEdit->setDate(day);
    m_updating = false;
    Refresh();
}

// The direction is -1 or 1, counted in periods of the current view. Only steps forward are
// limited, by the same test that enables the next button in Refresh.
void THistoryView::Step(int direction)
{
    const QDate next = StepAnchor(CurrentView(), m_anchor, direction);
    // Periods that have not begun hold nothing to show.
    if (direction > 0 && !PeriodBegun(CurrentView(), next, QDateTime::currentDateTime()))
        return;
    SetAnchor(next);
}

Prices THistoryView::PricesOf(const QString &key) const
{
    for (const ViewDevice &d : m_devices)
        if (d.key == key)
            return d.prices;
    return {};
}

// Rebuilds everything from the current controls, on the calling thread. A missing database or an
// unknown device is no error here: the queries are skipped and an empty chart with its notice is
// shown.
void THistoryView::Refresh()
{
    if (m_updating)
        return;
    QElapsedTimer timer;
    timer.start();
    const View view = CurrentView();
    // The last hour and a day are drawn as a power line, the other views as bars; only bars have a
    // quantity to choose.
    const bool bars = view != View::LastHour && view != View::Day;
    QuantityBox->setEnabled(bars);
    PrevButton->setEnabled(view != View::LastHour && view != View::Years);
    // The last hour and all years have no neighbouring period, so both buttons and the date are
    // disabled together.
    NextButton->setEnabled(PrevButton->isEnabled()
                           && PeriodBegun(view, StepAnchor(view, m_anchor, 1),
                                          QDateTime::currentDateTime()));
    DateEdit->setEnabled(PrevButton->isEnabled());
    // Stays 0 when there is nothing to query; every query below tests for that.
    qint64 device = 0;
    if (OpenDatabase())
        device = DeviceId(m_connection->Db(), CurrentDevice());
    int firstYear = 0, lastYear = 0;
    if (view == View::Years && device) {
        const auto span = Span(m_connection->Db(), device);
        firstYear = QDateTime::fromMSecsSinceEpoch(span.first).date().year();
        // The end of the span is exclusive: if it falls exactly on 1 January 2025 at 00:00, one
        // millisecond less gives 2024 and no empty bar for 2025.
        lastYear = QDateTime::fromMSecsSinceEpoch(span.second - 1).date().year();
    }
    const Period p = PeriodOf(view, m_anchor, QDateTime::currentDateTime(), firstYear, lastYear);
    const qint64 from = p.from.toMSecsSinceEpoch();
    const qint64 to = p.to.toMSecsSinceEpoch();
    QChart *chart = nullptr;
    if (!bars) {
        std::vector<std::vector<PowerPoint>> runs;
        // The last hour is drawn from the samples themselves, a whole day from the minute rows.
        if (device)
            runs = LineRuns(m_connection->Db(), device, from, to,
                            view == View::LastHour ? LineSource::Samples : LineSource::Minutes);
        chart = MakePowerChart(runs, p, PeriodTitle(view, p));
        SummaryLabel->setText(runs.empty() ? QStringLiteral("Geen gegevens in deze periode")
                                           : QString());
        SummaryLabel->setVisible(runs.empty());
    } else {
        std::vector<EnergyRow> hours;
        if (device)
            hours = EnergyRows(m_connection->Db(), device, from, to, RowTable::Hours);
        const std::vector<Bar> list = MakeBars(hours, p, BarUnitOf(view));
        const Prices prices = PricesOf(CurrentDevice());
        const auto quantity = BarQuantity(QuantityBox->currentIndex());
        chart = MakeBarChart(list, BarUnitOf(view), quantity, prices, PeriodTitle(view, p));
        // With money chosen and no prices entered, the label tells the user where to enter them
        // instead of giving a summary.
        SummaryLabel->setText(quantity == BarQuantity::Money && NoPrices(prices)
                                  ? QStringLiteral("Geen prijzen ingevoerd. De prijzen voert u "
                                                   "in op \"Start meterstanden\".")
                                  : BarSummary(list, prices));
        SummaryLabel->setVisible(true);
    }
    // Setting a new chart hands the old one back to the caller, so it is deleted here; otherwise
    // each live refresh would leave a chart behind. It must be fetched before setChart.
    QChart *old = ChartView->chart();
    ChartView->setChart(chart);
    delete old;
    UpdateLiveTimer();
    LastRefreshMs = timer.elapsed();
}

// Refresh calls this each time, so the timer follows every change of view or date. When midnight
// passes on today's view, m_anchor is no longer the current date, and the next refresh stops the
// timer.
void THistoryView::UpdateLiveTimer()
{
    const View view = CurrentView();
    const bool live = isVisible()
                      && (view == View::LastHour
                          || (view == View::Day && m_anchor == QDate::currentDate()));
    // A running timer is left alone, since start would begin its interval anew.
    if (live && !m_live->isActive())
        m_live->start();
    else if (!live)
        m_live->stop();
}

void THistoryView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Brings the chart up to date after being hidden and, through UpdateLiveTimer, starts the live
    // refresh again where it applies.
    Refresh();
}

void THistoryView::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    m_live->stop();
}

// The detail of the CSV follows the length of the view: raw samples for the hour, minutes for a
// day, and one row per day for week, month, year and all years.
Resolution THistoryView::ExportResolution(View view)
{
    switch (view) {
    case View::LastHour:
        return Resolution::Raw;
    case View::Day:
        return Resolution::Minute;
    default:
        return Resolution::Day;
    }
}

// Writes the current device and period to the file and returns whether that succeeded. On failure
// the reason is written to error, which must not be null.
bool THistoryView::ExportTo(const QString &file, QString *error)
{
    if (!OpenDatabase()) {
        // The empty path is tested separately because OpenDatabase sets no trouble for it. In the
        // other branch the full stop is added first, so there is a first character to capitalise.
        if (m_trouble == Trouble::Missing || m_path.isEmpty()) {
            *error = QStringLiteral("Er is nog geen geschiedenis.");
        } else {
            *error = TroubleText(m_trouble, m_path) + QLatin1Char('.');
            (*error)[0] = error->at(0).toUpper();
        }
        return false;
    }
    const qint64 device = DeviceId(m_connection->Db(), CurrentDevice());
    const View view = CurrentView();
    const Period p = PeriodOf(view, m_anchor, QDateTime::currentDateTime());
    qint64 from = p.from.toMSecsSinceEpoch();
    qint64 to = p.to.toMSecsSinceEpoch();
    // PeriodOf was given no years here, so the range is set by hand: from the epoch up to and
    // including the present millisecond, as the end is exclusive.
    if (view == View::Years) {
        from = 0;
        to = QDateTime::currentMSecsSinceEpoch() + 1;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    // A read error leaves no file: the rows until then are not the whole.
    if (WriteCsv(out, m_connection->Db(), device, from, to, ExportResolution(view), QLocale(),
                 error)
        < 0) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

void THistoryView::ExportClicked()
{
    // For example, an anchor of 3 May 2024 gives a name ending in 2024-05-03.csv; the anchor is
    // used even when the view covers a longer period.
    const QString suggested = QStringLiteral("wattwacht-%1-%2.csv")
                                  .arg(CurrentDevice(), m_anchor.toString(Qt::ISODate));
    const QString file = PickFile ? PickFile(this, suggested) : QString();
    if (file.isEmpty())
        return;
    QString error;
    // The view shows no message itself; its owner decides how to report the error.
    if (!ExportTo(file, &error))
        emit ExportFailed(error);
}

} // namespace History
