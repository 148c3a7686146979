/*
 * Runs one WebSocket client's session as an exchange of JSON messages with a "type" and optional
 * "data". The session first asks for a token, and until onText has accepted one, every other
 * message is answered with an error. Subscriptions then collect in a set, which the timer reads
 * through pushNow. Replies, first values and timed pushes share sendTopic, so a push fault set on
 * the device affects all three.
 */
#include "simpush.h"

#include "simdevice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>

namespace {

const QStringList kTopics{QStringLiteral("measurement"), QStringLiteral("system"), QStringLiteral("device"),
                          QStringLiteral("batteries")};
// What changes between two pushes: the readings, and the battery group's power.
const QStringList kChangingTopics{QStringLiteral("measurement"), QStringLiteral("batteries")};

} // namespace

// The device is the parent, so sessions still open go when it is destroyed; the socket in turn
// belongs to the session. The timer runs from the start, but pushNow ignores its ticks until the
// client is authorised.
SimPushSession::SimPushSession(QWebSocket *socket, SimDevice *device)
    : QObject(device)
    , m_socket(socket)
    , m_device(device)
    , m_timer(new QTimer(this))
{
    m_socket->setParent(this);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &SimPushSession::onText);
    connect(m_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    connect(m_timer, &QTimer::timeout, this, &SimPushSession::pushNow);
    m_timer->start(m_device->pushIntervalMs());
    send(QStringLiteral("authorization_requested"), QJsonObject{{QStringLiteral("api_version"), QStringLiteral("2.0.0")}});
}

void SimPushSession::kill()
{
    // Should abort() also emit disconnected, deleteLater is called twice, which has no further
    // effect.
    m_socket->abort();
    deleteLater();
}

void SimPushSession::send(const QString &type, const QJsonValue &data)
{
    QJsonObject message{{QStringLiteral("type"), type}};
    // An undefined value leaves "data" out altogether, as in the "authorized" reply; a JSON null
    // would still be written.
    if (!data.isUndefined())
        message.insert(QStringLiteral("data"), data);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void SimPushSession::sendError(const QString &code)
{
    send(QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), code}});
}

void SimPushSession::sendTopic(const QString &topic)
{
    const SimPushFault fault = m_device->pushFault();
    if (topic == u"measurement" && fault == SimPushFault::Huge) {
        // The fault belongs to the device, so clearing it here means one session gets the frame,
        // not each of them.
        m_device->setPushFault(SimPushFault::None); // once
        QByteArray frame = R"({"type":"measurement","data":{"padding":")";
        // The opening text is 41 bytes and the closing one 3, leaving 2097152 - 41 - 3 = 2097108
        // bytes of padding. The frame is valid JSON of exactly HugeFrameBytes.
        frame += QByteArray(HugeFrameBytes - frame.size() - 3, 'x');
        frame += "\"}}";
        m_socket->sendTextMessage(QString::fromLatin1(frame));
        return;
    }
    // Unlike Huge, this stays on until the fault is changed. Each frame fails differently:
    // truncated JSON, no JSON at all, valid JSON whose data is an array, and a binary frame. The
    // binary one needs its length given because it starts with a zero byte.
    if (topic == u"measurement" && fault == SimPushFault::Garbage) {
        m_socket->sendTextMessage(QStringLiteral("{\"type\":\"measurement\",\"data\":{\"power_w\":"));
        m_socket->sendTextMessage(QStringLiteral("<html>\x01 not json</html>"));
        m_socket->sendTextMessage(QStringLiteral("{\"type\":\"measurement\",\"data\":[1,2,3]}"));
        m_socket->sendBinaryMessage(QByteArray("\x00\xff\x10", 3));
        return;
    }
    const QByteArray body = m_device->pushTopic(topic);
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // A topic whose body is not a JSON object is skipped without an error to the client.
    if (doc.isObject())
        send(topic, doc.object());
}

void SimPushSession::pushNow()
{
    if (!m_authorised)
        return;
    // "system" and "device" can be subscribed to, but go out only on subscribing or on request.
    for (const QString &topic : kChangingTopics) {
        if (m_topics.contains(topic))
            sendTopic(topic);
    }
}

void SimPushSession::onText(const QString &text)
{
    // Text that is not a JSON object ends up as an empty message with an empty type, so it falls
    // through to one of the errors below.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value(QLatin1String("type")).toString();
    const QJsonValue data = message.value(QLatin1String("data"));
    if (type == u"authorization") {
        m_authorised = m_device->knowsToken(data.toString());
        if (m_authorised) {
            send(QStringLiteral("authorized"), QJsonValue(QJsonValue::Undefined));
        } else {
            sendError(QStringLiteral("user:unauthorized"));
            m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        }
        return;
    }
    if (!m_authorised) {
        sendError(QStringLiteral("user:unauthorized"));
        return;
    }
    const QString topic = data.toString();
    if (type == u"subscribe" || type == u"unsubscribe") {
        // "*" stands for all four topics; any other text is taken as a single topic and checked in
        // the loop.
        const QStringList topics = topic == u"*" ? kTopics : QStringList{topic};
        for (const QString &t : topics) {
            if (!kTopics.contains(t)) {
                sendError(QStringLiteral("request:invalid-topic"));
                return;
            }
            if (type == u"subscribe") {
                m_topics.insert(t);
                sendTopic(t); // the current values at once
            } else {
                m_topics.remove(t);
            }
        }
        return;
    }
    // A topic name used as the type asks for its values once, without subscribing.
    if (kTopics.contains(type)) {
        sendTopic(type);
        return;
    }
    sendError(QStringLiteral("request:unknown-type"));
}
