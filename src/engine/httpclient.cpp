#include "engine/httpclient.h"

#include "devices/addresses.h"
#include "engine/httpreply.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

namespace {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Largest piece the socket buffers before we take it: keeps memory bounded
// when a device sends more than we accept.
constexpr qint64 SocketBufferBytes = 64 * 1024;

bool IsHostChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
           || c == u'-' || c == u'_';
}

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

void PrepareSocket(QTcpSocket &socket)
{
    // Device traffic never goes through a proxy, whatever the environment says.
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.setReadBufferSize(SocketBufferBytes);
}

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

bool ParseUrlRest(const QString &url, const QString &rest, quint16 defaultPort, THttpUrl *out, QString *error);

} // namespace

bool ParseHttpUrl(const QString &url, THttpUrl *out, QString *error)
{
    const QLatin1String scheme("http://");
    if (!url.startsWith(scheme, Qt::CaseInsensitive)) {
        *error = QStringLiteral("Ongeldige URL: %1").arg(url);
        return false;
    }
    return ParseUrlRest(url, url.mid(scheme.size()), 80, out, error);
}

bool ParseDeviceUrl(const QString &url, THttpUrl *out, QString *error)
{
    const QLatin1String scheme("https://");
    if (!url.startsWith(scheme, Qt::CaseInsensitive))
        return ParseHttpUrl(url, out, error);
    if (!ParseUrlRest(url, url.mid(scheme.size()), SecondApi::Port, out, error))
        return false;
    out->secure = true;
    return true;
}

namespace {

bool ParseUrlRest(const QString &url, const QString &rest, quint16 defaultPort, THttpUrl *out, QString *error)
{
    const auto bad = [&] {
        *error = QStringLiteral("Ongeldige URL: %1").arg(url);
        return false;
    };
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);

    THttpUrl u;
    u.port = defaultPort;
    QString host = authority;
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon >= 0) {
        host = authority.left(colon);
        bool ok = false;
        const QString portText = authority.mid(colon + 1);
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535 || portText.startsWith(u'+'))
            return bad();
        u.port = quint16(port);
    }
    if (host.isEmpty())
        return bad();
    for (QChar c : host) {
        if (!IsHostChar(c))
            return bad();
    }
    for (QChar c : path) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return bad();
    }
    // A host of digits and dots is an address, read as four decimal numbers:
    // the system would take "010" as octal, and look up what it cannot read
    // as a name.
    const bool numeric = std::all_of(host.cbegin(), host.cend(),
                                     [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
    if (numeric) {
        host = NormalIPv4(host);
        if (host.isEmpty())
            return bad();
    }
    u.host = host;
    u.path = path.toLatin1();
    *out = u;
    return true;
}

} // namespace

THttpClient::THttpClient(QObject *parent)
    : QObject(parent)
{
}

THttpClient::~THttpClient() = default;

QString THttpClient::AbortedMessage()
{
    return QStringLiteral("Verbinding afgebroken");
}

QByteArray THttpClient::BuildRequest(const QByteArray &method, const THttpUrl &url, const QByteArray &body,
                                     const QByteArray &contentType, bool withBody,
                                     const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray req;
    req.reserve(128 + body.size());
    req += method + ' ' + url.path + " HTTP/1.1\r\n";
    req += "Host: " + url.host.toLatin1();
    if (url.port != (url.secure ? SecondApi::Port : 80))
        req += ':' + QByteArray::number(url.port);
    req += "\r\n";
    for (const auto &header : headers)
        req += header.first + ": " + header.second + "\r\n";
    if (withBody) {
        if (!body.isEmpty() && !contentType.isEmpty())
            req += "Content-Type: " + contentType + "\r\n";
        req += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    req += "Connection: close\r\n\r\n";
    if (withBody)
        req += body;
    return req;
}

void THttpClient::Abort()
{
    m_aborted.store(true);
    // The socket belongs to the client's thread: close it there. When no
    // Get() runs, the flag alone makes the next one fail.
    QMetaObject::invokeMethod(this, &THttpClient::AbortNow, Qt::QueuedConnection);
}

void THttpClient::AbortNow()
{
    if (m_fail)
        m_fail(AbortedMessage());
}

bool THttpClient::Target(const QString &url, THttpUrl *out, QString *error) const
{
    if (!ParseDeviceUrl(url, out, error))
        return false;
    if (out->secure && !m_secureAllowed) {
        *error = QStringLiteral("Ongeldige URL: %1").arg(url);
        return false;
    }
    if (m_addressesOnly && NormalIPv4(out->host).isEmpty()) {
        *error = QStringLiteral("Ongeldige URL: %1").arg(url);
        return false;
    }
    return true;
}

THttpResult THttpClient::Get(const QString &url)
{
    THttpResult result;
    THttpUrl target;
    if (!Target(url, &target, &result.error))
        return result;
    if (m_aborted.load()) {
        result.error = AbortedMessage();
        return result;
    }

    QEventLoop loop;
    const std::unique_ptr<QTcpSocket> owned = MakeSocket(target.secure);
    QTcpSocket &socket = *owned;
    auto *ssl = qobject_cast<QSslSocket *>(&socket);
    THttpReplyParser parser(m_maxReply);
    const QByteArray request =
        BuildRequest("GET", target, {}, {}, false, ssl ? SecondApi::RequestHeaders(m_access) : HeaderList());
    bool done = false;
    QString failure;
    QString peerName;
    bool refused = false;

    const auto finish = [&](const QString &error) {
        if (done)
            return;
        done = true;
        failure = error;
        loop.quit();
    };
    const auto feed = [&] {
        while (!done && socket.bytesAvailable() > 0) {
            parser.Feed(socket.read(SocketBufferBytes));
            if (parser.IsFinished())
                finish(QString());
        }
    };
    const auto closed = [&] {
        feed();
        parser.Finish();
        finish(QString());
    };

    if (ssl) {
        connect(ssl, &QSslSocket::sslErrors, &loop, [&](const QList<QSslError> &errors) {
            const QList<QSslError> left = SecondApi::RefusingErrors(errors);
            if (left.isEmpty()) {
                ssl->ignoreSslErrors(errors); // the name alone: PeerCheck below
            } else {
                refused = true;
                finish(SecondApi::CertificateRefusal(left));
            }
        });
        connect(ssl, &QSslSocket::encrypted, &loop, [&] {
            const QString refusal = PeerCheck(*ssl, m_access, &peerName);
            if (refusal.isEmpty()) {
                socket.write(request);
            } else {
                refused = true;
                finish(refusal);
            }
        });
    } else {
        connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
    }
    connect(&socket, &QTcpSocket::readyRead, &loop, feed);
    connect(&socket, &QTcpSocket::disconnected, &loop, closed);
    connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            finish(SocketMessage(socket, target.host, 0));
    });

    m_socket = &socket;
    m_fail = finish;
    ConnectSocket(socket, target, m_access);
    // An Abort() that came before m_fail was set has left only the flag.
    if (m_aborted.load())
        finish(AbortedMessage());
    if (!done)
        loop.exec();
    m_fail = nullptr;
    m_socket = nullptr;
    socket.disconnect();
    socket.abort();

    if (!failure.isEmpty()) {
        result.error = failure;
        result.certificateRefused = refused;
        return result;
    }
    result = FromParser(parser);
    result.peerName = peerName;
    return result;
}

