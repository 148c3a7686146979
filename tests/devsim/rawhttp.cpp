/*
 * Builds HTTP/1.1 requests and runs each one over its own blocking TCP connection. Get and Put
 * build a request and pass it to the device overload of Exchange, which hands it as a single piece
 * to the address overload, where the socket work is done. The raw bytes are collected first and
 * split into status, headers and body only when reading has ended, so a cut-off reply still yields
 * what arrived.
 */
#include "rawhttp.h"

#include "simdevice.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

QByteArray RawReply::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

QByteArray HttpRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body)
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: device\r\n";
    // A PUT states its length even for an empty body, as Content-Length: 0.
    if (!body.isEmpty() || method == "PUT")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

static void ParseReply(RawReply *reply)
{
    const qsizetype end = reply->raw.indexOf("\r\n\r\n");
    // Without a complete head the status stays 0 and the body empty; raw still holds what came.
    if (end < 0)
        return;
    const QList<QByteArray> lines = reply->raw.left(end).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    reply->status = status.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            reply->headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
    }
    reply->body = reply->raw.mid(end + 4);
}

RawReply Exchange(const QHostAddress &address, quint16 port, const QList<QByteArray> &pieces, int timeoutMs,
                  qint64 maxBytes)
{
    RawReply reply;
    QTcpSocket socket;
    socket.connectToHost(address, port);
    reply.connected = socket.waitForConnected(5000);
    if (!reply.connected) {
        reply.error = socket.error();
        return reply;
    }
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        socket.waitForBytesWritten(2000);
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && (maxBytes < 0 || reply.raw.size() < maxBytes)) {
        // The wait is at least 1 ms, since the deadline may pass after the loop's check. A failed
        // wait counts as a close only if the socket has left the connected state.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            reply.closedByServer = socket.state() != QAbstractSocket::ConnectedState;
            if (reply.closedByServer)
                break;
            continue;
        }
        reply.raw += socket.readAll();
    }
    reply.raw += socket.readAll();
    reply.error = socket.error();
    ParseReply(&reply);
    return reply;
}

RawReply Exchange(const SimDevice *device, const QByteArray &request, int timeoutMs)
{
    return Exchange(device->address(), device->port(), {request}, timeoutMs);
}

RawReply Get(const SimDevice *device, const QByteArray &path)
{
    return Exchange(device, HttpRequest("GET", path));
}

RawReply Put(const SimDevice *device, const QByteArray &path, const QByteArray &body)
{
    return Exchange(device, HttpRequest("PUT", path, body));
}
