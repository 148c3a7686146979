#include "headless/devicepoller.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace Headless {

// Lives on the poller's thread.
class DevicePoller::Worker : public QObject
{
public:
    explicit Worker(DevicePoller *owner)
        : m_owner(owner)
    {
    }

    void Begin()
    {
        m_next = new QTimer(this);
        m_next->setSingleShot(true);
        m_next->setTimerType(Qt::CoarseTimer);
        QObject::connect(m_next, &QTimer::timeout, this, [this] { Poll(); });
        m_limit = new QTimer(this);
        m_limit->setSingleShot(true);
        QObject::connect(m_limit, &QTimer::timeout, this, [this] { m_owner->m_source->Abort(); });
        m_clock.start();
        Poll();
    }

private:
    void Poll()
    {
        if (m_owner->m_stopping.load())
            return;
        const qint64 started = m_clock.elapsed();
        m_limit->start(std::max(m_owner->m_intervalMs, MinRequestTimeoutMs));
        const FetchResult r = m_owner->m_source->Fetch();
        m_limit->stop();
        if (m_owner->m_stopping.load())
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (r.ok)
            emit m_owner->Answered(r.body, now);
        else
            emit m_owner->Failed(r.error, r.refused, now);
        const qint64 took = m_clock.elapsed() - started;
        m_next->start(int(std::max<qint64>(r.holdOffMs, m_owner->m_intervalMs - took)));
    }

    DevicePoller *m_owner;
    QTimer *m_next = nullptr;
    QTimer *m_limit = nullptr;
    QElapsedTimer m_clock;
};

DevicePoller::DevicePoller(std::unique_ptr<DataSource> source, int intervalMs, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_intervalMs(intervalMs)
{
}

DevicePoller::~DevicePoller()
{
    Stop();
}

void DevicePoller::Start()
{
    if (m_worker)
        return;
    m_worker = new Worker(this);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->Begin(); }, Qt::QueuedConnection);
}

void DevicePoller::Stop()
{
    if (!m_worker || m_stopping.exchange(true))
        return;
    m_source->Abort();
    m_thread.quit();
    m_thread.wait();
    m_worker = nullptr; // deleted by the thread's end
}

} // namespace Headless
