// A P1 meter of an older firmware, as far as the "Basis info" dump sees it:
// it answers "api" and knows no other path (404). It listens on a loopback
// address on the test's own thread, which keeps processing events while the
// window waits for replies.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

class NoSystemDevice : public QObject
{
    Q_OBJECT
public:
    explicit NoSystemDevice(QObject *parent = nullptr);
    bool Listen(const QHostAddress &address, quint16 port);
    // The paths asked for, in order ("/api", "/api/v1/system").
    QList<QByteArray> Paths() const { return m_paths; }

private:
    void Answer(QTcpSocket *socket);

    QTcpServer m_server;
    QList<QByteArray> m_paths;
};
