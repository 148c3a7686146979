/*
 * Sends HTTP/1.1 requests to a device, plain or over TLS, and returns the outcome as a
 * THttpResult. Get hands the work to a THttpExchange and waits in a local event loop. Put goes
 * through Send, which drives a socket with blocking waits and feeds a parser until the reply is
 * complete or the peer has closed. Both check the URL through Target before connecting. Abort sets
 * a flag that both paths read, and a running Get is also stopped through m_fail.
 */
#include "engine/httpclient.h"

#include "devices/addresses.h"
#include "engine/httpexchange.h"
#include "engine/httpreply.h"
#include "engine/httpsocket.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

namespace {

using HttpSocket::HeaderList;
using namespace HttpSocket;

bool IsHostChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
           || c == u'-' || c == u'_';
}

// Declared ahead because the public parsers stand before its body. rest is the URL after the
// scheme; url serves only the error text.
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
    // Set after ParseUrlRest, which replaces the whole of *out on success and would wipe an
    // earlier value.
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
    // Without a colon the default port stays. A bracketed IPv6 host is refused further down, as
    // IsHostChar takes no brackets or colons.
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon >= 0) {
        host = authority.left(colon);
        bool ok = false;
        const QString portText = authority.mid(colon + 1);
        const uint port = portText.toUInt(&ok);
        // toUInt accepts a leading plus, hence the separate test. "8080" passes; "+80", "0",
        // "65536" and an empty port text are refused.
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
        // A space or line break would end the path early in the request line that BuildRequest
        // writes. Plain ASCII also makes toLatin1 below lossless.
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
    // The port is named only when it differs from the scheme's default: plain port 80 gives no
    // suffix, 8080 gives ":8080".
    if (url.port != (url.secure ? SecondApi::Port : 80))
        req += ':' + QByteArray::number(url.port);
    req += "\r\n";
    for (const auto &header : headers)
        req += header.first + ": " + header.second + "\r\n";
    // An empty body still sends "Content-Length: 0", so the receiver does not wait for one; only
    // the content type is left out.
    if (withBody) {
        if (!body.isEmpty() && !contentType.isEmpty())
            req += "Content-Type: " + contentType + "\r\n";
        req += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    // Asks the device to close after its reply, so the end of the connection can mark the end of a
    // reply; Send counts on this when it calls Finish().
    req += "Connection: close\r\n\r\n";
    if (withBody)
        req += body;
    return req;
}

void THttpClient::Abort()
{
    // Send blocks its thread and runs no queued calls, so this flag, read between its waits, is
    // all that reaches it.
    m_aborted.store(true);
    // The socket belongs to the client's thread: close it there. When no
    // Get() runs, the flag alone makes the next one fail.
    QMetaObject::invokeMethod(this, &THttpClient::AbortNow, Qt::QueuedConnection);
}

void THttpClient::AbortNow()
{
    // Empty unless Get is running, so a queued call that arrives late does nothing.
    if (m_fail)
        m_fail(AbortedMessage());
}

bool THttpClient::Target(const QString &url, THttpUrl *out, QString *error) const
{
    return DeviceRequestTarget(url, m_secureAllowed, m_addressesOnly, out, error);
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
    THttpExchange::Options options;
    options.maxReplyBytes = m_maxReply;
    options.secureAllowed = m_secureAllowed;
    options.access = m_access;
    options.addressesOnly = m_addressesOnly;
    THttpExchange exchange;
    QEventLoop loop;
    connect(&exchange, &THttpExchange::Finished, &loop, &QEventLoop::quit);
    // Holds a reference to the local exchange, so it must be cleared before Get returns.
    m_fail = [&exchange](const QString &why) { exchange.Abort(why); };
    exchange.Start(url, options);
    // An Abort() that came before m_fail was set has left only the flag.
    if (m_aborted.load())
        exchange.Abort(AbortedMessage());
    // quit() has no effect on a loop that is not running yet. Without this test an exchange that
    // finished inside Start() or Abort() would leave exec() waiting for a signal already gone.
    if (!exchange.IsFinished())
        loop.exec();
    m_fail = nullptr;
    return exchange.Result();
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

    // One deadline covers connecting, writing and reading together: of 5000 ms, a connection that
    // took 3000 leaves 2000 for the rest. A timeout of 0 or less means no limit, passed to the
    // socket's waits as -1.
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
        // Runs during the handshake, inside waitForEncrypted below. A refusal is left in the
        // captured variable, which lets the code after the wait tell a refused certificate from a
        // network failure.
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
        // Must come before the write: the request carries headers made from m_access, which may go
        // only to a peer that passed this check.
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
    // write() only fills the socket's buffer; with no event loop running, these waits do the
    // sending.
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
        // Waiting bytes are read before the state is looked at, so what arrived just before the
        // peer closed still reaches the parser.
        if (socket.bytesAvailable() > 0) {
            parser.Feed(socket.read(SocketBufferBytes));
            continue;
        }
        if (socket.state() != QAbstractSocket::ConnectedState) {
            parser.Finish();
            break;
        }
        if (!socket.waitForReadyRead(remaining())) {
            // A wait can fail although bytes have come in; go round again and read them first.
            if (socket.bytesAvailable() > 0)
                continue;
            // A close by the peer is an end of input, not an error; other failures, such as the
            // deadline running out, end the request.
            if (socket.error() == QAbstractSocket::RemoteHostClosedError
                || socket.state() != QAbstractSocket::ConnectedState) {
                parser.Finish();
                break;
            }
            return fail(SocketMessage(socket, target.host, m_putTimeoutMs));
        }
    }
    socket.abort();
    // The parser's result replaces the whole struct, so the peer name found by PeerCheck is
    // carried across.
    const QString peerName = result.peerName;
    result = FromParser(parser);
    result.peerName = peerName;
    return result;
}
