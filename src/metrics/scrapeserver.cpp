/*
 * A small HTTP/1.x server for one path, driven wholly by socket and timer signals on its own
 * thread. Accept makes a Connection; Read gathers bytes until a request head is complete and hands
 * it to Answer, which replies through Respond and says whether the connection may stay. Then
 * either Restart readies it for the next request or Close lets the last answer go out. Drop is the
 * one place where a Connection is freed. Limits on head size, time and number of connections bound
 * what clients can hold.
 */
#include "metrics/scrapeserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace Metrics {
namespace {

enum Status : int {
    Ok = 200,
    BadRequest = 400,
    NotFound = 404,
    MethodNotAllowed = 405,
    RequestTimeout = 408,
    HeadTooLarge = 431,
};

QByteArray Reason(int status)
{
    switch (status) {
    case Ok: return "OK";
    case BadRequest: return "Bad Request";
    case NotFound: return "Not Found";
    case MethodNotAllowed: return "Method Not Allowed";
    case RequestTimeout: return "Request Timeout";
    case HeadTooLarge: return "Request Header Fields Too Large";
    }
    return "Error";
}

// The blank line that ends a request head.
const QByteArray EndOfHead = QByteArrayLiteral("\r\n\r\n");

// The comma-separated tokens of a header value, in lower case.
QList<QByteArray> Tokens(const QByteArray &value)
{
    QList<QByteArray> out;
    for (const QByteArray &t : value.split(','))
        out << t.trimmed().toLower();
    return out;
}

} // namespace

struct ScrapeServer::Connection
{
    QTcpSocket *socket = nullptr;
    QTimer *deadline = nullptr;
    QByteArray buffer;    // what has come of the next request
    bool closing = false; // the last answer goes out, then the connection ends
};

ScrapeServer::ScrapeServer(const QByteArray &path, const QByteArray &contentType,
                           std::function<QByteArray()> page, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_contentType(contentType)
    , m_page(std::move(page))
{
}

ScrapeServer::~ScrapeServer()
{
    // Drop takes the connection out of the list, so the loop ends.
    while (!m_connections.isEmpty())
        Drop(m_connections.front());
}

quint16 ScrapeServer::Listen(const QHostAddress &address, quint16 port)
{
    delete m_server;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &ScrapeServer::Accept);
    // 0 stands for failure, which cannot be mistaken for a port: after a successful listen,
    // serverPort() gives the real number, even when 0 (any free port) was asked for.
    if (!m_server->listen(address, port)) {
        delete m_server;
        m_server = nullptr;
        return 0;
    }
    return m_server->serverPort();
}

void ScrapeServer::Accept()
{
    // One signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Room is made by ending the connection at the front. Restart moves a connection to the
        // back after each answered request, so the front one has gone longest without completing
        // any.
        while (m_connections.size() >= MaxConnections)
            Drop(m_connections.front());
        auto *c = new Connection;
        c->socket = socket;
        // A child of the socket, so it is deleted along with it.
        c->deadline = new QTimer(socket);
        c->deadline->setSingleShot(true);
        // These handlers hold c as a bare pointer; that works because Drop disconnects them before
        // it deletes c.
        connect(c->deadline, &QTimer::timeout, this, [this, c] {
            // Something of a request came, but not all of it: say why.
            if (!c->closing && !c->buffer.isEmpty()) {
                Respond(c, RequestTimeout, {}, true, true);
                Close(c);
            } else {
                Drop(c);
            }
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { Read(c); });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] { Drop(c); });
        m_connections.append(c);
        // Runs from the accept and is not restarted by incoming bytes, so sending a head bit by
        // bit wins no extra time.
        c->deadline->start(RequestTimeoutMs);
        // Bytes that came before readyRead was connected would otherwise wait for a signal that
        // may not come again.
        if (socket->bytesAvailable() > 0)
            Read(c);
    }
}

