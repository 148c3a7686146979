// Polls one device at its interval on a thread of its own, one request at a
// time: the next request starts one interval after the previous one started,
// or at once when that one took longer (later when the source asks to hold
// off, as after a refused token). A request that takes longer than
// the time limit is ended and counts as failed.
//
// Who answers at the address is asked (the basic information) before the
// first data request, before the first one after a failure, and at least
// every IdentityEveryMs: Identified() comes before the data it vouches for.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

#include "headless/datasource.h"

class QTimer;

namespace Headless {

// The time limit of a request: the interval, but never less than this.
inline constexpr int MinRequestTimeoutMs = 5000;
// The longest time between two checks of who answers.
inline constexpr int IdentityEveryMs = 60000;

class DevicePoller : public QObject
{
    Q_OBJECT
public:
    DevicePoller(std::unique_ptr<DataSource> source, int intervalMs, QObject *parent = nullptr);
    ~DevicePoller() override; // stops first

    // Starts the thread and the first request.
    void Start();
    // Ends a request under way and the thread; no signal comes after this.
    void Stop();
    // Stop() in two steps, so that many pollers end side by side: asks the
    // thread to end without waiting, then waits for it.
    void RequestStop();
    void WaitStopped();

    int IntervalMs() const { return m_intervalMs; }
    QString Where() const { return m_source->Where(); }

signals:
    // From the poller's thread: connect queued.
    void Identified(const QString &serial, const QString &productType);
    void Answered(const QByteArray &body, qint64 utcMs);
    // refused: the device refused its token.
    void Failed(const QString &error, bool refused, qint64 utcMs);

private:
    class Worker;
    std::unique_ptr<DataSource> m_source;
    int m_intervalMs;
    QThread m_thread;
    Worker *m_worker = nullptr;
    std::atomic<bool> m_stopping{false};
};

} // namespace Headless
