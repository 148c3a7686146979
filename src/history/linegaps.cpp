/*
 * Cuts a power line into runs at the places where recording stopped. LineRuns reads the points,
 * takes the median of their steps as the usual one and derives from it the longest step SplitLine
 * may bridge. Minute rows alone hide a gap shorter than a minute, so for them the samples are
 * searched for gap starts as well. SplitLine walks points and gap starts side by side in one pass,
 * so both must be oldest first.
 */
#include "history/linegaps.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace History {
namespace {

constexpr qint64 MinuteMs = 60 * 1000;

qint64 Median(std::vector<qint64> values)
{
    if (values.empty())
        return 0;
    // For an even count this is the upper of the two middle values: {500, 1000, 2000, 9000} gives
    // 2000.
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

qint64 GapLimitMs(qint64 usualStepMs)
{
    // A usual step of 0, from too few points, counts as 500 ms here, so the limit is at least 1500
    // ms.
    return GapSteps * std::max(usualStepMs, ShortestStepMs);
}

qint64 UsualSampleStep(const std::vector<PowerPoint> &samples)
{
    std::vector<qint64> steps;
    steps.reserve(samples.size());
    for (size_t i = 1; i < samples.size(); ++i)
        steps.push_back(samples[i].utcMs - samples[i - 1].utcMs);
    return Median(std::move(steps));
}

qint64 UsualMinuteStep(const std::vector<PowerPoint> &minutes)
{
    std::vector<qint64> steps;
    steps.reserve(minutes.size());
    for (const PowerPoint &p : minutes)
        if (p.samples > 0)
            steps.push_back(MinuteMs / p.samples);
    return Median(std::move(steps));
}

std::vector<qint64> SampleGapStarts(QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                                    qint64 limitMs)
{
    std::vector<qint64> starts;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The first sample in the range has a NULL prev; the comparison is then not true and no gap is
    // reported before it.
    q.prepare(QStringLiteral("SELECT prev FROM (SELECT t, lag(t) OVER (ORDER BY t) AS prev FROM "
                             "samples WHERE device=? AND t>=? AND t<?) WHERE t-prev>? ORDER BY t"));
    q.addBindValue(device);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    q.addBindValue(limitMs);
    if (!q.exec())
        return starts;
    while (q.next())
        starts.push_back(q.value(0).toLongLong());
    return starts;
}

std::vector<std::vector<PowerPoint>> SplitLine(const std::vector<PowerPoint> &line,
                                               qint64 maxStepMs,
                                               const std::vector<qint64> &gapStarts,
                                               qint64 spanMs)
{
    std::vector<std::vector<PowerPoint>> runs;
    auto gap = gapStarts.begin();
    bool broken = true;
    for (const PowerPoint &p : line) {
        // broken starts out true, so the first point opens a run before runs.back() is looked at.
        if (broken || p.utcMs - runs.back().back().utcMs > maxStepMs)
            runs.emplace_back();
        runs.back().push_back(p);
        while (gap != gapStarts.end() && *gap < p.utcMs)
            ++gap;
        // A gap start inside this point's span parts it from the next however close that is: with
        // a span of 60000, a row at 60000 and a gap start at 95000 end the run.
        broken = gap != gapStarts.end() && *gap < p.utcMs + spanMs;
    }
    return runs;
}

std::vector<std::vector<PowerPoint>> LineRuns(QSqlDatabase db, qint64 device, qint64 fromMs,
                                              qint64 toMs, LineSource source)
{
    const std::vector<PowerPoint> line = PowerLine(db, device, fromMs, toMs, source);
    if (source == LineSource::Samples)
        return SplitLine(line, GapLimitMs(UsualSampleStep(line)));
    // Samples 10 s apart give a limit of 30000, so rows 120000 ms apart exceed 89999 and break;
    // samples 30 s apart give 149999 and one missing minute is bridged.
    const qint64 limit = GapLimitMs(UsualMinuteStep(line));
    // Rows a whole minute apart are neighbours; a missing minute is a gap
    // once it is longer than the limit.
    return SplitLine(line, MinuteMs + limit - 1, SampleGapStarts(db, device, fromMs, toMs, limit),
                     MinuteMs);
}

} // namespace History