void ScrapeServer::Read(Connection *c)
{
    QTcpSocket *socket = c->socket;
    if (c->closing) {
        socket->readAll(); // nothing more is answered
        return;
    }
    // Loops because one read may bring several requests: those left in the buffer cause no new
    // readyRead.
    for (;;) {
        const qsizetype end = c->buffer.indexOf(EndOfHead);
        if (end < 0) {
            // Over the limit and still no end: refused before more is read.
            if (c->buffer.size() > MaxHeadBytes) {
                Respond(c, HeadTooLarge, {}, true, true);
                Close(c);
                return;
            }
            // Never more than the limit and a little is held.
            const QByteArray more = socket->read(MaxHeadBytes + EndOfHead.size() - c->buffer.size() + 1);
            if (more.isEmpty())
                return;
            c->buffer += more;
            continue;
        }
        // A complete head can be too long as well, since reading goes slightly past the limit.
        if (end + EndOfHead.size() > MaxHeadBytes) {
            Respond(c, HeadTooLarge, {}, true, true);
            Close(c);
            return;
        }
        const QByteArray head = c->buffer.left(end);
        // What follows the head stays, as the start of the next request.
        c->buffer.remove(0, end + EndOfHead.size());
        if (!Answer(c, head)) {
            Close(c);
            return;
        }
        Restart(c);
    }
}

bool ScrapeServer::Answer(Connection *c, const QByteArray &head)
{
    // Splitting on the line feed leaves a carriage return on each line; trimmed() takes it off.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.front().trimmed().split(' ');
    // "GET /metrics HTTP/1.1" gives exactly three parts; a doubled space gives four and is
    // refused.
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) {
        Respond(c, BadRequest, {}, true, true);
        return false;
    }
    const QByteArray &method = request[0];
    // HTTP/1.0 ends the connection unless the client asks for keep-alive; HTTP/1.1 keeps it unless
    // the client asks for close.
    bool close = request[2] == "HTTP/1.0";
    bool hasBody = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0) {
            Respond(c, BadRequest, {}, true, true);
            return false;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "connection") {
            const QList<QByteArray> tokens = Tokens(value);
            // With both tokens in one header, close wins.
            if (tokens.contains("close"))
                close = true;
            else if (tokens.contains("keep-alive"))
                close = false;
        } else if (name == "content-length") {
            bool ok = false;
            const qlonglong length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                Respond(c, BadRequest, {}, true, true);
                return false;
            }
            // A length of 0 is no body, so such a request may keep its connection.
            hasBody = hasBody || length > 0;
        } else if (name == "transfer-encoding") {
            hasBody = true;
        }
    }
    // A body is not read: the connection ends after the answer.
    close = close || hasBody;
    const QByteArray target = request[1];
    const qsizetype query = target.indexOf('?');
    // /metrics?x=1 is answered like /metrics.
    const QByteArray path = query < 0 ? target : target.left(query);
    if (path != m_path)
        Respond(c, NotFound, {}, true, close);
    else if (method == "GET" || method == "HEAD")
        Respond(c, Ok, m_page(), method == "GET", close);
    else
        Respond(c, MethodNotAllowed, {}, true, close);
    return !close;
}

void ScrapeServer::Respond(Connection *c, int status, const QByteArray &body, bool withBody,
                           bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    out += "Content-Type: "
           + (status == Ok ? m_contentType : QByteArrayLiteral("text/plain; charset=utf-8"))
           + "\r\n";
    // Counted even when the body is withheld, so HEAD reports the length that GET would send.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (status == MethodNotAllowed)
        out += "Allow: GET, HEAD\r\n";
    out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (withBody)
        out += body;
    c->socket->write(out);
}

void ScrapeServer::Close(Connection *c)
{
    // From here Read discards whatever arrives, and the deadline drops the connection instead of
    // answering 408.
    c->closing = true;
    c->buffer.clear();
    // The answer still goes out, within the same time limit.
    c->deadline->start(RequestTimeoutMs);
    c->socket->disconnectFromHost(); // disconnected() follows once written
}

void ScrapeServer::Drop(Connection *c)
{
    // A connection that is no longer listed has been dropped already; c is only compared here, not
    // followed.
    if (!m_connections.removeOne(c))
        return;
    QTcpSocket *socket = c->socket;
    // Must come before abort(), which can emit disconnected() and so call Drop again halfway
    // through.
    disconnect(socket, nullptr, this, nullptr);
    disconnect(c->deadline, nullptr, this, nullptr);
    socket->abort();
    // Not deleted at once, because Drop may be running inside a signal of this very socket or its
    // timer.
    socket->deleteLater();
    delete c;
}

void ScrapeServer::Restart(Connection *c)
{
    // Moving to the back keeps the list in the order that Accept relies on when it makes room.
    m_connections.removeOne(c);
    m_connections.append(c);
    c->deadline->start(RequestTimeoutMs);
}

} // namespace Metrics
