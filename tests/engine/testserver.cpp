/*
 * Answers HTTP requests on a loopback port with canned bytes, and logs each request for the test
 * to inspect. The core object lives on the server's thread, where it gathers a request, records
 * it, looks up the route for its path and ends the connection as that route says. Routes and the
 * request log are shared with the test's thread under one mutex. Construction blocks until the
 * port is known, and destruction tears the core down on its own thread before stopping it.
 */
#include "testserver.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

#include "resetonclose.h"

class TestServerCore : public QObject
{
public:
    explicit TestServerCore(TestServer *owner)
        : m_owner(owner)
    {
    }

    // Runs on the server's thread, so the listening socket lives there.
    quint16 Listen()
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server->nextPendingConnection())
                Serve(s);
        });
        // Port 0 lets the system pick a free port, read back below.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            qFatal("test server: cannot listen on 127.0.0.1");
        return m_server->serverPort();
    }

private:
    void Serve(QTcpSocket *s)
    {
        // Owned by the core, so connections left hanging are closed when the core is deleted.
        s->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            // A request may arrive in pieces, so bytes collect here until head and body are
            // complete.
            buffer->append(s->readAll());
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            TestServer::Request req;
            req.head = buffer->left(headEnd);
            qsizetype length = 0;
            for (const QByteArray &line : req.head.split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.toLower().startsWith("content-length:"))
                    length = l.mid(15).trimmed().toLongLong();
            }
            // The 4 is the blank line's "\r\n\r\n": a 60-byte head with Content-Length 12 needs 76
            // bytes.
            if (buffer->size() < headEnd + 4 + length)
                return;
            req.body = buffer->mid(headEnd + 4, length);
            const QList<QByteArray> first = req.head.left(req.head.indexOf('\r')).split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            buffer->clear();
            s->disconnect(this);
            // Recorded before answering, so a client that has its reply already finds the request
            // in the log.
            m_owner->Record(req);
            Answer(s, m_owner->RouteFor(req.path));
        });
    }

    static void Answer(QTcpSocket *s, const TestServer::Route &route)
    {
        if (!route.bytes.isEmpty()) {
            s->write(route.bytes);
            // Hands the bytes to the system now, since abort() below discards whatever Qt still
            // buffers.
            s->flush();
        }
        switch (route.end) {
        case TestServer::End::Close:
            // Connected first, because the disconnect may complete inside the next call.
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            s->disconnectFromHost();
            break;
        case TestServer::End::Reset: {
            // Must precede abort(), which closes the descriptor.
            SetResetOnClose(s->socketDescriptor());
            s->abort();
            s->deleteLater();
            break;
        }
        case TestServer::End::Hang:
            break; // kept open until the server goes away
        }
    }

    TestServer *m_owner;
    QTcpServer *m_server = nullptr;
};

TestServer::TestServer()
{
    m_thread.setObjectName(QStringLiteral("test-http-server"));
    m_thread.start();
    m_core = new TestServerCore(this);
    m_core->moveToThread(&m_thread);
    // Blocks until Listen() has run over there, so m_port is set before any caller can read it.
    QMetaObject::invokeMethod(
        m_core, [this] { m_port = m_core->Listen(); }, Qt::BlockingQueuedConnection);
}

TestServer::~TestServer()
{
    // Sockets must be destroyed on their own thread, so this runs while its event loop is still
    // alive.
    QMetaObject::invokeMethod(
        m_core, [core = m_core] { delete core; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString TestServer::Url(const QString &path) const
{
    return QStringLiteral("HTTP://127.0.0.1:%1").arg(m_port) + path;
}

void TestServer::SetRoute(const QByteArray &path, const Route &route)
{
    QMutexLocker lock(&m_lock);
    // Replacing in place keeps one entry per path, so a test can change a route midway.
    for (auto &r : m_routes) {
        if (r.first == path) {
            r.second = route;
            return;
        }
    }
    m_routes.append({path, route});
}

TestServer::Route TestServer::RouteFor(const QByteArray &path) const
{
    QMutexLocker lock(&m_lock);
    for (const auto &r : m_routes) {
        if (r.first == path)
            return r.second;
    }
    return Route{Reply(404, "Not Found", "{}"), End::Close};
}

void TestServer::Record(const Request &request)
{
    QMutexLocker lock(&m_lock);
    m_requests.append(request);
}

QList<TestServer::Request> TestServer::Requests() const
{
    QMutexLocker lock(&m_lock);
    return m_requests;
}

int TestServer::RequestCount() const
{
    QMutexLocker lock(&m_lock);
    return int(m_requests.size());
}

// Each line in extraHeaders must end with "\r\n", as Content-Length follows it directly.
QByteArray TestServer::Reply(int status, const QByteArray &reason, const QByteArray &body,
                             const QByteArray &extraHeaders)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: application/json\r\n"
           + extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

quint16 TestServer::ClosedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("test server: cannot find a free port");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
