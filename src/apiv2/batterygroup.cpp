/*
 * Turns a device's JSON about its batteries into a BatteryGroup, words that group in Dutch, and
 * builds the JSON that sets a mode. One table ties each known mode to its name on the wire and its
 * Dutch text, and the lookups in both directions walk it. ParseBatteryGroup comes first; the text
 * functions read only the group it filled, and use the has flags and a count of -1 to tell a
 * missing value from a zero.
 */
#include "apiv2/batterygroup.h"

#include "replies/numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace ApiV2 {
namespace {

struct ModeName
{
    BatteryMode mode;
    QLatin1String name;
    const char *text;
};

// Unknown has no row, so the lookups below end in their fallback for it, as they would for a mode
// added to the enum without a row here.
constexpr std::array<ModeName, 4> kModes{{
    {BatteryMode::Zero, QLatin1String("zero"), "Nul op de meter"},
    {BatteryMode::ToFull, QLatin1String("to_full"), "Volladen"},
    {BatteryMode::Standby, QLatin1String("standby"), "Stand-by"},
    {BatteryMode::Predictive, QLatin1String("predictive"), "Voorspellend"},
}};

QString Watts(double w)
{
    return FormatFixed(w, 0) + QStringLiteral(" W");
}

} // namespace

// Predictive is recognised and worded when a device reports it, but it is not among the choices.
QList<BatteryMode> ChoosableBatteryModes()
{
    return {BatteryMode::Zero, BatteryMode::ToFull, BatteryMode::Standby};
}

QByteArray BatteryModeName(BatteryMode mode)
{
    for (const ModeName &m : kModes) {
        if (m.mode == mode)
            return QByteArray(m.name.data(), m.name.size());
    }
    return {};
}

// The match is exact and case-sensitive: "To_full" gives Unknown.
BatteryMode BatteryModeOf(const QString &name)
{
    for (const ModeName &m : kModes) {
        if (name == m.name)
            return m.mode;
    }
    return BatteryMode::Unknown;
}

QString BatteryModeText(BatteryMode mode)
{
    for (const ModeName &m : kModes) {
        if (m.mode == mode)
            return QString::fromUtf8(m.text);
    }
    return QStringLiteral("Onbekend");
}

BatteryGroup ParseBatteryGroup(const QByteArray &reply)
{
    BatteryGroup g;
    const QJsonObject o = QJsonDocument::fromJson(reply).object();
    const QJsonValue mode = o.value(QLatin1String("mode"));
    // Unparsable JSON ends here too, because it gives an empty object; the group then keeps its
    // defaults, with valid false.
    if (!mode.isString())
        return g;
    g.valid = true;
    g.modeName = mode.toString();
    g.mode = BatteryModeOf(g.modeName);
    const QJsonValue permissions = o.value(QLatin1String("permissions"));
    g.hasPermissions = permissions.isArray();
    for (const QJsonValue &p : permissions.toArray()) {
        g.chargeAllowed = g.chargeAllowed || p.toString() == u"charge_allowed";
        g.dischargeAllowed = g.dischargeAllowed || p.toString() == u"discharge_allowed";
    }
    const QJsonValue count = o.value(QLatin1String("battery_count"));
    // A negative count is dropped, as -1 already means not reported.
    if (count.isDouble() && count.toDouble() >= 0)
        g.count = count.toInt();
    const QJsonValue power = o.value(QLatin1String("power_w"));
    g.hasPower = power.isDouble();
    g.powerW = power.toDouble();
    const QJsonValue target = o.value(QLatin1String("target_power_w"));
    g.hasTarget = target.isDouble();
    g.targetPowerW = target.toDouble();
    return g;
}

QByteArray BatteryModeBody(BatteryMode mode)
{
    // Needs a mode with a row in kModes; Unknown has no name and would give {"mode":""}.
    return "{\"mode\":\"" + BatteryModeName(mode) + "\"}";
}

QString BatteryPermissionsText(const BatteryGroup &group)
{
    if (!group.hasPermissions)
        return {};
    if (group.chargeAllowed && group.dischargeAllowed)
        return QStringLiteral("Laden en ontladen toegestaan");
    if (group.chargeAllowed)
        return QStringLiteral("Alleen laden toegestaan");
    if (group.dischargeAllowed)
        return QStringLiteral("Alleen ontladen toegestaan");
    return QStringLiteral("Laden en ontladen niet toegestaan");
}

QList<QString> BatteryGroupLines(const BatteryGroup &group)
{
    if (!group.valid)
        return {QStringLiteral("-"), QString(), QString()};
    // A mode this program does not know is shown by the name the device sent.
    const QString mode = group.mode == BatteryMode::Unknown ? group.modeName : BatteryModeText(group.mode);
    QString power;
    if (group.count == 1)
        power = QStringLiteral("1 batterij");
    else if (group.count >= 0)
        power = QStringLiteral("%1 batterijen").arg(group.count);
    if (group.hasPower)
        power += (power.isEmpty() ? QString() : QStringLiteral(": ")) + Watts(group.powerW);
    // Both isEmpty tests see the text as it was before this addition. Two batteries at 800 W with
    // target 600 W give "2 batterijen: 800 W (doel 600 W)"; a target alone gives "doel 600 W",
    // without brackets.
    if (group.hasTarget)
        power += (power.isEmpty() ? QStringLiteral("doel ") : QStringLiteral(" (doel ")) + Watts(group.targetPowerW)
                 + (power.isEmpty() ? QString() : QStringLiteral(")"));
    return {mode, power, BatteryPermissionsText(group)};
}

} // namespace ApiV2
