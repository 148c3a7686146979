/*
 * Turns the bytes of one accepted socket into one answer. Incoming data either goes to the
 * device's WebSocket server untouched or into the request parser; a complete request is handed to
 * the device, and the fault in the SimAction it returns decides how the reply is written. Replies
 * end in send(), which closes the connection, and the socket's disconnected signal then deletes
 * the object. A huge reply is instead fed in pieces by bytesWritten.
 */
#include "simconnection.h"

#include "jsonmembers.h"
#include "simdevice.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kMaxQueued = 256 * 1024;
const QByteArray kHugeHead = QByteArrayLiteral("{\"padding\":\"");
const QByteArray kHugeTail = QByteArrayLiteral("\"}");

} // namespace

SimConnection::SimConnection(QTcpSocket *socket, SimDevice *device)
    : QObject(device)
    , m_socket(socket)
    , m_device(device)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &SimConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &SimConnection::continueHuge);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that came in before readyRead was connected may not be announced again, so they are
    // read here at once.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

void SimConnection::onReadyRead()
{
    // The live push: the WebSocket takes the connection over before a byte
    // of its request is read here.
    static const QByteArray push("GET /api/ws");
    // peek() leaves the request in the socket, so the WebSocket handshake still finds it whole.
    // Once a byte has gone to the parser a handover is no longer possible, which is what m_readAny
    // records.
    if (!m_answered && !m_readAny && m_device->secure() && m_socket->bytesAvailable() >= push.size()
        && m_socket->peek(push.size()) == push) {
        m_answered = true;
        if (m_device->pushFault() == SimPushFault::Refuse) {
            m_socket->readAll();
            send(SimResponse(503, "text/plain", SimReasonPhrase(503)));
            return;
        }
        QTcpSocket *socket = m_socket;
        // The signals are cut first, so the socket's later data and closing no longer reach this
        // object. Without the new parent, deleteLater() below would take the socket along.
        socket->disconnect(this);
        socket->setParent(nullptr);
        m_socket = nullptr;
        m_device->takeWebSocket(socket);
        deleteLater();
        return;
    }
    m_readAny = true;
    const QByteArray bytes = m_socket->readAll();
    if (m_answered)
        return; // one request per connection; the rest is ignored
    switch (m_parser.feed(bytes)) {
    case SimRequestParser::Result::Incomplete:
        return;
    case SimRequestParser::Result::Bad:
        m_answered = true;
        send(SimResponse(m_parser.errorStatus(), "text/plain", SimReasonPhrase(m_parser.errorStatus())));
        return;
    case SimRequestParser::Result::Complete:
        m_answered = true;
        perform(m_device->respond(m_parser.request()));
        return;
    }
}

void SimConnection::send(const QByteArray &bytes)
{
    m_socket->write(bytes);
    // Qt closes only after the queued bytes are written, so the reply is not cut short.
    m_socket->disconnectFromHost();
}

void SimConnection::perform(const SimAction &action)
{
    const SimReply &reply = action.reply;
    switch (action.fault) {
    case SimFault::None:
        send(SimResponse(reply.status, reply.contentType, reply.body));
        return;
    case SimFault::Reorder: {
        const bool json = reply.contentType == "application/json";
        send(SimResponse(reply.status, reply.contentType, json ? ReverseJsonMembers(reply.body) : reply.body));
        return;
    }
    case SimFault::Slow: {
        const QByteArray bytes = SimResponse(reply.status, reply.contentType, reply.body);
        // The bytes are captured by value because the action is gone when the timer fires. With
        // this as context, nothing is sent if the client hung up and the object was deleted
        // meanwhile.
        QTimer::singleShot(action.delayMs, this, [this, bytes] { send(bytes); });
        return;
    }
    case SimFault::Hang:
        return;
    case SimFault::Refuse:
        // Accepted just before the listener closed: drop it unanswered.
        m_socket->abort();
        deleteLater();
        return;
    case SimFault::Http500:
    case SimFault::Http503: {
        const int status = action.fault == SimFault::Http500 ? 500 : 503;
        send(SimResponse(status, "text/plain", SimReasonPhrase(status)));
        return;
    }
    case SimFault::Garbage:
        send(SimResponse(200, "application/json", "<html><body>\x01\x02 #!% not json {{{</body></html>"));
        return;
    case SimFault::Empty:
        send(SimResponse(200, "application/json", QByteArray()));
        return;
    case SimFault::Cutoff: {
        // Promise the whole reply, send half of it and hang up.
        const qint64 promised = qMax<qint64>(reply.body.size(), 64);
        // A body of 300 bytes is announced as 300 and sent as 150. The minimum of 64 leaves even
        // an empty body short of its promise.
        m_socket->write(SimResponseHead(reply.status, reply.contentType, promised));
        send(reply.body.left(reply.body.size() / 2));
        return;
    }
    case SimFault::Huge:
        startHuge(action.hugeBytes);
        return;
    }
}

// A size of 0 or less means no end, and the head then gets -1 as length. Otherwise the size covers
// the JSON around the padding: 1000 bytes are 12 of head, 986 of padding and 2 of tail.
void SimConnection::startHuge(qint64 bytes)
{
    m_endless = bytes <= 0;
    const qint64 total = qMax(bytes, qint64(kHugeHead.size() + kHugeTail.size()));
    m_hugeLeft = m_endless ? 0 : total - kHugeHead.size() - kHugeTail.size();
    m_socket->write(SimResponseHead(200, "application/json", m_endless ? -1 : total) + kHugeHead);
    continueHuge();
}

// Runs on every bytesWritten, also for ordinary replies, where m_endless is false and m_hugeLeft
// is 0 and it returns at once.
void SimConnection::continueHuge()
{
    if (!m_endless && m_hugeLeft <= 0)
        return;
    static const QByteArray chunk(kChunk, 'x');
    // Stops at 256 KiB queued and goes on when the client has read some. Without the state check
    // the endless case would spin on a closed socket, whose queue no longer grows.
    while (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < kMaxQueued) {
        if (m_endless) {
            m_socket->write(chunk);
            continue;
        }
        const qint64 n = qMin(m_hugeLeft, kChunk);
        m_socket->write(chunk.constData(), n);
        m_hugeLeft -= n;
        if (m_hugeLeft == 0) {
            send(kHugeTail);
            return;
        }
    }
}
