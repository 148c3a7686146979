#include "mqtt/link.h"

#include <QMetaObject>

#include <mosquitto.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "mqtt/client.h"

namespace Mqtt {

namespace {
// How long one round of the network loop may wait for traffic (a message
// to send wakes it at once, so this only bounds how late it sees the end of
// a link that has nothing left to send).
constexpr int LoopMs = 1000;
// How long a closing link waits for its thread before leaving it to finish.
constexpr int StopWaitMs = 2000;
// One round of waiting for the last acknowledgements.
constexpr int AckLoopMs = 50;
} // namespace

// What the link and its thread share. The thread keeps it alive until it has
// ended, so the link may go first.
struct LinkShared
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool finished = false;
    Link *owner = nullptr; // cleared by the link's destructor
    ClientPtr client;
    Settings settings;
    QByteArray watchTopic;     // subscribed to after each connect; empty: none
    Backoff backoff;           // used on the thread only
    int connack = -1;          // the broker's answer to the last connect (thread only)
    std::atomic<int> unacknowledged{0}; // messages sent and not yet acknowledged

    // Runs f on the link's thread when the link still exists.
    void post(std::function<void(Link *)> f)
    {
        std::lock_guard lock(mutex);
        if (Link *link = owner)
            QMetaObject::invokeMethod(link, [link, f = std::move(f)] { f(link); },
                                      Qt::QueuedConnection);
    }

    bool stopping()
    {
        std::lock_guard lock(mutex);
        return stop;
    }

    // False when told to stop meanwhile.
    bool waitFor(int ms)
    {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop; });
    }

    void run();
    void reportConnected()
    {
        post([](Link *l) { l->onConnected(); });
    }
    void reportAcknowledged(int mid)
    {
        post([mid](Link *l) { l->onAcknowledged(mid); });
    }
    void reportMessage(const QString &topic, const QByteArray &payload)
    {
        post([topic, payload](Link *l) { emit l->received(topic, payload); });
    }
};

