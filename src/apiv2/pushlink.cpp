/*
 * Keeps one WebSocket to a device and takes it through connecting, authorising and live. open()
 * starts the connection and a timer, onConnected() checks whose certificate it is, and onText()
 * answers the request for the token, subscribes once authorised and then passes the data on as
 * signals. Failures end in close() followed by dropped(), while a close() by the owner is silent.
 * The token is sent only in the Authorising state, so the certificate check has to come first.
 */
#include "apiv2/pushlink.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QTimer>
#include <QWebSocket>

namespace SecondApi {

TPushLink::TPushLink(QObject *parent)
    : QObject(parent)
    , m_authoriseTimer(new QTimer(this))
{
    // The timer starts in open(), so its 5 seconds cover the connection and TLS set-up as well as
    // the exchange of the token.
    m_authoriseTimer->setSingleShot(true);
    connect(m_authoriseTimer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("Het apparaat vroeg niet om de sleutel.")); });
}

TPushLink::~TPushLink()
{
    if (m_socket) {
        // Cut the signals first, or abort() could call back into an object that is being
        // destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void TPushLink::open(const QString &address, const TAccess &access)
{
    close();
    m_address = address;
    m_access = access;
    m_failure.clear();
    // The count of dropped frames starts again with each open(); the last note is kept.
    m_dropped = 0;
    m_state = State::Connecting;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->setSslConfiguration(TlsConfiguration());
    // Two limits work together: a message between 1 and 4 MiB still reaches onText(), which notes
    // it and keeps the link, while a larger one makes Qt end the connection.
    m_socket->setMaxAllowedIncomingFrameSize(quint64(HardLimitBytes));
    m_socket->setMaxAllowedIncomingMessageSize(quint64(HardLimitBytes));
    QWebSocket *socket = m_socket;
    connect(socket, &QWebSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
        // Qt breaks off the handshake unless the errors are ignored here. A real refusal is stored
        // in m_failure, which onDisconnected() prefers over the socket's own error text.
        const QList<QSslError> left = RefusingErrors(errors);
        if (left.isEmpty())
            socket->ignoreSslErrors(errors); // the name alone: checked in onConnected
        else
            m_failure = CertificateRefusal(left);
    });
    connect(socket, &QWebSocket::connected, this, &TPushLink::onConnected);
    connect(socket, &QWebSocket::disconnected, this, &TPushLink::onDisconnected);
    connect(socket, &QWebSocket::textMessageReceived, this, &TPushLink::onText);
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &) { note(QStringLiteral("Onleesbaar bericht van het apparaat genegeerd.")); });
    m_authoriseTimer->start(AuthoriseTimeoutMs);
    socket->open(QUrl(QStringLiteral("wss://") + address + QStringLiteral("/api/ws")));
}

// May run inside one of the socket's own signals, so the socket is deleted later, not at once. Its
// signals are cut before abort(), which keeps a deliberate close from being reported as a lost
// connection.
void TPushLink::close()
{
    m_authoriseTimer->stop();
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_state = State::Closed;
}

void TPushLink::fail(const QString &reason)
{
    // Gives at most one dropped() for a connection, however many causes follow each other. Closing
    // comes before the signal, so a slot may call open() again.
    if (m_state == State::Closed)
        return;
    close();
    emit dropped(reason);
}

void TPushLink::onConnected()
{
    const QString cn = m_socket->sslConfiguration().peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
    // Two conditions: the name must have the form that yields a serial number, and it must be the
    // expected device's name, in upper or lower case. A certificate without a common name gives an
    // empty text and fails the first.
    if (SerialOfCertificateName(cn).isEmpty() || cn.compare(m_access.peerName, Qt::CaseInsensitive) != 0) {
        fail(SerialOfCertificateName(cn).isEmpty()
                 ? NameRefusal(cn)
                 : QStringLiteral("Certificaat van het apparaat geweigerd: het hoort bij een ander apparaat (naam %1).")
                       .arg(cn));
        return;
    }
    m_state = State::Authorising;
}

