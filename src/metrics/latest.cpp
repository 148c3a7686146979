/*
 * Keeps one entry per device, plus a list of keys for a steady order; the two change together in
 * Put and Remove. Age is judged only on asking.
 */
#include "metrics/latest.h"

#include <algorithm>

namespace Metrics {

void LatestReadings::Put(const Reading &reading, int intervalMs, qint64 nowMs)
{
    const QString &key = reading.sample.device;
    if (!m_entries.contains(key))
        m_order.append(key);
    Entry &e = m_entries[key];
    e.reading = reading;
    e.arrivedMs = nowMs;
    // A poll every 10000 ms gives 30000 ms; an interval of 0 or less counts as 1 ms.
    e.staleAfterMs = qint64(StaleIntervals) * std::max(intervalMs, 1);
}

QList<Reading> LatestReadings::Current(qint64 nowMs) const
{
    QList<Reading> out;
    for (const DeviceState &d : States(nowMs))
        if (d.up)
            out.append(d.reading);
    return out;
}

QList<DeviceState> LatestReadings::States(qint64 nowMs) const
{
    QList<DeviceState> out;
    out.reserve(m_order.size());
    for (const QString &key : m_order) {
        const Entry &e = m_entries[key];
        // The limit itself still counts as up: with 30000 ms, down starts at 30001.
        out.append({e.reading, nowMs - e.arrivedMs <= e.staleAfterMs});
    }
    return out;
}

void LatestReadings::Remove(const QString &device)
{
    if (m_entries.remove(device))
        m_order.removeAll(device);
}

} // namespace Metrics
