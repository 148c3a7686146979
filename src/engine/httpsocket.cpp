#include "engine/httpsocket.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include "engine/httpreply.h"

namespace HttpSocket {

QString TimeoutMessage(int ms)
{
    if (ms % 1000 == 0)
        return QStringLiteral("Geen antwoord van het apparaat binnen %1 s").arg(ms / 1000);
    return QStringLiteral("Geen antwoord van het apparaat binnen %1 ms").arg(ms);
}

QString SocketMessage(const QTcpSocket &socket, const QString &host, int timeoutMs)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Verbinding geweigerd");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Verbinding verbroken");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Adres niet gevonden: %1").arg(host);
    case QAbstractSocket::SocketTimeoutError:
        return TimeoutMessage(timeoutMs);
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Netwerkfout: %1").arg(socket.errorString());
    default:
        return QStringLiteral("Verbindingsfout: %1").arg(socket.errorString());
    }
}

namespace {

void PrepareSocket(QTcpSocket &socket)
{
    // Device traffic never goes through a proxy, whatever the environment says.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.setReadBufferSize(SocketBufferBytes);
}

} // namespace

std::unique_ptr<QTcpSocket> MakeSocket(bool secure)
{
    std::unique_ptr<QTcpSocket> socket;
    if (secure) {
        auto ssl = std::make_unique<QSslSocket>();
        ssl->setSslConfiguration(SecondApi::TlsConfiguration());
        socket = std::move(ssl);
    } else {
        socket = std::make_unique<QTcpSocket>();
    }
    PrepareSocket(*socket);
    return socket;
}

// After the handshake: the certificate's common name must be the device's
// name, or of the device form when no name is known yet (a device added by
// address). Empty when it passes; *name gets the common name.
QString PeerCheck(const QSslSocket &socket, const SecondApi::TAccess &access, QString *name)
{
    const QString cn = socket.peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
    *name = cn;
    if (SecondApi::SerialOfCertificateName(cn).isEmpty())
        return SecondApi::NameRefusal(cn);
    if (!access.peerName.isEmpty() && cn.compare(access.peerName, Qt::CaseInsensitive) != 0)
        return QStringLiteral("Certificaat van het apparaat geweigerd: het hoort bij een ander apparaat (naam %1).")
            .arg(cn);
    return {};
}

// Starts the connection; for HTTPS with the TLS handshake.
void ConnectSocket(QTcpSocket &socket, const THttpUrl &target, const SecondApi::TAccess &access)
{
    if (auto *ssl = qobject_cast<QSslSocket *>(&socket)) {
        ssl->setPeerVerifyName(access.peerName);
        ssl->connectToHostEncrypted(target.host, target.port);
    } else {
        socket.connectToHost(target.host, target.port);
    }
}

THttpResult FromParser(THttpReplyParser &parser)
{
    THttpResult r;
    if (parser.IsDone()) {
        r.ok = true;
        r.status = parser.StatusCode();
        r.statusText = parser.StatusLine();
        r.body = parser.TakeBody();
    } else {
        r.error = parser.Error();
    }
    return r;
}

} // namespace HttpSocket
