// One connection to the broker, on a thread of its own: it connects, keeps
// the connection and comes back after a failure with growing waits. The
// latest message of every topic is kept and sent again after each connect,
// so that a broker that was away (or restarted without its store) gets the
// current state; while the broker is away nothing else piles up.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

#include "mqtt/messages.h"
#include "mqtt/outcome.h"
#include "mqtt/settings.h"

namespace Mqtt {

struct LinkShared;

class Link : public QObject
{
    Q_OBJECT
public:
    // will: published by the broker when this connection breaks off unasked.
    // watchTopic: subscribed to after every connect (none when empty); its
    // messages come as received().
    Link(const Settings &settings, const QString &password, std::optional<Message> will,
         const QString &watchTopic = QString(), QObject *parent = nullptr);
    // Ends the connection cleanly (no last will); what is queued is sent first.
    ~Link() override;

    // Sends the message now when connected, else once connected; it replaces
    // any earlier message of its topic. unchangedToo false skips a message
    // identical to the last one of its topic.
    void publish(const Message &message, bool unchangedToo = true);
    bool isConnected() const { return m_connected; }
    // Sends the latest message of every topic again, in their order.
    void sendAgain();
    // Topics whose latest message is kept.
    int keptCount() const { return int(m_order.size()); }
    // drained() comes once everything has been published and acknowledged.
    void closeWhenDrained();

signals:
    void connected();
    // The connection failed or broke off; the next attempt follows in retryMs.
    void problem(Mqtt::Outcome outcome, int retryMs);
    void drained();
    void received(const QString &topic, const QByteArray &payload);

private:
    friend struct LinkShared;
    void onConnected();
    void onProblem(Outcome outcome, int retryMs);
    void onAcknowledged(int mid);
    void send(const Message &message);
    void checkDrained();

    std::shared_ptr<LinkShared> m_shared;
    bool m_connected = false;
    bool m_closing = false;
    QStringList m_order; // topics in the order of their first message
    QHash<QString, Message> m_latest;
    QSet<int> m_unacknowledged;
};

} // namespace Mqtt
