// The second API's routes of a simulated device: /api, /api/measurement,
// /api/system, /api/telegram, /api/batteries and /api/system/identify.
// Transport and authorisation are the connection's business, not this one's.
#include "devicemodel.h"

#include "jsonmembers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QByteArray kText = QByteArrayLiteral("text/plain");

constexpr double kBatteryKwh = 2.7;  // capacity of one Plug-In Battery
constexpr double kFollowShare = 0.3; // how far a group's power moves towards its target per reading

// The routes and the methods each takes.
struct Route
{
    QByteArray path;
    QList<QByteArray> methods;
};

const QList<Route> &Routes()
{
    // Built on the first call and kept until the program ends, so the iterator that handleV2 takes
    // into the list stays valid.
    static const QList<Route> routes{
        {"/api", {"GET"}},
        {"/api/measurement", {"GET"}},
        {"/api/system", {"GET"}},
        {"/api/telegram", {"GET"}},
        {"/api/batteries", {"GET", "PUT"}},
        {"/api/system/identify", {"PUT"}},
    };
    return routes;
}

SimReply Error(int status, const QByteArray &code)
{
    return {status, kJson, SimErrorV2(code)};
}

QByteArray Shortest(double v)
{
    return QByteArray::number(v, 'f', QLocale::FloatingPointShortest);
}

// The external meters' list with the gas meters moved on by the gas used
// and stamped now.
QByteArray MovedExternal(const QByteArray &external, double gasM3, const QDateTime &now)
{
    // The member's raw text is wrapped in an object to parse it. Anything but an array comes out
    // as an empty list, and the text then goes back unchanged.
    QJsonArray list = QJsonDocument::fromJson("{\"e\":" + external + '}').object().value(QLatin1String("e")).toArray();
    if (list.isEmpty())
        return external;
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject entry = list.at(i).toObject();
        if (entry.value(QLatin1String("type")) == QLatin1String("gas_meter") && entry.value(QLatin1String("value")).isDouble()) {
            // Rounded to three decimals, which is whole litres: 1000.123 plus 0.0504 gives
            // 1000.173.
            const double value = entry.value(QLatin1String("value")).toDouble() + gasM3;
            entry.insert(QLatin1String("value"), std::round(value * 1000.0) / 1000.0);
            entry.insert(QLatin1String("timestamp"), now.toString(Qt::ISODate));
            // The entry is a copy, so it has to be stored back for the change to count.
            list[i] = entry;
        }
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

SimReply SimNotFoundV2()
{
    return Error(404, "request:not-found");
}

QByteArray SimDeviceModel::liveMeasurement(const QByteArray &recorded, const QDateTime &now)
{
    // Works from the recorded bytes at each call rather than from the previous reply, so the
    // totals added below are not added twice.
    QByteArray body = m_liveValues.apply(recorded, now);
    QList<JsonMember> members;
    if (!SplitJsonMembers(body, &members))
        return body;
    const QByteArray external = JsonMemberValue(members, "external");
    if (!external.isEmpty())
        SetJsonMemberValue(&members, "external", MovedExternal(external, m_liveValues.gasM3(), now));
    // The member list holds raw JSON text, hence the quotes added here. A recording without a
    // timestamp does not get one.
    if (!JsonMemberValue(members, "timestamp").isEmpty())
        SetJsonMemberValue(&members, "timestamp", '"' + now.toString(Qt::ISODate).toLatin1() + '"');
    // A battery fills while it charges (positive power) and empties while it
    // discharges.
    const QJsonValue recordedSoc =
        QJsonDocument::fromJson(recorded).object().value(QLatin1String("state_of_charge_pct"));
    if (recordedSoc.isDouble()) {
        // Net energy as a share of one battery's capacity, in percentage points: 0.27 kWh more
        // imported than exported is 0.27 / 2.7 * 100 = 10 points.
        const double moved = (m_liveValues.importedKwh() - m_liveValues.exportedKwh()) / kBatteryKwh * 100.0;
        // Held between 0 and 100 and rounded to three decimals. A recorded 50 with 10 points moved
        // becomes 60; a recorded 95 stops at 100.
        SetJsonMemberValue(&members, "state_of_charge_pct", Shortest(std::round(std::clamp(recordedSoc.toDouble() + moved, 0.0, 100.0) * 1000.0) / 1000.0));
    }
    return JoinJsonMembers(members);
}

void SimDeviceModel::moveBatteries()
{
    // Covers 0.3 of the remaining gap and rounds to whole watts. From 0 towards 800 the readings
    // are 240, 408 and 526, so the steps shrink as the target comes near.
    m_batteries.powerW = std::round(m_batteries.powerW + kFollowShare * (m_batteries.targetPowerW - m_batteries.powerW));
}

SimReply SimDeviceModel::handleV2(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                                  const QDateTime &now)
{
    // The whole path has to match, without its query; the caller is expected to have cut that off.
    const auto route = std::find_if(Routes().cbegin(), Routes().cend(), [&](const Route &r) { return r.path == path; });
    // A route the type has no recording for counts as unknown. This comes before the method check,
    // so a PUT to /api/telegram gives 404 on a type without a telegram and 405 on one with it.
    const bool batteriesMissing = path == "/api/batteries" && !m_hasBatteries;
    const bool telegramMissing = path == "/api/telegram" && !hasTelegram();
    if (route == Routes().cend() || batteriesMissing || telegramMissing)
        return SimNotFoundV2();
    if (!route->methods.contains(method))
        return Error(405, "request:method-not-allowed");

    // From here on the method is one the route accepts, so the routes with a single method need no
    // further test.
    if (path == "/api")
        return deviceReply();
    if (path == "/api/measurement") {
        SimReply reply = recorded(m_dataFile, kJson);
        if (m_live && reply.status == 200)
            reply.body = liveMeasurement(reply.body, now);
        if (reply.status == 200)
            reply.body = withPower(reply.body, "power_w");
        return reply;
    }
    if (path == "/api/system")
        return recorded(QStringLiteral("system.json"), kJson);
    if (path == "/api/telegram")
        return recorded(QStringLiteral("telegram.txt"), kText);
    if (path == "/api/batteries") {
        if (method == "GET") {
            // The power moves once per GET, not with the clock, and the move comes before the
            // reply is written. The first GET after a PUT therefore shows a first step towards the
            // new target.
            if (m_live)
                moveBatteries();
            return {200, kJson, BatteriesJson(m_batteries)};
        }
        // Changes the group in place when the body is accepted; a refusal leaves it alone and its
        // status and error body are passed on.
        const SimBatteriesReply result = ApplyBatteriesPut(&m_batteries, body);
        return {result.status, kJson, result.body};
    }
    // /api/system/identify
    ++m_identifyCount;
    return {204, QByteArray(), QByteArray()};
}
