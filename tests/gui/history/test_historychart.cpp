// The history view's chart on a history file of its own: a pause in the
// recording breaks the line in the last hour and in a day, ▶ goes no further
// than the current period, the hour's ticks fall on round minutes, a costs
// chart without prices says where they are entered, and the chart window
// names the program once and closes with Esc.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "gui/history/chartwindow_ui.h"
#include "history/database.h"
#include "gui/history/historyview_ui.h"
#include "history/store.h"

using namespace History;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Sec = 1000;
const QString Serial = u"3c39e7a1b2c3"_s;

Sample Reading(qint64 ms)
{
    Sample s;
    s.device = Serial;
    s.type = u"HWE-KWH3"_s;
    s.utcMs = ms;
    s.v[Power] = 900;
    s.v[PowerL1] = 300;
    s.v[PowerL2] = 300;
    s.v[PowerL3] = 300;
    s.v[ImportTotal] = 10 + double(ms % 100000) / 1e6;
    return s;
}

// Readings every stepMs in [from, to), none in [holeFrom, holeTo).
std::vector<Sample> Readings(qint64 from, qint64 to, qint64 stepMs, qint64 holeFrom = 0,
                             qint64 holeTo = 0)
{
    std::vector<Sample> list;
    for (qint64 t = from; t < to; t += stepMs)
        if (t < holeFrom || t >= holeTo)
            list.push_back(Reading(t));
    return list;
}

// The runs of the total power line.
int Runs(const THistoryView &view)
{
    int runs = 0;
    for (QAbstractSeries *s : view.ChartView->chart()->series())
        if (auto *line = qobject_cast<QLineSeries *>(s); line && line->name() == u"Totaal"_s)
            ++runs;
    return runs;
}

} // namespace

class TestHistoryChart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pauseBreaksTheLine_data();
    void pauseBreaksTheLine();
    void nextStopsAtCurrentPeriod_data();
    void nextStopsAtCurrentPeriod();
    void hourTicksOnRoundMinutes();
    void costsWithoutPrices();
    void chartWindow_data();
    void chartWindow();

private:
    // Writes the readings; those before keepSamplesSince go into the rows
    // only, as after 48 hours.
    void Record(const std::vector<Sample> &readings, qint64 keepSamplesSince = 0);
    QTemporaryDir m_dir;
    std::unique_ptr<THistoryView> m_view;
};

void TestHistoryChart::init()
{
    QVERIFY(m_dir.isValid());
    QFile::remove(m_dir.filePath(QLatin1String(FileName)));
    m_view = std::make_unique<THistoryView>();
    m_view->SetDatabasePath(m_dir.filePath(QLatin1String(FileName)));
}

void TestHistoryChart::cleanup()
{
    m_view.reset();
}

void TestHistoryChart::Record(const std::vector<Sample> &readings, qint64 keepSamplesSince)
{
    {
        Connection c(u"writer"_s);
        QVERIFY(OpenForWriting(c, m_dir.filePath(QLatin1String(FileName))).ok);
        Store store(c.Db());
        QString error;
        QVERIFY2(store.Write(readings, keepSamplesSince, &error), qPrintable(error));
    }
    m_view->SetDevices({{Serial, u"kWh meter"_s, {}}});
}

void TestHistoryChart::pauseBreaksTheLine_data()
{
    QTest::addColumn<bool>("lastHour");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("holeFrom"); // seconds after the first reading
    QTest::addColumn<qint64>("holeTo");
    QTest::addColumn<bool>("samplesKept");
    QTest::addColumn<int>("runs");

    // An outage of 53 s while polled every 2 s, in each view.
    QTest::newRow("last hour, 53 s") << true << 2 * Sec << qint64(301) << qint64(355) << true << 2;
    QTest::newRow("day, 53 s across a minute")
        << false << 2 * Sec << qint64(331) << qint64(385) << true << 2;
    QTest::newRow("day, 53 s within a minute")
        << false << 2 * Sec << qint64(301) << qint64(355) << true << 2;
    QTest::newRow("day, rows only, a minute missing")
        << false << 2 * Sec << qint64(300) << qint64(420) << false << 2;
    // A missed poll or two is no pause.
    QTest::newRow("last hour, one poll missed") << true << 2 * Sec << qint64(301) << qint64(303) << true << 1;
    QTest::newRow("day, one poll missed") << false << 2 * Sec << qint64(301) << qint64(303) << true << 1;
    // Polled once a minute and a half: minutes without a reading are usual.
    QTest::newRow("day, slow polling") << false << 90 * Sec << qint64(0) << qint64(0) << true << 1;
    QTest::newRow("last hour, slow polling") << true << 90 * Sec << qint64(0) << qint64(0) << true << 1;
}

