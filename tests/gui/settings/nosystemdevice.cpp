/*
 * Serves a fixed device reply for one path over a plain TCP server and a 404 for the rest.
 * Per-connection state lives in dynamic properties on the socket, so Answer can run for each chunk
 * that arrives, while the list of requested paths is shared by the connections.
 */
#include "nosystemdevice.h"

#include <QTcpSocket>

#include "testsupport.h"

NoSystemDevice::NoSystemDevice(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool NoSystemDevice::Listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void NoSystemDevice::Answer(QTcpSocket *socket)
{
    const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    // A head may come in pieces; "answered" keeps a later chunk from logging the path twice.
    if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // value() gives an empty array where a short request line has no second part.
    const QByteArray path = requestLine.value(1);
    m_paths.append(path);

    QByteArray status = "200 OK";
    QByteArray body = TestSupport::Fixture(QStringLiteral("HWE-P1"), QStringLiteral("device.json"));
    if (requestLine.value(0) != "GET" || path != "/api") {
        status = "404 Not Found";
        body = R"({"error":{"id":404,"description":"Not found"}})";
    }
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}
