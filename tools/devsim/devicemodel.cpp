/*
 * Answers requests for one simulated device from its recorded files and a little state of its own.
 * The constructor loads the recorded socket and battery state and, for the second API, picks the
 * measurement to serve. After that handle passes second-API requests on to handleV2 and serves the
 * first API's routes itself. A serial or a fixed power that was set is put into the reply as it is
 * made, and a PUT to the socket state changes what later GETs report.
 */
#include "devicemodel.h"

#include "fixtures.h"
#include "jsonmembers.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QByteArray kText = QByteArrayLiteral("text/plain");

// The value of a string member in the recorded device reply.
QByteArray RecordedMember(const QString &type, SimApi api, const QByteArray &key)
{
    // A missing file, text that does not parse or a member that is no string all end as an empty
    // result.
    const QJsonObject o =
        QJsonDocument::fromJson(SimFixtures::Bytes(type, QStringLiteral("device.json"), api)).object();
    return o.value(QLatin1String(key)).toString().toUtf8();
}

QByteArray SerialMember(const QByteArray &serial)
{
    return "\"serial\":\"" + serial + '"';
}

} // namespace

QString SimDeviceModel::serial() const
{
    // Empty means not set, so setting an empty serial goes back to the recorded one.
    return m_serial.isEmpty() ? QString::fromUtf8(RecordedMember(m_type, m_api, "serial")) : m_serial;
}

QString SimDeviceModel::productName() const
{
    return QString::fromUtf8(RecordedMember(m_type, m_api, "product_name"));
}

SimReply SimNotFound()
{
    return {404, kJson, SimErrorJson(404, "Not found")};
}

SimDeviceModel::SimDeviceModel(const QString &productType, SimApi api)
    : m_type(productType)
    , m_api(api)
    , m_hasState(SimFixtures::Has(productType, QStringLiteral("state_all.json"), api))
    , m_liveValues(1, api == SimApi::V1 ? FirstApiLiveNames() : SecondApiLiveNames())
    , m_hasBatteries(SimFixtures::Has(productType, QStringLiteral("batteries.json"), api))
{
    if (m_hasState)
        m_state = SocketStateFromJson(SimFixtures::Bytes(m_type, QStringLiteral("state_all.json"), api));
    if (m_hasBatteries)
        m_batteries = BatteriesFromJson(SimFixtures::Bytes(m_type, QStringLiteral("batteries.json"), api));
    if (api == SimApi::V2) {
        // The recorded measurement with the most members, unless there is a
        // plain one.
        const auto members = [this](const QString &file) {
            return QJsonDocument::fromJson(SimFixtures::Bytes(m_type, file, SimApi::V2)).object().size();
        };
        const QStringList files = SimFixtures::DataFiles(m_type, api);
        // Empty when the type has no measurement at all; requests for it then get the 404 reply.
        m_dataFile = files.value(0);
        for (const QString &file : files) {
            if (file == u"measurement.json") {
                m_dataFile = file;
                break;
            }
            // Strictly greater, so the earlier file wins a tie: with 12, 30 and 30 members the
            // second one stays chosen.
            if (members(file) > members(m_dataFile))
                m_dataFile = file;
        }
    }
}

bool SimDeviceModel::hasTelegram() const
{
    return SimFixtures::Has(m_type, QStringLiteral("telegram.txt"), m_api);
}

bool SimDeviceModel::setDataFile(const QString &file)
{
    if (!SimFixtures::DataFiles(m_type, m_api).contains(file))
        return false;
    // Choosing the current file again leaves the live values running; they are reset when the
    // recording under them changes.
    if (file != m_dataFile)
        m_liveValues.reset();
    m_dataFile = file;
    return true;
}

void SimDeviceModel::setLive(bool live, quint32 seed)
{
    // New values start when live goes from off to on. While it is on already, a further call keeps
    // the running values and its seed has no effect.
    if (live && !m_live)
        m_liveValues = SimLiveValues(seed, m_api == SimApi::V1 ? FirstApiLiveNames() : SecondApiLiveNames());
    m_live = live;
}

SimReply SimDeviceModel::recorded(const QString &file, const QByteArray &contentType) const
{
    if (!SimFixtures::Has(m_type, file, m_api))
        return m_api == SimApi::V1 ? SimNotFound() : SimNotFoundV2();
    return {200, contentType, SimFixtures::Bytes(m_type, file, m_api)};
}

SimReply SimDeviceModel::deviceReply() const
{
    SimReply reply = recorded(QStringLiteral("device.json"), kJson);
    // Matches the exact text without a space after the colon, so the rest of the recorded reply
    // keeps its bytes.
    if (!m_serial.isEmpty())
        reply.body.replace(SerialMember(RecordedMember(m_type, m_api, "serial")), SerialMember(m_serial.toLatin1()));
    return reply;
}

SimReply SimDeviceModel::handle(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                                const QDateTime &now)
{
    if (m_api == SimApi::V2)
        return handleV2(method, path, body, now);
    if (method == "GET") {
        if (path == "/api")
            return deviceReply();
        if (path == "/api/v1/data") {
            SimReply reply = recorded(m_dataFile, kJson);
            if (m_live && reply.status == 200) {
                using Relay = SimLiveValues::Relay;
                // A type without a recorded socket state has no relay to pass on; otherwise the
                // state as last changed decides.
                const Relay relay = !m_hasState ? Relay::None : m_state.powerOn ? Relay::On : Relay::Off;
                reply.body = m_liveValues.apply(reply.body, now, relay);
            } else if (m_power && reply.status == 200) {
                // The condition tests whether a power was set, not its value, so 0 W is applied
                // too. Live values come first: while they are on, the fixed power is not used
                // here. If the body cannot be split or the member cannot be set, the recorded
                // bytes go out.
                QList<JsonMember> members;
                if (SplitJsonMembers(reply.body, &members)
                    && SetJsonMemberValue(&members, "active_power_w", QByteArray::number(*m_power)))
                    reply.body = JoinJsonMembers(members);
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
    // A known path with the wrong method ends here too, as do state requests to a type without a
    // recorded state. The first API has no 405 reply, unlike handleV2.
    return SimNotFound();
}