namespace {

void OnConnect(mosquitto *m, void *obj, int rc)
{
    auto *s = static_cast<LinkShared *>(obj);
    s->connack = rc;
    if (rc == 0) {
        s->unacknowledged = 0; // what is still open is sent again and counted anew
        s->backoff.reset();
        if (!s->watchTopic.isEmpty())
            mosquitto_subscribe(m, nullptr, s->watchTopic.constData(), 1);
        s->reportConnected();
    }
    // A refusal ends the network loop; run() reports it with its wait.
}

void OnPublish(mosquitto *, void *obj, int mid)
{
    auto *s = static_cast<LinkShared *>(obj);
    int open = s->unacknowledged.load();
    while (open > 0 && !s->unacknowledged.compare_exchange_weak(open, open - 1)) {
    }
    s->reportAcknowledged(mid);
}

void OnMessage(mosquitto *, void *obj, const mosquitto_message *message)
{
    auto *s = static_cast<LinkShared *>(obj);
    s->reportMessage(QString::fromUtf8(message->topic),
                     QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
}

} // namespace

void LinkShared::run()
{
    mosquitto *m = client.get();
    const QByteArray host = settings.host.toUtf8();
    mosquitto_connect_callback_set(m, OnConnect);
    mosquitto_publish_callback_set(m, OnPublish);
    mosquitto_message_callback_set(m, OnMessage);
    while (!stopping()) {
        errno = 0;
        int rc = mosquitto_connect(m, host.constData(), settings.port, KeepAliveSeconds);
        Outcome outcome = OutcomeOfConnect(rc, errno);
        if (rc == MOSQ_ERR_SUCCESS) {
            connack = -1;
            do
                rc = mosquitto_loop(m, LoopMs, 1);
            while (rc == MOSQ_ERR_SUCCESS && !stopping());
            if (rc == MOSQ_ERR_SUCCESS)
                break; // asked to stop while connected
            if (connack > 0)
                outcome = OutcomeOfConnack(connack);
            else if (rc == MOSQ_ERR_TLS)
                outcome = Outcome::TlsFailure;
            else
                outcome = connack == 0 ? Outcome::Lost : OutcomeOfConnect(rc, errno);
        }
        if (stopping())
            break;
        const int wait = backoff.next();
        post([outcome, wait](Link *l) { l->onProblem(outcome, wait); });
        if (!waitFor(wait))
            break;
    }
    // A clean end: what was sent is acknowledged first (a connection closed
    // with answers still unread is reset, and the broker may drop what it
    // had not read yet), then the disconnect, so no last will.
    for (int round = 0; round < StopWaitMs / AckLoopMs && unacknowledged > 0; ++round)
        if (mosquitto_loop(m, AckLoopMs, 1) != MOSQ_ERR_SUCCESS)
            break;
    if (mosquitto_disconnect(m) == MOSQ_ERR_SUCCESS) {
        for (int round = 0; round < StopWaitMs / LoopMs; ++round)
            if (mosquitto_loop(m, LoopMs, 1) != MOSQ_ERR_SUCCESS)
                break;
    }
    std::lock_guard lock(mutex);
    finished = true;
    wake.notify_all();
}

Link::Link(const Settings &settings, const QString &password, std::optional<Message> will,
           const QString &watchTopic, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<LinkShared>())
{
    m_shared->owner = this;
    m_shared->settings = settings;
    m_shared->watchTopic = watchTopic.toUtf8();
    Outcome outcome = Outcome::Ok;
    m_shared->client = NewClient(settings, password, will ? &*will : nullptr, m_shared.get(),
                                 &outcome);
    if (!m_shared->client) {
        QMetaObject::invokeMethod(this, [this, outcome] { emit problem(outcome, -1); },
                                  Qt::QueuedConnection);
        return;
    }
    std::thread([shared = m_shared] { shared->run(); }).detach();
}

Link::~Link()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->stop = true;
    m_shared->wake.notify_all();
    if (m_shared->client)
        m_shared->wake.wait_for(lock, std::chrono::milliseconds(StopWaitMs),
                                [this] { return m_shared->finished; });
}

void Link::publish(const Message &message, bool unchangedToo)
{
    auto it = m_latest.find(message.topic);
    if (it == m_latest.end()) {
        m_order << message.topic;
        m_latest.insert(message.topic, message);
    } else if (!unchangedToo && it->payload == message.payload && it->retain == message.retain) {
        return;
    } else {
        *it = message;
    }
    if (m_connected)
        send(message);
}

void Link::send(const Message &message)
{
    int mid = 0;
    const QByteArray topic = message.topic.toUtf8();
    const int rc = mosquitto_publish(m_shared->client.get(), &mid, topic.constData(),
                                     int(message.payload.size()), message.payload.constData(), 1,
                                     message.retain);
    if (rc == MOSQ_ERR_SUCCESS) {
        m_unacknowledged.insert(mid);
        ++m_shared->unacknowledged;
    }
}

void Link::sendAgain()
{
    if (!m_connected)
        return; // everything goes at the next connect anyway
    for (const QString &topic : std::as_const(m_order))
        send(m_latest.value(topic));
}

void Link::onConnected()
{
    m_connected = true;
    m_unacknowledged.clear();
    for (const QString &topic : std::as_const(m_order))
        send(m_latest.value(topic));
    emit connected();
    checkDrained();
}

void Link::onProblem(Outcome outcome, int retryMs)
{
    m_connected = false;
    emit problem(outcome, retryMs);
}

void Link::onAcknowledged(int mid)
{
    m_unacknowledged.remove(mid);
    checkDrained();
}

void Link::closeWhenDrained()
{
    m_closing = true;
    checkDrained();
}

void Link::checkDrained()
{
    if (m_closing && m_connected && m_unacknowledged.isEmpty())
        emit drained();
}

} // namespace Mqtt
