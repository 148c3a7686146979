// The one way a reading goes on: every receiver (the history's recorder,
// the Prometheus endpoint, the MQTT publisher) is added once, and each
// reading put in reaches all of them, in the order they were added. The
// outlets (outlets/outlets.h) keep the one of the window and of the
// recorder without a window.
#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "live/reading.h"

namespace Live {

// Where the live layer's log lines go (never a secret among them).
using LogFunction = std::function<void(const QString &line)>;

// Takes a reading of a device that is read every intervalMs.
using ReadingReceiver = std::function<void(const Reading &reading, int intervalMs)>;

class Feed
{
public:
    void AddReceiver(ReadingReceiver receiver) { m_receivers.append(std::move(receiver)); }
    void Put(const Reading &reading, int intervalMs) const
    {
        for (const ReadingReceiver &receive : m_receivers)
            receive(reading, intervalMs);
    }

private:
    QList<ReadingReceiver> m_receivers;
};

} // namespace Live
