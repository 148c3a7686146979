// The page "Geschiedenis" against a simulated P1 meter with live values: the
// designed pages keep their places, every shown reply is recorded (also with
// the page in front, which keeps the polling going), the charts show it, the
// chart window follows the page, and the CSV export writes the shown period.
// A damaged history file at start costs one notice and nothing else; a newer
// Wattwacht's history is left alone, with a notice that says so.
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineSeries>
#include <QSqlQuery>
#include <QStackedBarSeries>
#include <QTest>

#include "gui/history/chartwindow_ui.h"
#include "history/database.h"
#include "gui/history/historyview_ui.h"
#include "history/recorder.h"
#include "simdevice.h"
#include "simwindow.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

int LinePoints(const History::THistoryView &view)
{
    int points = 0;
    for (QAbstractSeries *s : view.ChartView->chart()->series())
        if (auto *line = qobject_cast<QLineSeries *>(s))
            points += int(line->count());
    return points;
}

} // namespace

class TestHistoryPage : public QObject
{
    Q_OBJECT

private slots:
    void pagesInPlace();
    void recordsAndShowsLive();
    void anotherDeviceAtTheAddressNotRecorded();
    void damagedFileAtStart();
    void unwritableHistory();
    void newerHistoryLeftAlone();
};

void TestHistoryPage::pagesInPlace()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}});
    TMainForm &f = w.Start();
    const QStringList titles{QStringLiteral("Actueel verbruik"), QStringLiteral("Switch Status"),
                             QStringLiteral("Start meterstanden"), QStringLiteral("Instellingen"),
                             QStringLiteral("Geschiedenis"), QStringLiteral("Overzicht")};
    QCOMPARE(f.PageControl1->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i)
        QCOMPARE(f.PageControl1->tabText(i), titles[i]);
    QCOMPARE(f.PageControl1->widget(TMainForm::HistoryPage), f.Geschiedenis);
    QCOMPARE(f.size(), QSize(624, 447));
}

void TestHistoryPage::recordsAndShowsLive()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}}, 0, 200);
    w.Device(0)->setLive(true, 7);
    TMainForm &f = w.Start();
    QTRY_VERIFY_WITH_TIMEOUT(f.HistoryRecorder() && f.HistoryRecorder()->Flush()
                                 && f.HistoryRecorder()->CommittedCount() >= 3,
                             10000);

    // With the history in front the readings keep coming and are recorded.
    f.PageControl1->setCurrentIndex(TMainForm::HistoryPage);
    const int polls = w.Device(0)->requestCount("GET", "/api/v1/data");
    const qint64 recorded = f.HistoryRecorder()->CommittedCount();
    QTRY_VERIFY_WITH_TIMEOUT(w.Device(0)->requestCount("GET", "/api/v1/data") >= polls + 5, 10000);
    QVERIFY(f.HistoryRecorder()->Flush());
    QVERIFY(f.HistoryRecorder()->CommittedCount() >= recorded + 4);

    History::THistoryView &view = *f.HistoryView;
    QCOMPARE(view.CurrentDevice(), QStringLiteral("3c39e7aabb10"));
    view.SetView(History::View::LastHour);
    const int before = LinePoints(view);
    QVERIFY(before > 0);
    // Live: the line grows by itself while the page is open.
    QTRY_VERIFY_WITH_TIMEOUT(LinePoints(view) > before, 10000);
    // Per phase as well as the total.
    QVERIFY(view.ChartView->chart()->series().size() >= 4);

    view.SetView(History::View::Month);
    auto *bars = qobject_cast<QStackedBarSeries *>(view.ChartView->chart()->series().value(0));
    QVERIFY(bars);
    QVERIFY(view.SummaryLabel->text().startsWith(QStringLiteral("Verbruik ")));

    // The CSV of the shown day, through the button.
    view.SetView(History::View::Day);
    const QString csv = w.DataFolder() + QStringLiteral("/dag.csv");
    QString suggested;
    view.PickFile = [&](QWidget *, const QString &s) {
        suggested = s;
        return csv;
    };
    QTest::mouseClick(view.ExportButton, Qt::LeftButton);
    QVERIFY(suggested.endsWith(QStringLiteral(".csv")));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.size() >= 3);
    QVERIFY(lines[0].startsWith(CommaLocale() ? "tijd;vermogen_gem_w" : "tijd,vermogen_gem_w"));

    // The window of its own takes over what the page shows and can grow.
    view.SetView(History::View::Week);
    QTest::mouseClick(view.EnlargeButton, Qt::LeftButton);
    QVERIFY(f.ChartWindow && f.ChartWindow->isVisible());
    QCOMPARE(f.ChartWindow->View->CurrentView(), History::View::Week);
    QCOMPARE(f.ChartWindow->View->CurrentDevice(), view.CurrentDevice());
    f.ChartWindow->resize(1400, 900);
    QTRY_COMPARE(f.ChartWindow->View->ChartView->width() > 1300, true);

    // Leaving the page for the settings stops the polling as designed.
    f.PageControl1->setCurrentIndex(3);
    QTRY_VERIFY(!f.Timer1->Enabled());
}

