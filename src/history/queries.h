// Reading the history back: the devices, the power line of a period and the
// quarter-hour or hour rows with what the counters grew.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <vector>

#include "history/sample.h"

namespace History {

struct DeviceInfo
{
    qint64 id = 0;
    QString key;
    QString type;
};

// Every read below that fails part-way says so through error (when given), in
// Dutch: what was read until then is returned but is not the whole.
QList<DeviceInfo> Devices(QSqlDatabase db, QString *error = nullptr);
// The device of a key, or 0 when the history does not know it.
qint64 DeviceId(QSqlDatabase db, const QString &key);

// One point of a power line: mean powers of the point's span.
struct PowerPoint
{
    qint64 utcMs = 0;
    double power = Missing;
    std::array<double, 3> phase{Missing, Missing, Missing};
    double min = Missing; // minute points only
    double max = Missing;
    int samples = 1; // minute points: how many samples the minute holds
};

enum class LineSource { Samples, Minutes };
// Points in [fromMs, toMs), oldest first.
std::vector<PowerPoint> PowerLine(QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                                  LineSource source, QString *error = nullptr);

// A quarter-hour or hour row.
struct EnergyRow
{
    qint64 utcMs = 0; // start
    double meanPower = Missing;
    double maxPower = Missing;
    std::array<double, CounterCount> delta{};
};

enum class RowTable { Quarters, Hours };
std::vector<EnergyRow> EnergyRows(QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                                  RowTable table, QString *error = nullptr);

// Every sample in [fromMs, toMs) with all its quantities.
std::vector<Sample> Samples(QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                            QString *error = nullptr);

// The first and last moment the device has rows (ms UTC), {0, 0} when none.
std::pair<qint64, qint64> Span(QSqlDatabase db, qint64 device);

} // namespace History
