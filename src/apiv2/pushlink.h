// The live push of a device on the second API: one WebSocket to /api/ws
// with the same certificate rules as its HTTPS, the token handed over when
// the device asks for it, and the subscriptions to its measurements and
// system values. What arrives is handed on as the data object, parsed once;
// frames that are too big or cannot be read are dropped and noted.
#pragma once

#include "apiv2/deviceaccess.h"
#include "engine/backoff.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QTimer;
class QWebSocket;

namespace SecondApi {

class TPushLink : public QObject
{
    Q_OBJECT
public:
    enum class State { Closed, Connecting, Authorising, Live };
    // Messages above this are dropped (and noted); the link stays.
    static constexpr qint64 MaxFrameBytes = 1024 * 1024;
    // Above this Qt ends the connection before the message is in memory.
    static constexpr qint64 HardLimitBytes = 4 * MaxFrameBytes;
    // The device must have asked for and accepted the token by then.
    static constexpr int AuthoriseTimeoutMs = 5000;

    explicit TPushLink(QObject *parent = nullptr);
    ~TPushLink() override;

    // Opens "wss://<address>/api/ws" (any port given in address, as
    // "127.0.0.2:8443", is kept). A connection still open is ended first:
    // never two to one device.
    void open(const QString &address, const TAccess &access);
    void close();
    State state() const { return m_state; }
    QString address() const { return m_address; }
    // Frames dropped since the link was made, and why the last one was.
    int droppedFrames() const { return m_dropped; }
    QString lastNote() const { return m_lastNote; }

signals:
    void live();
    void measurement(const QJsonObject &data);
    void system(const QJsonObject &data);
    // The battery group a meter controls (as /api/batteries gives it).
    void batteries(const QByteArray &data);
    // The connection ended or could not be made; why, in Dutch.
    void dropped(const QString &reason);
    // The device refused the token.
    void unauthorised();
    void noted(const QString &text);

private:
    void onText(const QString &text);
    void onConnected();
    void onDisconnected();
    void note(const QString &text);
    void sendJson(const QByteArray &type, const QString &data);
    void fail(const QString &reason);

    QWebSocket *m_socket = nullptr;
    QTimer *m_authoriseTimer;
    State m_state = State::Closed;
    QString m_address;
    TAccess m_access;
    QString m_failure;
    int m_dropped = 0;
    QString m_lastNote;
};

// Growing waits before the next try to open the push: 2 s, doubling up to
// a minute; back to the start once a link was live.
class TBackoff : public TBackoffWaits
{
public:
    static constexpr int FirstMs = 2000;
    static constexpr int MaxMs = 60000;
    TBackoff()
        : TBackoffWaits(FirstMs, MaxMs)
    {
    }
};

} // namespace SecondApi