// Another meter answers at the device's address (its basic information
// names another serial): the page still shows it, but it is recorded under
// no device's serial.
void TestHistoryPage::anotherDeviceAtTheAddressNotRecorded()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}}, 0, 200);
    w.Device(0)->setSerial(QStringLiteral("3c39e7f0f0f0"));
    TMainForm &f = w.Start();
    QTRY_VERIFY_WITH_TIMEOUT(w.Device(0)->requestCount("GET", "/api/v1/data") >= 8, 10000);
    QTRY_VERIFY(f.Label2->text() != QStringLiteral("-"));
    QVERIFY(!f.HistoryRecorder()
            || (f.HistoryRecorder()->Flush() && f.HistoryRecorder()->CommittedCount() == 0));
}

void TestHistoryPage::damagedFileAtStart()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}}, 0, 200);
    const QString path = w.DataFolder() + QLatin1Char('/') + QLatin1String(History::FileName);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("no database at all\n").repeated(100));
    }
    ModalAnswerer answerer;
    TMainForm &f = w.Start();
    QTRY_VERIFY_WITH_TIMEOUT(f.HistoryRecorder() && f.HistoryRecorder()->CommittedCount() >= 3,
                             10000);
    QTRY_COMPARE(answerer.Count(), 1);
    QVERIFY(answerer.Texts().value(0).contains(QStringLiteral("wwhistory-unusable-")));
    QTest::qWait(500);
    QCOMPARE(answerer.Count(), 1);
}

void TestHistoryPage::unwritableHistory()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}}, 0, 200);
    // A folder where the file should be: nothing can be written there.
    const QString path = w.DataFolder() + QLatin1Char('/') + QLatin1String(History::FileName);
    QVERIFY(QDir().mkpath(path));
    ModalAnswerer answerer;
    TMainForm &f = w.Start();
    QTRY_VERIFY_WITH_TIMEOUT(w.Device(0)->requestCount("GET", "/api/v1/data") >= 10, 15000);
    QCOMPARE(answerer.Count(), 1);
    QVERIFY(answerer.Texts().value(0).contains(QStringLiteral("kan niet worden opgeslagen")));
    QVERIFY(f.HistoryRecorder() && f.HistoryRecorder()->CommittedCount() == 0);
    // Writable again: recording resumes by itself, with no further notice.
    QVERIFY(QDir(path).removeRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(f.HistoryRecorder()->CommittedCount() > 0, 20000);
    QCOMPARE(answerer.Count(), 1);
}

void TestHistoryPage::newerHistoryLeftAlone()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}}, 0, 200);
    const QString path = w.DataFolder() + QLatin1Char('/') + QLatin1String(History::FileName);
    {
        History::Connection c(QStringLiteral("newer"));
        QVERIFY(History::OpenForWriting(c, path).ok);
        QSqlQuery q(c.Db());
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version=%1").arg(History::SchemaVersion + 1)));
    }
    const QStringList files = QDir(w.DataFolder()).entryList(QDir::Files);
    ModalAnswerer answerer;
    TMainForm &f = w.Start();
    QTRY_VERIFY_WITH_TIMEOUT(w.Device(0)->requestCount("GET", "/api/v1/data") >= 10, 15000);
    QCOMPARE(answerer.Count(), 1);
    QVERIFY2(answerer.Texts().value(0).contains(QStringLiteral("nieuwere Wattwacht")),
             qPrintable(answerer.Texts().value(0)));
    QVERIFY(f.HistoryRecorder() && f.HistoryRecorder()->CommittedCount() == 0);

    // The page's export says the same instead of "no history yet".
    f.PageControl1->setCurrentIndex(TMainForm::HistoryPage);
    f.HistoryView->PickFile = [&](QWidget *, const QString &) {
        return w.DataFolder() + QStringLiteral("/../uit.csv");
    };
    QTest::mouseClick(f.HistoryView->ExportButton, Qt::LeftButton);
    QTRY_COMPARE(answerer.Count(), 2);
    QVERIFY2(answerer.Texts().value(1).contains(QStringLiteral("nieuwere Wattwacht")),
             qPrintable(answerer.Texts().value(1)));
    QCOMPARE(QDir(w.DataFolder()).entryList(QDir::Files), files);
}

QTEST_MAIN(TestHistoryPage)
#include "test_historypage.moc"
