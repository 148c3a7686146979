// A small HTTP/1.1 server for scrapes of one page, made so that no client
// can starve it or the program around it: a few connections at a time (a
// new one pushes out the one that has waited longest), a request that is not
// complete within a few seconds ends its connection, a head of more than a
// few kilobytes is refused (431), and "Connection: close" is honoured. A
// request with a body is answered and its connection closed.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace Metrics {

class ScrapeServer : public QObject
{
    Q_OBJECT
public:
    // Connections open at a time.
    static constexpr int MaxConnections = 8;
    // A request must be complete this long after its connection opened or
    // its previous answer went out.
    static constexpr int RequestTimeoutMs = 5000;
    // The request line and headers together may not be longer.
    static constexpr int MaxHeadBytes = 8192;

    // The page for GET (and HEAD) of path, with its content type.
    ScrapeServer(const QByteArray &path, const QByteArray &contentType,
                 std::function<QByteArray()> page, QObject *parent = nullptr);
    ~ScrapeServer() override;

    // The port listened on, or 0 when the address cannot be listened on.
    quint16 Listen(const QHostAddress &address, quint16 port);
    int ConnectionCount() const { return int(m_connections.size()); }

private:
    struct Connection;
    void Accept();
    void Read(Connection *c);
    // Answers one complete head; false when the connection is to close.
    bool Answer(Connection *c, const QByteArray &head);
    void Respond(Connection *c, int status, const QByteArray &body, bool withBody, bool close);
    void Close(Connection *c);
    void Drop(Connection *c);
    void Restart(Connection *c);

    QByteArray m_path;
    QByteArray m_contentType;
    std::function<QByteArray()> m_page;
    QTcpServer *m_server = nullptr;
    // Oldest first: the order in which they began waiting for a request.
    QList<Connection *> m_connections;
};

} // namespace Metrics
