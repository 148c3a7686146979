/*
 * Keeps a simulated battery group as plain data: a recorded reply fills it, a PUT body changes it,
 * and it is written back out as JSON text. A PUT is worked out on a copy, and the target power is
 * then derived from the mode, so mode, target and charge_to_full agree in the reply. The actual
 * power stays as it was after a PUT; nothing here moves it towards the target.
 */
#include "batteries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

const QLatin1String kMode("mode");
const QLatin1String kPermissions("permissions");
const QStringList kKnownPermissions{QStringLiteral("charge_allowed"), QStringLiteral("discharge_allowed")};

QByteArray Number(double v)
{
    // Shortest digits that read back as the same double, without an exponent: 800 gives 800 and
    // 0.1 gives 0.1.
    return QByteArray::number(v, 'f', QLocale::FloatingPointShortest);
}

SimBatteriesReply Refuse(const QByteArray &code)
{
    return {400, SimErrorV2(code)};
}

} // namespace

QList<QByteArray> SimBatteryModes()
{
    return {"zero", "to_full", "standby", "predictive"};
}

QByteArray SimErrorV2(const QByteArray &code)
{
    return "{\"error\":\"" + code + "\"}";
}

SimBatteries BatteriesFromJson(const QByteArray &json)
{
    // Text that does not parse gives an empty object, so the group falls back to mode zero and
    // zero powers, with the has flags false.
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    SimBatteries b;
    b.mode = o.value(kMode).toString(QStringLiteral("zero")).toUtf8();
    b.hasPermissions = o.contains(kPermissions);
    for (const QJsonValue &p : o.value(kPermissions).toArray())
        b.permissions << p.toString();
    b.hasChargeToFull = o.contains(QLatin1String("charge_to_full"));
    b.chargeToFull = o.value(QLatin1String("charge_to_full")).toBool();
    b.hasCount = o.contains(QLatin1String("battery_count"));
    b.batteryCount = o.value(QLatin1String("battery_count")).toInt();
    b.powerW = o.value(QLatin1String("power_w")).toDouble();
    // The recorded target is kept apart because a mode change overwrites the current one. With 350
    // recorded and a maximum consumption of 1600, to_full gives 1600, standby gives 0, and zero
    // brings back 350.
    b.targetPowerW = b.recordedTargetW = o.value(QLatin1String("target_power_w")).toDouble();
    b.maxConsumptionW = o.value(QLatin1String("max_consumption_w")).toDouble();
    b.maxProductionW = o.value(QLatin1String("max_production_w")).toDouble();
    return b;
}

QByteArray BatteriesJson(const SimBatteries &b)
{
    // Joined by hand because QJsonObject sorts its keys and would lose the order of the members.
    QByteArray out = "{\"mode\":\"" + b.mode + '"';
    if (b.hasPermissions) {
        QByteArrayList quoted;
        for (const QString &p : b.permissions)
            quoted << '"' + p.toUtf8() + '"';
        out += ",\"permissions\":[" + quoted.join(',') + ']';
    }
    if (b.hasChargeToFull)
        out += QByteArray(",\"charge_to_full\":") + (b.chargeToFull ? "true" : "false");
    if (b.hasCount)
        out += ",\"battery_count\":" + QByteArray::number(b.batteryCount);
    out += ",\"power_w\":" + Number(b.powerW) + ",\"target_power_w\":" + Number(b.targetPowerW)
           + ",\"max_consumption_w\":" + Number(b.maxConsumptionW) + ",\"max_production_w\":"
           + Number(b.maxProductionW) + '}';
    return out;
}

double BatteryTarget(const SimBatteries &b)
{
    if (b.mode == "standby")
        return 0;
    if (b.mode == "to_full")
        return b.maxConsumptionW;
    return b.recordedTargetW;
}

SimBatteriesReply ApplyBatteriesPut(SimBatteries *batteries, const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Refuse("json:invalid");
    const QJsonObject o = doc.object();
    if (o.isEmpty())
        return Refuse("json:parameter-missing");
    // Each refusal below returns before this copy is stored, so a body with one good and one bad
    // member changes nothing.
    SimBatteries next = *batteries;
    // QJsonObject iterates in key order, not in the order sent: {"mode":5,"foo":1} is refused for
    // foo.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QByteArray name = it.key().toUtf8();
        if (it.key() == kMode) {
            if (!it.value().isString())
                return Refuse("json:parameter-invalid-type:mode");
            const QByteArray mode = it.value().toString().toUtf8();
            if (!SimBatteryModes().contains(mode))
                return Refuse("json:parameter-invalid-value:mode");
            next.mode = mode;
        } else if (it.key() == kPermissions) {
            if (!it.value().isArray())
                return Refuse("json:parameter-invalid-type:permissions");
            QStringList permissions;
            for (const QJsonValue &p : it.value().toArray()) {
                if (!p.isString() || !kKnownPermissions.contains(p.toString()))
                    return Refuse("json:parameter-invalid-value:permissions");
                // The new list replaces the old one; a repeated name is kept once and an empty
                // array clears the list.
                if (!permissions.contains(p.toString()))
                    permissions << p.toString();
            }
            next.permissions = permissions;
        } else {
            return Refuse("json:parameter-unknown:" + name);
        }
    }
    // Checked after the loop, against the mode the request leads to. In to_full, a body with mode
    // zero and permissions is accepted; in zero, a body with mode to_full and permissions is
    // refused.
    if (o.contains(kPermissions) && next.mode == "to_full")
        return Refuse("request:permissions-read-only");
    next.targetPowerW = BatteryTarget(next);
    next.chargeToFull = next.mode == "to_full";
    *batteries = next;
    return {200, BatteriesJson(*batteries)};
}
