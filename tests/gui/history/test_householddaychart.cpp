// The household's day on the page "Geschiedenis": a day recorded in the
// history before the window starts, with a P1 meter and a kWh meter, shows
// per hour the consumption, production and grid worked out by hand; without
// a production meter only the grid, as the rest cannot be known. The chart
// is closed until asked for, the window grows while it is open, and it
// leaves the history's own chart alone.
#include <QBarSet>
#include <QChartView>
#include <QDateTime>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include "gui/history/historyview_ui.h"
#include "gui/history/householdday_ui.h"
#include "history/database.h"
#include "history/store.h"
#include "household/householdfile.h"
#include "simwindow.h"

using namespace TestSupport;
using namespace Qt::StringLiterals;

namespace {
constexpr qint64 Minute = 60 * 1000;
} // namespace

class TestHouseholdDayChart : public QObject
{
    Q_OBJECT

private slots:
    void init() { QStandardPaths::setTestModeEnabled(true); }
    void dayChart_data();
    void dayChart();
};

void TestHouseholdDayChart::dayChart_data()
{
    QTest::addColumn<bool>("production"); // the kWh meter's role
    QTest::newRow("with the panels' meter") << true;
    QTest::newRow("without a production meter") << false;
}

void TestHouseholdDayChart::dayChart()
{
    QFETCH(bool, production);
    SimWindow w({{u"HWE-P1"_s, u"127.0.0.2"_s}, {u"HWE-KWH1"_s, u"127.0.0.3"_s}}, 0, 500);
    if (production) {
        Household::HouseholdSettings s;
        s.devices.insert(u"3c39e7aabb11"_s, {{}, Household::Role::Production, {}, {}});
        QVERIFY(Household::SaveHouseholdFile(Household::HouseholdFilePath(true), s));
    }
    // Yesterday, read every quarter of an hour. A step counts for the quarter
    // of its later reading: from 10:00 to 13:45 the panels give 0.25 kWh and
    // the house delivers 0.1 kWh a step, at other times it takes 0.05 kWh.
    // At 11 o'clock: produced 1.0, delivered 0.4, consumed 1.0 - 0.4 = 0.6;
    // at 3 o'clock: taken and consumed 0.2.
    const QDate day = QDate::currentDate().addDays(-1);
    {
        History::Connection c(u"day"_s);
        QVERIFY(History::OpenForWriting(c, w.DataFolder() + u"/"_s + QLatin1String(History::FileName)).ok);
        History::Store store(c.Db());
        std::vector<History::Sample> batch;
        double imp = 100, exp = 50, solar = 20;
        const qint64 quarter = 15 * Minute;
        const qint64 from = day.startOfDay().toMSecsSinceEpoch() - quarter;
        for (qint64 t = from; t <= day.addDays(1).startOfDay().toMSecsSinceEpoch(); t += quarter) {
            const int hour = QDateTime::fromMSecsSinceEpoch(t).time().hour();
            if (t > from && hour >= 10 && hour < 14) {
                solar += 0.25;
                exp += 0.1;
            } else if (t > from) {
                imp += 0.05;
            }
            for (const auto &[serial, type, i, e] :
                 {std::tuple(u"3c39e7aabb10"_s, u"HWE-P1"_s, imp, exp),
                  std::tuple(u"3c39e7aabb11"_s, u"HWE-KWH1"_s, 0.5, solar)}) {
                History::Sample sample;
                sample.device = serial;
                sample.type = type;
                sample.utcMs = t;
                sample.v[History::ImportTotal] = i;
                sample.v[History::ExportTotal] = e;
                batch.push_back(sample);
            }
        }
        QString error;
        QVERIFY2(store.Write(batch, 0, &error), qPrintable(error));
    }
    TMainForm &f = w.Start();
    f.PageControl1->setCurrentIndex(TMainForm::HistoryPage);
    QTRY_VERIFY(f.HouseholdDay->isVisible());
    QVERIFY(!f.HouseholdDay->ChartView->isVisible()); // closed until asked for
    f.HistoryView->SetAnchor(day);
    const int height = f.height();
    f.HouseholdDay->ToggleButton->click();
    QVERIFY(f.HouseholdDay->ChartView->isVisible());
    // The window grows for it, so that the history's chart keeps its room.
    QTRY_VERIFY(f.height() > height);
    const auto at = [&f](const char *name, int hour) {
        const QBarSet *set = f.HouseholdDay->Bars(QString::fromLatin1(name));
        return set ? set->at(hour) : -99.0;
    };
    QTRY_VERIFY(f.HouseholdDay->Bars(u"Net"_s));
    QCOMPARE(f.HouseholdDay->Bars(u"Net"_s)->count(), 24);
    QVERIFY(qFuzzyCompare(at("Net", 11), -0.4));
    QVERIFY(qFuzzyCompare(at("Net", 3), 0.2));
    if (production) {
        QVERIFY(qFuzzyCompare(at("Opwek", 11), 1.0));
        QVERIFY(qFuzzyCompare(at("Verbruik", 11), 0.6));
        QVERIFY(qFuzzyCompare(at("Verbruik", 3), 0.2));
    } else {
        QVERIFY(!f.HouseholdDay->Bars(u"Opwek"_s));
        QVERIFY(!f.HouseholdDay->Bars(u"Verbruik"_s));
    }
    // The history's own chart shows the same day as before; closed again,
    // the window is as it was.
    QCOMPARE(f.HistoryView->Anchor(), day);
    f.HouseholdDay->ToggleButton->click();
    QTRY_COMPARE(f.height(), height);
    QVERIFY(!f.HouseholdDay->ChartView->isVisible());
}

QTEST_MAIN(TestHouseholdDayChart)
#include "test_householddaychart.moc"
