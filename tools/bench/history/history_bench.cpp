// Generates a year (or --days N) of a P1 meter read every second into a fresh
// history, then prints: the file's size, how long the year, month and day
// views take to open (read and drawn), how long a step back or on takes, and
// the longest the UI thread waited on the recorder while it recorded and
// pruned.
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "history/database.h"
#include "gui/history/historyview_ui.h"
#include "history/recorder.h"
#include "history/rollup.h"
#include "history/store.h"
#include "household.h"

using namespace History;
using HistoryBench::Household;

namespace {

constexpr qint64 Sec = 1000;
const QString Key = QStringLiteral("3c39e7a1b2c3");

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Timed(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int days = args.contains(QStringLiteral("--days"))
                         ? args.value(args.indexOf(QStringLiteral("--days")) + 1).toInt()
                         : 365;
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(FileName));
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / (HourSeconds * Sec) * HourSeconds * Sec;
    const qint64 start = now - qint64(days) * DaySeconds * Sec;
    // 49 hours of samples: the oldest hour is what the recorder prunes below.
    const qint64 keepSince = now - (SamplesKeptSeconds + HourSeconds) * Sec;

    QElapsedTimer total;
    total.start();
    {
        Connection c(QStringLiteral("generate"));
        const OpenResult r = OpenForWriting(c, path);
        if (!r.ok) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(r.error));
            return 1;
        }
        Store store(c.Db());
        Household house;
        std::vector<Sample> batch;
        QString error;
        for (qint64 hour = start; hour < now; hour += HourSeconds * Sec) {
            batch.clear();
            for (qint64 ms = hour; ms < hour + HourSeconds * Sec; ms += Sec)
                batch.push_back(house.Next(ms));
            if (!store.Write(batch, keepSince, &error)) {
                std::fprintf(stderr, "write failed: %s\n", qPrintable(error));
                return 1;
            }
        }
        QSqlQuery q(c.Db());
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        std::printf("generated %d days at 1 s (%lld samples) in %.0f s\n", days,
                    (long long)(days) * DaySeconds, double(total.elapsed()) / 1000);
    }
    const double mb = double(QFileInfo(path).size()) / 1e6;
    std::printf("history_size_mb=%.1f (target <= 60 for a year)\n", mb);

    THistoryView view;
    view.resize(960, 620);
    view.SetDatabasePath(path);
    view.show();
    view.SetDevices({{Key, QStringLiteral("P1 Meter"), {0.30, 0.25, 0.10, 0.08, 1.20}}});
    view.SetAnchor(QDate::currentDate().addDays(-3));
    QCoreApplication::processEvents();
    const std::pair<View, const char *> views[] = {
        {View::Year, "year"}, {View::Month, "month"}, {View::Day, "day"}, {View::Week, "week"}};
    for (const auto &[v, name] : views) {
        std::vector<double> open, step;
        for (int i = 0; i < 5; ++i) {
            view.SetView(View::LastHour);
            open.push_back(Timed([&] {
                view.SetView(v);
                view.ChartView->grab();
            }));
            step.push_back(Timed([&] {
                view.Step(i % 2 ? 1 : -1);
                view.ChartView->grab();
            }));
        }
        std::printf("open_%s_ms=%.1f step_%s_ms=%.1f (median of 5; targets 250 and 100)\n", name,
                    Median(open), name, Median(step));
    }

    // The UI thread while the recorder records twice a second and prunes the
    // hour of old samples: the longest Record() call and the longest a 1 ms
    // timer came late, beside the same without a recorder (what the machine
    // itself costs).
    Recorder::Options o;
    o.path = path;
    o.pruneEveryMs = 1000;
    o.pruneLimit = 1000;
    double longestRecord = 0, lateWith = 0, lateWithout = 0;
    for (bool recording : {false, true}) {
        std::unique_ptr<Recorder> recorder;
        if (recording)
            recorder = std::make_unique<Recorder>(o);
        double &late = recording ? lateWith : lateWithout;
        Household house;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 t = clock.nsecsElapsed();
            if (last)
                late = std::max(late, double(t - last) / 1e6 - 1);
            last = t;
        });
        QTimer poll;
        poll.setInterval(500);
        qint64 ms = QDateTime::currentMSecsSinceEpoch();
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            Sample s = house.Next(ms += 500);
            if (recorder)
                longestRecord = std::max(longestRecord, Timed([&] { recorder->Record(s); }));
        });
        tick.start();
        poll.start();
        QTimer::singleShot(10000, &app, &QCoreApplication::quit);
        QApplication::exec();
    }
    std::printf("ui_longest_record_call_ms=%.3f ui_longest_late_timer_ms=%.1f with recording, "
                "%.1f without (target 16)\n",
                longestRecord, lateWith, lateWithout);
    return 0;
}
