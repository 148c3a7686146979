// Where a power line is broken: the recording left off for longer than a few
// of its usual steps between samples (the device away, the program stopped),
// in the last hour's samples and in a day's minute rows alike.
#pragma once

#include <QSqlDatabase>

#include <vector>

#include "history/queries.h"

namespace History {

// How many usual steps without a sample make a gap.
inline constexpr int GapSteps = 3;
// The shortest poll interval the settings allow: no usual step is shorter.
inline constexpr qint64 ShortestStepMs = 500;

// The longest time between two samples that is not a gap, for samples
// usually usualStepMs apart.
qint64 GapLimitMs(qint64 usualStepMs);

// The median of the steps between consecutive points of a sample line; 0
// for fewer than two points.
qint64 UsualSampleStep(const std::vector<PowerPoint> &samples);
// The same from minute points, by the samples each minute holds.
qint64 UsualMinuteStep(const std::vector<PowerPoint> &minutes);

// The moments of the last sample before each gap longer than limitMs among
// the device's samples in [fromMs, toMs), oldest first.
std::vector<qint64> SampleGapStarts(QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                                    qint64 limitMs);

// The runs of a line: a run ends at a point further than maxStepMs from the
// next, and at a point whose span [utcMs, utcMs + spanMs) holds one of the
// gap starts (sorted).
std::vector<std::vector<PowerPoint>> SplitLine(const std::vector<PowerPoint> &line,
                                               qint64 maxStepMs,
                                               const std::vector<qint64> &gapStarts = {},
                                               qint64 spanMs = 1);

// A view's power line in runs: the samples of [fromMs, toMs), or its minute
// rows broken where a whole minute is missing or, while the samples are
// kept, where they had a gap within or across minutes.
std::vector<std::vector<PowerPoint>> LineRuns(QSqlDatabase db, qint64 device, qint64 fromMs,
                                              qint64 toMs, LineSource source);

} // namespace History
