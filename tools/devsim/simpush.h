// The second API's live push on a simulated device: one WebSocket client of
// /api/ws. It asks for the token, takes subscriptions and sends the values
// at once and then every push interval, as the device does.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QTimer;
class QWebSocket;
class SimDevice;

// What a device's push does besides the normal.
enum class SimPushFault {
    None,
    Refuse,  // the upgrade to a WebSocket is answered with 503
    Huge,    // the next measurement comes as one 2 MiB frame
    Garbage, // measurements come as frames that are not JSON (and one binary)
};

class SimPushSession : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 HugeFrameBytes = 2 * 1024 * 1024;

    // Takes over the socket; deletes itself when it closes.
    SimPushSession(QWebSocket *socket, SimDevice *device);

    bool authorised() const { return m_authorised; }
    // Ends the connection without a closing handshake (the fault "kill").
    void kill();
    // Sends the subscribed topics now (the push timer does it too).
    void pushNow();

private:
    void onText(const QString &text);
    void send(const QString &type, const QJsonValue &data);
    void sendTopic(const QString &topic);
    void sendError(const QString &code);

    QWebSocket *m_socket;
    SimDevice *m_device;
    QTimer *m_timer;
    bool m_authorised = false;
    QSet<QString> m_topics;
};
