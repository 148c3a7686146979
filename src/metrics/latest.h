// The latest reading of every device, for the endpoint. A device that has
// been silent for more than a few of its poll intervals is down: its
// figures drop out, so nothing of a device that has gone away is shown as if
// it were current, but the device itself stays known.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "live/reading.h"

namespace Metrics {

using Live::Reading;

// A device as the endpoint shows it: its latest reading, and whether that
// is recent enough for the device to count as up.
struct DeviceState
{
    Reading reading;
    bool up = true;
};

class LatestReadings
{
public:
    // Silent for longer than this many poll intervals: down.
    static constexpr int StaleIntervals = 3;

    // Keeps reading as its device's latest; the device polls every
    // intervalMs, the reading arrived at nowMs (monotonic or wall clock, the
    // same for every call).
    void Put(const Reading &reading, int intervalMs, qint64 nowMs);
    // The readings still current at nowMs, in the order their devices first
    // came.
    QList<Reading> Current(qint64 nowMs) const;
    // Every device known, in the same order, with whether it is up at nowMs.
    QList<DeviceState> States(qint64 nowMs) const;
    // Forgets a device (removed from the program).
    void Remove(const QString &device);
    int Count() const { return int(m_order.size()); }

private:
    struct Entry
    {
        Reading reading;
        qint64 arrivedMs = 0;
        qint64 staleAfterMs = 0;
    };
    QHash<QString, Entry> m_entries;
    QList<QString> m_order;
};

} // namespace Metrics