void TestHistoryChart::pauseBreaksTheLine()
{
    QFETCH(bool, lastHour);
    QFETCH(qint64, step);
    QFETCH(qint64, holeFrom);
    QFETCH(qint64, holeTo);
    QFETCH(bool, samplesKept);
    QFETCH(int, runs);

    // The last hour: 40 minutes up to a minute ago. A day: noon, two days
    // back (the samples of the last 48 hours are kept).
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime first = lastHour ? now.addSecs(-41 * 60)
                                     : QDateTime(now.date().addDays(-2), QTime(12, 0));
    const qint64 t0 = first.toMSecsSinceEpoch();
    Record(Readings(t0, t0 + 40 * 60 * Sec, step, t0 + holeFrom * Sec, t0 + holeTo * Sec),
           samplesKept ? 0 : t0 + 3600 * Sec);
    m_view->SetView(lastHour ? View::LastHour : View::Day);
    m_view->SetAnchor(first.date());
    QCOMPARE(Runs(*m_view), runs);
}

void TestHistoryChart::nextStopsAtCurrentPeriod_data()
{
    QTest::addColumn<int>("view");
    QTest::newRow("day") << int(View::Day);
    QTest::newRow("week") << int(View::Week);
    QTest::newRow("month") << int(View::Month);
    QTest::newRow("year") << int(View::Year);
}

void TestHistoryChart::nextStopsAtCurrentPeriod()
{
    QFETCH(int, view);
    THistoryView &v = *m_view;
    v.SetView(View(view));
    const QDate today = QDate::currentDate();
    const QDate before = StepAnchor(View(view), today, -1);
    v.SetAnchor(before);
    QVERIFY(v.NextButton->isEnabled());
    QTest::mouseClick(v.NextButton, Qt::LeftButton);
    QCOMPARE(v.Anchor(), StepAnchor(View(view), before, 1));
    // The current period: nothing further.
    v.SetAnchor(today);
    QVERIFY(!v.NextButton->isEnabled());
    v.Step(1);
    QCOMPARE(v.Anchor(), today);
    QVERIFY(v.PrevButton->isEnabled());
}

void TestHistoryChart::hourTicksOnRoundMinutes()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Record(Readings(now - 30 * 60 * Sec, now, 2 * Sec));
    m_view->SetView(View::LastHour);
    const qint64 shown = QDateTime::currentMSecsSinceEpoch();
    QDateTimeAxis *x = nullptr;
    for (QAbstractAxis *a : m_view->ChartView->chart()->axes(Qt::Horizontal))
        x = qobject_cast<QDateTimeAxis *>(a);
    QVERIFY(x);
    QVERIFY(x->min() <= QDateTime::fromMSecsSinceEpoch(shown - 3600 * Sec));
    QVERIFY(x->max() >= QDateTime::fromMSecsSinceEpoch(now));
    const qint64 span = x->min().msecsTo(x->max());
    QVERIFY(x->tickCount() >= 2);
    const qint64 tick = span / (x->tickCount() - 1);
    QCOMPARE(span % (x->tickCount() - 1), 0);
    QCOMPARE(tick % (60 * Sec), 0);
    for (int i = 0; i < x->tickCount(); ++i) {
        const QTime at = x->min().addMSecs(i * tick).time();
        QVERIFY2(at.second() == 0 && at.minute() % 5 == 0, qPrintable(at.toString()));
    }
}

void TestHistoryChart::costsWithoutPrices()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Record(Readings(now - 30 * 60 * Sec, now, 2 * Sec));
    THistoryView &v = *m_view;
    v.SetView(View::Month);
    v.SetBarQuantity(BarQuantity::Money);
    QVERIFY2(v.SummaryLabel->text().contains(u"\"Start meterstanden\""_s),
             qPrintable(v.SummaryLabel->text()));
    QVERIFY(v.SummaryLabel->isVisibleTo(&v));
    // With a price the summary tells the money instead.
    Prices prices;
    prices.importT1 = 0.25;
    v.SetDevices({{Serial, u"kWh meter"_s, prices}});
    QVERIFY2(!v.SummaryLabel->text().contains(u"Start meterstanden"_s),
             qPrintable(v.SummaryLabel->text()));
    // Other quantities need no prices.
    v.SetDevices({{Serial, u"kWh meter"_s, {}}});
    v.SetBarQuantity(BarQuantity::Energy);
    QVERIFY(!v.SummaryLabel->text().contains(u"Start meterstanden"_s));
}

void TestHistoryChart::chartWindow_data()
{
    QTest::addColumn<QString>("focus"); // the widget Esc is typed in
    QTest::newRow("window") << QString();
    QTest::newRow("device box") << u"HistoryDevice"_s;
    QTest::newRow("view box") << u"HistoryViewKind"_s;
}

void TestHistoryChart::chartWindow()
{
    QFETCH(QString, focus);
    QGuiApplication::setApplicationDisplayName(u"Wattwacht"_s);
    TChartWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The desktop shows "<title> — Wattwacht".
    QVERIFY2(!window.windowTitle().contains(u"Wattwacht"_s), qPrintable(window.windowTitle()));
    QVERIFY(!window.windowTitle().isEmpty());
    QWidget *target = focus.isEmpty() ? &window : window.findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QTRY_VERIFY(!window.isVisible());
}

QTEST_MAIN(TestHistoryChart)
#include "test_historychart.moc"
