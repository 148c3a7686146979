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
    e.staleAfterMs = qint64(StaleIntervals) * std::max(intervalMs, 1);
}

QList<Reading> LatestReadings::Current(qint64 nowMs)
{
    QList<Reading> out;
    for (auto it = m_order.begin(); it != m_order.end();) {
        const auto e = m_entries.constFind(*it);
        if (nowMs - e->arrivedMs > e->staleAfterMs) {
            m_entries.erase(e);
            it = m_order.erase(it);
            continue;
        }
        out.append(e->reading);
        ++it;
    }
    return out;
}

void LatestReadings::Remove(const QString &device)
{
    if (m_entries.remove(device))
        m_order.removeAll(device);
}

} // namespace Metrics
