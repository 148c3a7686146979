// Screenshots of the history as a user sees it: the real main window against
// the device named in the data folder's device file (the simulator in live
// mode), with generated days before the live readings. The generated history
// ends three hours ago, so today's line shows the gap.
//
//   WATTWACHT_DATA_DIR=<folder> history_shots <output folder> [days] [device serial]
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QTest>

#include "app/mainform.h"
#include "gui/history/chartwindow_ui.h"
#include "history/database.h"
#include "gui/history/historyview_ui.h"
#include "history/recorder.h"
#include "history/store.h"
#include "household.h"
#include "store/datafolder.h"

using namespace History;

namespace {

constexpr qint64 Sec = 1000;

// Writes the history hour by hour, 3600 samples to a batch. One Household runs through all of
// them, so its counters carry on from one batch to the next. A failed open or write ends it with
// false.
bool Generate(const QString &path, int days, const QString &device)
{
    Connection c(QStringLiteral("generate"));
    if (!OpenForWriting(c, path).ok)
        return false;
    Store store(c.Db());
    HistoryBench::Household house;
    house.device = device;
    // The integer division drops the begun hour before three are taken off: at 14:25 UTC the end
    // is 11:00 UTC. Starting on a whole hour also puts samples on the five-minute marks that the
    // gas reading waits for.
    const qint64 end = (QDateTime::currentMSecsSinceEpoch() / (HourSeconds * Sec) - 3)
                       * HourSeconds * Sec;
    std::vector<Sample> batch;
    QString error;
    for (qint64 hour = end - qint64(days) * DaySeconds * Sec; hour < end;
         hour += HourSeconds * Sec) {
        batch.clear();
        for (qint64 ms = hour; ms < hour + HourSeconds * Sec; ms += Sec)
            batch.push_back(house.Next(ms));
        // The cut-off is counted back from the end of the generated span and is the same for every
        // batch, also for those that lie wholly before it.
        if (!store.Write(batch, end - SamplesKeptSeconds * Sec, &error))
            return false;
    }
    return true;
}

void Shot(QWidget *w, const QString &folder, const QString &name)
{
    // Runs the event loop for 300 ms, so that a view change just made can be laid out and painted
    // before the picture is taken.
    QTest::qWait(300);
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QStringList args = QCoreApplication::arguments();
    const QString out = args.value(1, QStringLiteral("."));
    const int days = args.value(2, QStringLiteral("400")).toInt();
    const QString device = args.value(3, QStringLiteral("3c39e7a1b2c3"));
    QDir().mkpath(out);
    const QString path = DataFolder(true) + QLatin1String(FileName);
    // An existing history is used as it is; days and device then have no effect on it.
    if (!QFile::exists(path) && !Generate(path, days, device))
        return 1;

    TMainForm form;
    form.show();
    QTest::qWait(40000); // live readings for the last hour
    form.PageControl1->setCurrentIndex(TMainForm::HistoryPage);
    THistoryView &v = *form.HistoryView;
    v.SetView(View::LastHour);
    Shot(&form, out, QStringLiteral("1-page-last-hour"));
    v.SetView(View::Day);
    v.SetAnchor(QDate::currentDate());
    Shot(&form, out, QStringLiteral("2-page-today-with-gap"));
    // Needs more than 40 generated days (the default is 400). The week, month and year shots that
    // follow set no anchor of their own.
    v.SetAnchor(QDate::currentDate().addDays(-40));
    Shot(&form, out, QStringLiteral("3-page-day"));
    v.SetView(View::Week);
    Shot(&form, out, QStringLiteral("4-page-week"));
    v.SetView(View::Month);
    Shot(&form, out, QStringLiteral("5-page-month"));
    v.SetView(View::Year);
    Shot(&form, out, QStringLiteral("6-page-year"));
    v.SetBarQuantity(BarQuantity::Money);
    Shot(&form, out, QStringLiteral("7-page-year-money"));
    v.SetView(View::Years);
    v.SetBarQuantity(BarQuantity::Gas);
    Shot(&form, out, QStringLiteral("8-page-years-gas"));
    // The first window shot sets neither view nor quantity on the window itself, so both are put
    // back on the page before it opens.
    v.SetView(View::Month);
    v.SetBarQuantity(BarQuantity::Energy);
    form.OpenChartWindow();
    form.ChartWindow->resize(1400, 860);
    Shot(form.ChartWindow, out, QStringLiteral("9-window-month"));
    form.ChartWindow->View->SetView(View::Day);
    form.ChartWindow->View->SetAnchor(QDate::currentDate().addDays(-10));
    Shot(form.ChartWindow, out, QStringLiteral("10-window-day"));
    form.close();
    return 0;
}
