/*
 * Carries one GET from URL check to result by reacting to socket signals. Start() validates the
 * URL, hooks up the signals and connects; the request is written on connected, or for TLS on
 * encrypted once the certificate name has passed. Feed() moves incoming bytes into the parser, and
 * the endings all meet in Finish(), where m_finished lets only the first one through. That flag is
 * not reset, so an exchange serves one request.
 */
#include "engine/httpexchange.h"

#include <QSslSocket>
#include <QTcpSocket>

#include "devices/addresses.h"
#include "engine/httpreply.h"
#include "engine/httpsocket.h"

using namespace HttpSocket;

bool DeviceRequestTarget(const QString &url, bool secureAllowed, bool addressesOnly, THttpUrl *out,
                         QString *error)
{
    if (!ParseDeviceUrl(url, out, error))
        return false;
    if ((out->secure && !secureAllowed) || (addressesOnly && NormalIPv4(out->host).isEmpty())) {
        *error = QStringLiteral("Ongeldige URL: %1").arg(url);
        return false;
    }
    return true;
}

THttpExchange::THttpExchange(QObject *parent)
    : QObject(parent)
{
}

THttpExchange::~THttpExchange()
{
    if (m_socket) {
        // Cutting the signals first keeps abort() from calling Closed() on an object that is being
        // destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void THttpExchange::Start(const QString &url, const Options &options)
{
    QString error;
    if (!DeviceRequestTarget(url, options.secureAllowed, options.addressesOnly, &m_target, &error)) {
        Finish(error);
        return;
    }
    m_access = options.access;
    m_socket = MakeSocket(m_target.secure);
    m_parser = std::make_unique<THttpReplyParser>(options.maxReplyBytes);
    auto *ssl = qobject_cast<QSslSocket *>(m_socket.get());
    m_request = THttpClient::BuildRequest("GET", m_target, {}, {}, false,
                                          ssl ? SecondApi::RequestHeaders(m_access) : HeaderList());
    if (ssl) {
        connect(ssl, &QSslSocket::sslErrors, this, [this, ssl](const QList<QSslError> &errors) {
            const QList<QSslError> left = SecondApi::RefusingErrors(errors);
            if (left.isEmpty()) {
                ssl->ignoreSslErrors(errors); // the name alone: PeerCheck below
            } else {
                m_refused = true;
                Finish(SecondApi::CertificateRefusal(left));
            }
        });
        connect(ssl, &QSslSocket::encrypted, this, [this, ssl] {
            const QString refusal = PeerCheck(*ssl, m_access, &m_peerName);
            if (refusal.isEmpty()) {
                m_socket->write(m_request);
            } else {
                // Must be set before Finish(), which copies it into the result.
                m_refused = true;
                Finish(refusal);
            }
        });
    } else {
        connect(m_socket.get(), &QTcpSocket::connected, this, [this] { m_socket->write(m_request); });
    }
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &THttpExchange::Feed);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &THttpExchange::Closed);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // A close by the device can be the normal end of a reply, so the parser decides whether it
        // was complete; other socket errors fail outright.
        if (e == QAbstractSocket::RemoteHostClosedError)
            Closed();
        else
            Finish(SocketMessage(*m_socket, m_target.host, 0));
    });
    // Comes last, so that every handler is in place before the first signal.
    ConnectSocket(*m_socket, m_target, m_access);
}

void THttpExchange::Abort(const QString &why)
{
    Finish(why);
}

void THttpExchange::Feed()
{
    // m_finished is tested on each round because Finish() may be called inside the loop.
    while (!m_finished && m_socket->bytesAvailable() > 0) {
        m_parser->Feed(m_socket->read(SocketBufferBytes));
        if (m_parser->IsFinished())
            Finish(QString());
    }
}

void THttpExchange::Closed()
{
    if (m_finished)
        return;
    // Bytes may still wait in the socket buffer; without this a reply that arrived whole could
    // count as cut short.
    Feed();
    if (m_finished)
        return;
    m_parser->Finish();
    Finish(QString());
}

void THttpExchange::Finish(const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    // The socket is closed when the exchange goes: this may run in one of
    // its own signals.
    if (m_socket)
        m_socket->disconnect(this);
    // Only an empty text reads the parser, which does not exist yet when Start() refuses the URL.
    // Empty does not mean success: a parser that failed puts its own error in the result.
    if (!error.isEmpty()) {
        m_result.error = error;
        m_result.certificateRefused = m_refused;
    } else {
        m_result = FromParser(*m_parser);
        m_result.peerName = m_peerName;
    }
    // The result is complete by now. Feed() reads m_finished again after this returns, so a slot
    // that disposes of the exchange must use deleteLater().
    emit Finished();
}