THttpResult THttpClient::Put(const QString &url, const QByteArray &body, const QByteArray &contentType)
{
    return Send("PUT", url, body, contentType);
}

THttpResult THttpClient::Send(const QByteArray &method, const QString &url, const QByteArray &body,
                              const QByteArray &contentType)
{
    THttpResult result;
    THttpUrl target;
    if (!Target(url, &target, &result.error))
        return result;

    const QDeadlineTimer deadline = m_putTimeoutMs > 0 ? QDeadlineTimer(m_putTimeoutMs)
                                                       : QDeadlineTimer(QDeadlineTimer::Forever);
    const auto remaining = [&]() -> int {
        if (deadline.isForever())
            return -1;
        return int(qMax<qint64>(deadline.remainingTime(), 0));
    };
    const auto fail = [&](const QString &message) {
        result.error = message;
        return result;
    };

    const std::unique_ptr<QTcpSocket> owned = MakeSocket(target.secure);
    QTcpSocket &socket = *owned;
    auto *ssl = qobject_cast<QSslSocket *>(&socket);
    QString refusal;
    if (ssl) {
        QObject::connect(ssl, &QSslSocket::sslErrors, ssl, [&](const QList<QSslError> &errors) {
            const QList<QSslError> left = SecondApi::RefusingErrors(errors);
            if (left.isEmpty())
                ssl->ignoreSslErrors(errors); // the name alone: PeerCheck below
            else
                refusal = SecondApi::CertificateRefusal(left);
        });
    }
    ConnectSocket(socket, target, m_access);
    if (ssl) {
        if (!ssl->waitForEncrypted(remaining())) {
            result.certificateRefused = !refusal.isEmpty();
            return fail(refusal.isEmpty() ? SocketMessage(socket, target.host, m_putTimeoutMs) : refusal);
        }
        refusal = PeerCheck(*ssl, m_access, &result.peerName);
        if (!refusal.isEmpty()) {
            result.certificateRefused = true;
            return fail(refusal);
        }
    } else if (!socket.waitForConnected(remaining())) {
        return fail(SocketMessage(socket, target.host, m_putTimeoutMs));
    }

    socket.write(BuildRequest(method, target, body, contentType, true,
                              ssl ? SecondApi::RequestHeaders(m_access) : HeaderList()));
    while (socket.bytesToWrite() > 0) {
        if (m_aborted.load())
            return fail(AbortedMessage());
        if (!socket.waitForBytesWritten(remaining()))
            return fail(SocketMessage(socket, target.host, m_putTimeoutMs));
    }

    THttpReplyParser parser(m_maxReply);
    while (!parser.IsFinished()) {
        if (m_aborted.load())
            return fail(AbortedMessage());
        if (socket.bytesAvailable() > 0) {
            parser.Feed(socket.read(SocketBufferBytes));
            continue;
        }
        if (socket.state() != QAbstractSocket::ConnectedState) {
            parser.Finish();
            break;
        }
        if (!socket.waitForReadyRead(remaining())) {
            if (socket.bytesAvailable() > 0)
                continue;
            if (socket.error() == QAbstractSocket::RemoteHostClosedError
                || socket.state() != QAbstractSocket::ConnectedState) {
                parser.Finish();
                break;
            }
            return fail(SocketMessage(socket, target.host, m_putTimeoutMs));
        }
    }
    socket.abort();
    const QString peerName = result.peerName;
    result = FromParser(parser);
    result.peerName = peerName;
    return result;
}
