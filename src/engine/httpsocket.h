// The socket side shared by the HTTP client's blocking requests and the
// asynchronous exchange: sockets set up for devices (no proxy, a bounded
// buffer; TLS that trusts the maker's CA only), the check of a device's
// certificate name, and the Dutch texts of socket failures.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

#include "apiv2/deviceaccess.h"
#include "engine/httpclient.h"

class QSslSocket;
class QTcpSocket;
class THttpReplyParser;

namespace HttpSocket {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Largest piece the socket buffers before we take it: keeps memory bounded
// when a device sends more than we accept.
inline constexpr qint64 SocketBufferBytes = 64 * 1024;

QString TimeoutMessage(int ms);
QString SocketMessage(const QTcpSocket &socket, const QString &host, int timeoutMs);
// A plain socket, or a TLS socket for the second API.
std::unique_ptr<QTcpSocket> MakeSocket(bool secure);
// After the handshake: the certificate's common name must be the device's
// name, or of the device form when no name is known yet (a device added by
// address). Empty when it passes; *name gets the common name.
QString PeerCheck(const QSslSocket &socket, const SecondApi::TAccess &access, QString *name);
// Starts the connection; for HTTPS with the TLS handshake.
void ConnectSocket(QTcpSocket &socket, const THttpUrl &target, const SecondApi::TAccess &access);
// The result of a parsed reply: its status and body, or why it failed.
THttpResult FromParser(THttpReplyParser &parser);

} // namespace HttpSocket
