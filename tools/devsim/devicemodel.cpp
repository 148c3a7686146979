#include "devicemodel.h"

#include "fixtures.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QByteArray kText = QByteArrayLiteral("text/plain");

// The value of a string member in the recorded device reply.
QByteArray RecordedMember(const QString &type, const QByteArray &key)
{
    const QJsonObject o =
        QJsonDocument::fromJson(SimFixtures::Bytes(type, QStringLiteral("device.json"))).object();
    return o.value(QLatin1String(key)).toString().toUtf8();
}

QByteArray SerialMember(const QByteArray &serial)
{
    return "\"serial\":\"" + serial + '"';
}

} // namespace

QString SimDeviceModel::serial() const
{
    return m_serial.isEmpty() ? QString::fromUtf8(RecordedMember(m_type, "serial")) : m_serial;
}

QString SimDeviceModel::productName() const
{
    return QString::fromUtf8(RecordedMember(m_type, "product_name"));
}

SimReply SimNotFound()
{
    return {404, kJson, SimErrorJson(404, "Not found")};
}

SimDeviceModel::SimDeviceModel(const QString &productType)
    : m_type(productType)
    , m_hasState(SimFixtures::Has(productType, QStringLiteral("state_all.json")))
{
    if (m_hasState)
        m_state = SocketStateFromJson(SimFixtures::Bytes(m_type, QStringLiteral("state_all.json")));
}

bool SimDeviceModel::hasTelegram() const
{
    return SimFixtures::Has(m_type, QStringLiteral("telegram.txt"));
}

bool SimDeviceModel::setDataFile(const QString &file)
{
    if (!SimFixtures::DataFiles(m_type).contains(file))
        return false;
    if (file != m_dataFile)
        m_liveValues.reset();
    m_dataFile = file;
    return true;
}

void SimDeviceModel::setLive(bool live, quint32 seed)
{
    if (live && !m_live)
        m_liveValues = SimLiveValues(seed);
    m_live = live;
}

SimReply SimDeviceModel::recorded(const QString &file, const QByteArray &contentType) const
{
    if (!SimFixtures::Has(m_type, file))
        return SimNotFound();
    return {200, contentType, SimFixtures::Bytes(m_type, file)};
}

SimReply SimDeviceModel::handle(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                                const QDateTime &now)
{
    if (method == "GET") {
        if (path == "/api") {
            SimReply reply = recorded(QStringLiteral("device.json"), kJson);
            if (!m_serial.isEmpty())
                reply.body.replace(SerialMember(RecordedMember(m_type, "serial")),
                                   SerialMember(m_serial.toLatin1()));
            return reply;
        }
        if (path == "/api/v1/data") {
            SimReply reply = recorded(m_dataFile, kJson);
            if (m_live && reply.status == 200) {
                using Relay = SimLiveValues::Relay;
                const Relay relay = !m_hasState ? Relay::None : m_state.powerOn ? Relay::On : Relay::Off;
                reply.body = m_liveValues.apply(reply.body, now, relay);
            }
            return reply;
        }
        if (path == "/api/v1/telegram")
            return recorded(QStringLiteral("telegram.txt"), kText);
        if (path == "/api/v1/system")
            return recorded(QStringLiteral("system.json"), kJson);
        if (path == "/api/v1/state" && m_hasState)
            return {200, kJson, SocketStateJson(m_state)};
    } else if (method == "PUT") {
        if (path == "/api/v1/state" && m_hasState) {
            const SimStateReply result = ApplySocketStatePut(&m_state, body);
            return {result.status, kJson, result.body};
        }
        if (path == "/api/v1/identify")
            return recorded(QStringLiteral("identify.json"), kJson);
    }
    return SimNotFound();
}