void TPushLink::onDisconnected()
{
    if (!m_socket)
        return;
    QString reason = m_failure;
    if (reason.isEmpty()) {
        if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
            ++m_dropped;
            m_lastNote = QStringLiteral("Veel te groot bericht van het apparaat: live verbinding verbroken.");
            emit noted(m_lastNote);
            reason = m_lastNote;
        } else {
            // The state must be read before fail(), which sets it to Closed; it tells a connection
            // never made from one that was lost.
            reason = m_state == State::Connecting ? QStringLiteral("Geen live verbinding: %1").arg(m_socket->errorString())
                                                  : QStringLiteral("Live verbinding verbroken.");
        }
    }
    fail(reason);
}

void TPushLink::note(const QString &text)
{
    ++m_dropped;
    m_lastNote = text;
    emit noted(text);
}

// Needs an open socket. A subscription goes out as {"data":"measurement","type":"subscribe"}.
void TPushLink::sendJson(const QByteArray &type, const QString &data)
{
    const QJsonObject message{{QStringLiteral("type"), QString::fromLatin1(type)}, {QStringLiteral("data"), data}};
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void TPushLink::onText(const QString &text)
{
    if (!m_socket)
        return;
    // Never more bytes than characters times three: only a text that may
    // be too big is counted in bytes.
    const bool mayBeTooBig = text.size() * 3 > MaxFrameBytes;
    // Up to 349525 characters can be at most 1048575 bytes, just under the limit, so such a text
    // passes without being converted for counting. More than 1048576 characters is too big
    // whatever they are.
    if (text.size() > MaxFrameBytes || (mayBeTooBig && text.toUtf8().size() > MaxFrameBytes)) {
        note(QStringLiteral("Te groot bericht van het apparaat (meer dan 1 MiB) genegeerd."));
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject message = doc.object();
    const QString type = message.value(QLatin1String("type")).toString();
    if (!doc.isObject() || type.isEmpty()) {
        note(QStringLiteral("Onleesbaar bericht van het apparaat genegeerd."));
        return;
    }
    const QJsonValue data = message.value(QLatin1String("data"));
    if (type == u"authorization_requested") {
        // A repeated request on a live link is ignored, so the token is not sent again.
        if (m_state == State::Authorising)
            sendJson("authorization", m_access.token);
        return;
    }
    if (type == u"authorized") {
        m_authoriseTimer->stop();
        // Live is set before subscribing, because data that arrives in another state is thrown
        // away below.
        m_state = State::Live;
        sendJson("subscribe", QStringLiteral("measurement"));
        sendJson("subscribe", QStringLiteral("system"));
        // A meter that controls batteries tells of their group's changes;
        // one that does not answers with an error, which changes nothing.
        sendJson("subscribe", QStringLiteral("batteries"));
        emit live();
        return;
    }
    if (type == u"error") {
        const QString code = data.toObject().value(QLatin1String("message")).toString();
        // Other errors leave the link as it is. This one uses close() instead of fail(), so that
        // unauthorised() comes before dropped() and a listener knows the cause first.
        if (code == u"user:unauthorized") {
            m_failure = QStringLiteral("Het apparaat weigert de sleutel.");
            close();
            emit unauthorised();
            emit dropped(m_failure);
        }
        return;
    }
    if (m_state != State::Live)
        return;
    if (type != u"measurement" && type != u"system" && type != u"batteries")
        return; // topics not asked for, and new ones
    if (!data.isObject()) {
        note(QStringLiteral("Onleesbaar bericht van het apparaat genegeerd."));
        return;
    }
    if (type == u"measurement")
        emit measurement(data.toObject());
    else if (type == u"system")
        emit system(data.toObject());
    else
        emit batteries(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace SecondApi
