#include "headless/devicepoller.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace Headless {
namespace {

// The make of a reply: its text without the characters of numbers, so that
// new values of the same members leave it as it was.
size_t ShapeOf(const QByteArray &body)
{
    QByteArray letters;
    letters.reserve(body.size());
    for (const char c : body)
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+')
            letters.append(c);
    return qHash(letters) | 1; // never 0
}

} // namespace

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
    // Asks who answers; on failure *error says why.
    bool CheckIdentity(int limitMs, qint64 now, QString *error)
    {
        m_limit->start(limitMs);
        const Identity id = m_owner->m_source->Identify();
        m_limit->stop();
        if (!id.ok) {
            *error = id.error;
            return false;
        }
        m_checkIdentity = false;
        m_identifiedAt = now;
        if (!m_owner->m_stopping.load())
            emit m_owner->Identified(id.serial, id.productType);
        return true;
    }

    void Poll()
    {
        if (m_owner->m_stopping.load())
            return;
        const qint64 started = m_clock.elapsed();
        const int limitMs = std::max(m_owner->m_intervalMs, MinRequestTimeoutMs);
        FetchResult r;
        if (m_checkIdentity || started - m_identifiedAt >= IdentityEveryMs)
            CheckIdentity(limitMs, started, &r.error);
        if (!m_checkIdentity && !m_owner->m_stopping.load()) {
            m_limit->start(limitMs);
            r = m_owner->m_source->Fetch();
            m_limit->stop();
            // A reply of another make than the last (other members) may
            // come from another device: asked before it counts.
            if (r.ok) {
                const size_t shape = ShapeOf(r.body);
                if (m_shape != 0 && shape != m_shape && !CheckIdentity(limitMs, started, &r.error))
                    r.ok = false;
                m_shape = shape;
            }
        }
        if (m_owner->m_stopping.load())
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (r.ok) {
            emit m_owner->Answered(r.body, now);
        } else {
            // Whoever answers next at the address may be another device.
            m_checkIdentity = true;
            m_shape = 0;
            emit m_owner->Failed(r.error, r.refused, now);
        }
        const qint64 took = m_clock.elapsed() - started;
        m_next->start(int(std::max<qint64>(r.holdOffMs, m_owner->m_intervalMs - took)));
    }

    DevicePoller *m_owner;
    QTimer *m_next = nullptr;
    QTimer *m_limit = nullptr;
    QElapsedTimer m_clock;
    bool m_checkIdentity = true; // a session starts with it
    qint64 m_identifiedAt = 0;   // m_clock's time of the last check
    size_t m_shape = 0;          // ShapeOf the last data reply, 0 before one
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
    RequestStop();
    WaitStopped();
}

void DevicePoller::RequestStop()
{
    if (!m_worker || m_stopping.exchange(true))
        return;
    m_source->Abort();
    m_thread.quit();
}

void DevicePoller::WaitStopped()
{
    if (!m_worker || !m_stopping.load())
        return;
    m_thread.wait();
    m_worker = nullptr; // deleted by the thread's end
}

} // namespace Headless
