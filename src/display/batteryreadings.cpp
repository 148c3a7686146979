/*
 * Picks named numbers out of "key;value" lines and words them for the battery page.
 * BatteryReadingTexts fetches each value through Reading, directly or by way of Text, and shows a
 * dash where that fails.
 */
#include "display/batteryreadings.h"

#include "replies/flatten.h"
#include "replies/numbers.h"

#include <QLatin1String>

#include <algorithm>
#include <cmath>

namespace {

const QString kNone = QStringLiteral("-");

// The reply's number for key, when it has one.
bool Reading(const QStringList &lines, QLatin1String key, double *value)
{
    for (const QString &line : lines) {
        // The semicolon must follow the key at once, so a longer key with the same start does not
        // match. The first matching line decides: if its number is unreadable or not finite, the
        // reading counts as missing.
        if (line.size() > key.size() && line.startsWith(key) && line.at(key.size()) == u';')
            return ReadCNumber(QStringView(line).sliced(key.size() + 1), value) && std::isfinite(*value);
    }
    return false;
}

QString Text(const QStringList &lines, QLatin1String key, int decimals, const QString &unit)
{
    double v = 0;
    if (!Reading(lines, key, &v))
        return kNone;
    return FormatFixed(v, decimals) + unit;
}

} // namespace

BatteryFlow BatteryFlowOf(double watts)
{
    // The limits themselves count as flow: 1.0 is charging, -1.0 discharging and 0.9 resting.
    if (watts >= BatteryRestWatts)
        return BatteryFlow::Charging;
    if (watts <= -BatteryRestWatts)
        return BatteryFlow::Discharging;
    return BatteryFlow::Resting;
}

QString BatteryFlowText(BatteryFlow flow)
{
    switch (flow) {
    case BatteryFlow::Charging:
        return QStringLiteral("Laden");
    case BatteryFlow::Discharging:
        return QStringLiteral("Ontladen");
    case BatteryFlow::Resting:
        break;
    }
    return QStringLiteral("In rust");
}

BatteryTexts BatteryReadingTexts(const QStringList &lines)
{
    BatteryTexts t;
    double watts = 0;
    if (Reading(lines, QLatin1String("active_power_w"), &watts)) {
        const BatteryFlow flow = BatteryFlowOf(watts);
        t.flow = BatteryFlowText(flow);
        // The word already tells the direction, so the sign is dropped: -1234 gives "Ontladen:
        // 1234 W". At rest no watts are shown.
        if (flow != BatteryFlow::Resting)
            t.flow += QStringLiteral(": ") + FormatFixed(std::fabs(watts), 0) + QStringLiteral(" W");
    } else {
        t.flow = kNone;
    }
    double soc = 0;
    if (Reading(lines, QLatin1String("state_of_charge_pct"), &soc)) {
        // Clamped before both uses, so text and bar agree: 100.4 shows as 100 in each. Without a
        // reading chargePercent keeps its -1.
        soc = std::clamp(soc, 0.0, 100.0);
        t.charge = FormatFixed(soc, 1) + QStringLiteral(" %");
        t.chargePercent = int(std::lround(soc));
    } else {
        t.charge = kNone;
    }
    t.cycles = Text(lines, QLatin1String("cycles"), 0, QString());
    t.charged = Text(lines, QLatin1String("total_power_import_kwh"), 3, QStringLiteral(" kWh"));
    t.discharged = Text(lines, QLatin1String("total_power_export_kwh"), 3, QStringLiteral(" kWh"));
    t.voltage = Text(lines, QLatin1String("active_voltage_v"), 1, QStringLiteral(" V"));
    t.current = Text(lines, QLatin1String("active_current_a"), 2, QStringLiteral(" A"));
    t.frequency = Text(lines, QLatin1String("active_frequency_hz"), 2, QStringLiteral(" Hz"));
    return t;
}
