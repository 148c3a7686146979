// A plain blocking HTTP client for the simulator tests: it sends exactly the
// bytes it is given and reports exactly what came back.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>

class SimDevice;

struct RawReply
{
    bool connected = false;
    bool closedByServer = false; // the server ended the connection
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QByteArray raw;
    int status = 0;
    QByteArray body;
    QByteArray header(const QByteArray &name) const; // case-insensitive
    QList<QPair<QByteArray, QByteArray>> headers;
};

// "METHOD path HTTP/1.1" with Host, Content-Length when there is a body, and
// the body.
QByteArray HttpRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body = {});

// Connects, sends the pieces one after another and reads until the server
// closes the connection, or until `maxBytes` arrived, or `timeoutMs` passed.
RawReply Exchange(const QHostAddress &address, quint16 port, const QList<QByteArray> &pieces,
                  int timeoutMs = 10000, qint64 maxBytes = -1);
RawReply Exchange(const SimDevice *device, const QByteArray &request, int timeoutMs = 10000);
RawReply Get(const SimDevice *device, const QByteArray &path);
RawReply Put(const SimDevice *device, const QByteArray &path, const QByteArray &body);
