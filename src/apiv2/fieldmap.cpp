/*
 * Rewrites a measurement reply of the second API, with the Wi-Fi values of the system reply, as
 * the flat JSON text of the first API's data reply. DataReply walks the name table in order, takes
 * each value, turns it into JSON text with ValueText and adds it with Append, which drops empty
 * ones; an absent or unusable value thus leaves no member behind. The gas reading is picked out of
 * the external meters and put in halfway. The text is built by hand because QJsonObject would sort
 * its keys and lose the table's order. The only changing shared state is the small store in
 * CompactTimestamp, behind a mutex.
 */
#include "apiv2/fieldmap.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMutex>

#include <algorithm>
#include <array>
#include <cmath>

namespace ApiV2 {
namespace {

using L = QLatin1String;

// Ordered as the first API's data reply: a name that begins another comes
// first, which the reply's lookups by prefix rely on.
constexpr std::array kNames{
    FieldName{L("protocol_version"), L("smr_version")},
    FieldName{L("meter_model"), L("meter_model")},
    FieldName{L("unique_id"), L("unique_id")},
    FieldName{L("tariff"), L("active_tariff")},
    FieldName{L("energy_import_kwh"), L("total_power_import_kwh")},
    FieldName{L("energy_import_t1_kwh"), L("total_power_import_t1_kwh")},
    FieldName{L("energy_import_t2_kwh"), L("total_power_import_t2_kwh")},
    FieldName{L("energy_import_t3_kwh"), L("total_power_import_t3_kwh")},
    FieldName{L("energy_import_t4_kwh"), L("total_power_import_t4_kwh")},
    FieldName{L("energy_export_kwh"), L("total_power_export_kwh")},
    FieldName{L("energy_export_t1_kwh"), L("total_power_export_t1_kwh")},
    FieldName{L("energy_export_t2_kwh"), L("total_power_export_t2_kwh")},
    FieldName{L("energy_export_t3_kwh"), L("total_power_export_t3_kwh")},
    FieldName{L("energy_export_t4_kwh"), L("total_power_export_t4_kwh")},
    FieldName{L("power_w"), L("active_power_w")},
    FieldName{L("power_l1_w"), L("active_power_l1_w")},
    FieldName{L("power_l2_w"), L("active_power_l2_w")},
    FieldName{L("power_l3_w"), L("active_power_l3_w")},
    FieldName{L("voltage_v"), L("active_voltage_v")},
    FieldName{L("voltage_l1_v"), L("active_voltage_l1_v")},
    FieldName{L("voltage_l2_v"), L("active_voltage_l2_v")},
    FieldName{L("voltage_l3_v"), L("active_voltage_l3_v")},
    FieldName{L("current_a"), L("active_current_a")},
    FieldName{L("current_l1_a"), L("active_current_l1_a")},
    FieldName{L("current_l2_a"), L("active_current_l2_a")},
    FieldName{L("current_l3_a"), L("active_current_l3_a")},
    FieldName{L("apparent_current_a"), L("active_apparent_current_a")},
    FieldName{L("apparent_current_l1_a"), L("active_apparent_current_l1_a")},
    FieldName{L("apparent_current_l2_a"), L("active_apparent_current_l2_a")},
    FieldName{L("apparent_current_l3_a"), L("active_apparent_current_l3_a")},
    FieldName{L("reactive_current_a"), L("active_reactive_current_a")},
    FieldName{L("reactive_current_l1_a"), L("active_reactive_current_l1_a")},
    FieldName{L("reactive_current_l2_a"), L("active_reactive_current_l2_a")},
    FieldName{L("reactive_current_l3_a"), L("active_reactive_current_l3_a")},
    FieldName{L("apparent_power_va"), L("active_apparent_power_va")},
    FieldName{L("apparent_power_l1_va"), L("active_apparent_power_l1_va")},
    FieldName{L("apparent_power_l2_va"), L("active_apparent_power_l2_va")},
    FieldName{L("apparent_power_l3_va"), L("active_apparent_power_l3_va")},
    FieldName{L("reactive_power_var"), L("active_reactive_power_var")},
    FieldName{L("reactive_power_l1_var"), L("active_reactive_power_l1_var")},
    FieldName{L("reactive_power_l2_var"), L("active_reactive_power_l2_var")},
    FieldName{L("reactive_power_l3_var"), L("active_reactive_power_l3_var")},
    FieldName{L("power_factor"), L("active_power_factor")},
    FieldName{L("power_factor_l1"), L("active_power_factor_l1")},
    FieldName{L("power_factor_l2"), L("active_power_factor_l2")},
    FieldName{L("power_factor_l3"), L("active_power_factor_l3")},
    FieldName{L("frequency_hz"), L("active_frequency_hz")},
    FieldName{L("voltage_sag_l1_count"), L("voltage_sag_l1_count")},
    FieldName{L("voltage_sag_l2_count"), L("voltage_sag_l2_count")},
    FieldName{L("voltage_sag_l3_count"), L("voltage_sag_l3_count")},
    FieldName{L("voltage_swell_l1_count"), L("voltage_swell_l1_count")},
    FieldName{L("voltage_swell_l2_count"), L("voltage_swell_l2_count")},
    FieldName{L("voltage_swell_l3_count"), L("voltage_swell_l3_count")},
    FieldName{L("any_power_fail_count"), L("any_power_fail_count")},
    FieldName{L("long_power_fail_count"), L("long_power_fail_count")},
    FieldName{L("average_power_15m_w"), L("active_power_average_w")},
    // The first API spells these without the h.
    FieldName{L("monthly_power_peak_w"), L("montly_power_peak_w")},
    FieldName{L("monthly_power_peak_timestamp"), L("montly_power_peak_timestamp")},
    FieldName{L("state_of_charge_pct"), L("state_of_charge_pct")},
    FieldName{L("cycles"), L("cycles")},
};

constexpr std::array<std::pair<L, ExternalType>, 5> kExternalTypes{{
    {L("gas_meter"), ExternalType::Gas},
    {L("heat_meter"), ExternalType::Heat},
    {L("warm_water_meter"), ExternalType::WarmWater},
    {L("water_meter"), ExternalType::Water},
    {L("inlet_heat_meter"), ExternalType::InletHeat},
}};

constexpr double kRssiNone = -100.0; // dBm shown as 0 %
constexpr double kRssiFull = -50.0;  // dBm shown as 100 %

// The time stamps that the first API sends as numbers.
bool IsTimestamp(QLatin1String firstApiName)
{
    return firstApiName.endsWith(L("_timestamp"));
}

QByteArray NumberText(double v)
{
    // Format 'f' keeps large and small values free of an exponent, and the shortest precision
    // writes just the digits needed to read the same double back: 0.1 stays "0.1".
    return QByteArray::number(v, 'f', QLocale::FloatingPointShortest);
}

QByteArray StringText(const QString &s)
{
    // A QJsonDocument holds only an array or an object at its top, so the text is wrapped in an
    // array to have Qt do the quoting and escaping. The quotes stay on, so even an empty string
    // gives two characters and is not dropped by Append.
    QByteArray text = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2); // without the brackets
}

// A member's value as JSON text; empty when it has none worth passing on.
QByteArray ValueText(const QJsonValue &v, bool timestamp)
{
    if (v.isDouble())
        return std::isfinite(v.toDouble()) ? NumberText(v.toDouble()) : QByteArray();
    if (v.isBool())
        return v.toBool() ? "true" : "false";
    // Null, undefined, arrays and objects have no counterpart in the flat reply and count as no
    // value.
    if (!v.isString())
        return {};
    // The digits go out without quotes, as a number; text that is no valid time is left out rather
    // than passed on as a string.
    if (timestamp) {
        const QString compact = CompactTimestamp(v.toString());
        return compact.isEmpty() ? QByteArray() : compact.toLatin1();
    }
    return StringText(v.toString());
}

void Append(QByteArray *out, QLatin1String key, const QByteArray &value)
{
    // Empty means no value here; callers rely on this instead of testing each value first.
    if (value.isEmpty())
        return;
    // Expects out to start with just the opening brace: at size 1 this is the first member and
    // takes no comma. The key is not escaped, so it must be plain text, and the value must already
    // be JSON.
    out->append(out->size() > 1 ? ",\"" : "\"");
    out->append(key.data(), key.size());
    out->append("\":");
    out->append(value);
}

// The first external entry of type gas_meter with an identifier and a value.
QJsonObject GasMeter(const QJsonValue &external)
{
    for (const QJsonValue &entry : external.toArray()) {
        const QJsonObject o = entry.toObject();
        // The initial value never decides anything: the comparison with Gas runs only after
        // ExternalTypeOf has recognised the name and set type. An identifier of only zeros passes
        // here, so such a meter still gives its reading.
        ExternalType type{};
        if (o.value(L("unique_id")).toString().isEmpty() || !ExternalTypeOf(o.value(L("type")).toString(), &type)
            || type != ExternalType::Gas || !o.value(L("value")).isDouble())
            continue;
        return o;
    }
    return {};
}

// A meter with one register (kWh meter, battery) reports only its total:
// the first API gave that as tariff 1 too, which the pages read.
QJsonValue SingleRegister(const QJsonObject &measurement, QLatin1String secondApiName)
{
    struct Register
    {
        QLatin1String tariff1;
        std::array<QLatin1String, 3> others;
        QLatin1String total;
    };
    static constexpr std::array<Register, 2> kRegisters{{
        {L("energy_import_t1_kwh"), {L("energy_import_t2_kwh"), L("energy_import_t3_kwh"), L("energy_import_t4_kwh")},
         L("energy_import_kwh")},
        {L("energy_export_t1_kwh"), {L("energy_export_t2_kwh"), L("energy_export_t3_kwh"), L("energy_export_t4_kwh")},
         L("energy_export_kwh")},
    }};
    // Only the two tariff 1 names get past this test. With energy_import_kwh 100.5 and no import
    // tariff 2 to 4, tariff 1 becomes 100.5 as well. If one of those is present the total covers
    // more than one register, so tariff 1 stays absent. Import and export are judged apart.
    for (const Register &r : kRegisters) {
        if (secondApiName != r.tariff1)
            continue;
        for (QLatin1String other : r.others) {
            if (measurement.contains(other))
                return {};
        }
        return measurement.value(r.total);
    }
    return {};
}

QJsonObject ObjectOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

std::span<const FieldName> FieldNames()
{
    // The table is static, so the span stays valid for the whole run.
    return kNames;
}

QLatin1String FirstApiName(QLatin1String secondApiName)
{
    const auto it = std::find_if(kNames.begin(), kNames.end(),
                                 [&](const FieldName &f) { return f.secondApi == secondApiName; });
    // An unknown name gives an empty result, not the name itself.
    return it == kNames.end() ? QLatin1String() : it->firstApi;
}

bool ExternalTypeOf(const QString &text, ExternalType *type)
{
    for (const auto &[name, value] : kExternalTypes) {
        if (text == name) {
            *type = value;
            return true;
        }
    }
    // The caller's variable is left untouched when the name is unknown.
    return false;
}

int WifiStrengthPercent(double rssiDb)
{
    // Linear between the two limits and clamped outside them: -75 dBm gives 25 / 50, so 50 %; -40
    // gives 1.2, clamped to 100 %; -120 gives 0 %.
    const double share = (rssiDb - kRssiNone) / (kRssiFull - kRssiNone);
    return int(std::lround(std::clamp(share, 0.0, 1.0) * 100.0));
}

QString CompactTimestamp(const QString &iso)
{
    // Each reading brings the same few moments (the month's peak, the gas
    // reading) again: parsing dates is what costs, so the last ones are kept.
    // One store for all threads: replies are translated on each request's
    // own thread, which ends with it (and MinGW's runtime frees a thread's
    // own variables before destroying them, so those must not hold strings).
    static QMutex lock;
    static std::array<std::pair<QString, QString>, 2> recent;
    {
        const QMutexLocker locked(&lock);
        for (const auto &[given, compact] : recent) {
            // A slot not used yet holds null strings, which compare equal to an empty text; the
            // isNull test keeps it from passing for a stored answer.
            if (given == iso && !given.isNull())
                return compact;
        }
    }
    // Parsed outside the lock so that threads do not wait for each other. The time is written as
    // it stands in the text, without conversion to another zone: "2024-06-01T13:45:00" gives
    // "240601134500". Invalid text gives an empty result, which is stored too, so it is not parsed
    // again each time.
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    const QString compact = t.isValid() ? t.toString(QStringLiteral("yyMMddHHmmss")) : QString();
    const QMutexLocker locked(&lock);
    // The newest goes in front and the oldest drops out. Two threads that parsed the same text at
    // once may fill both slots with it, which costs a later parse but never gives a wrong answer.
    recent[1] = std::move(recent[0]);
    recent[0] = {iso, compact};
    return compact;
}

bool IsPlaceholderId(const QString &uniqueId)
{
    // The test for empty is needed because all_of is true for an empty range.
    return !uniqueId.isEmpty() && std::all_of(uniqueId.cbegin(), uniqueId.cend(), [](QChar c) { return c == u'0'; });
}

QByteArray DataReply(const QJsonObject &measurement, const QJsonObject &system)
{
    QByteArray out("{");
    // An empty system object simply leaves both Wi-Fi members out, so a measurement can be
    // translated before any system reply is there.
    if (system.value(L("wifi_ssid")).isString())
        Append(&out, L("wifi_ssid"), StringText(system.value(L("wifi_ssid")).toString()));
    if (system.value(L("wifi_rssi_db")).isDouble())
        Append(&out, L("wifi_strength"), QByteArray::number(WifiStrengthPercent(system.value(L("wifi_rssi_db")).toDouble())));
    for (const FieldName &f : kNames) {
        QJsonValue v = measurement.value(f.secondApi);
        // Only a missing member is filled in; one that is present but null is left to ValueText,
        // which drops it.
        if (v.isUndefined())
            v = SingleRegister(measurement, f.secondApi);
        // An identifier of only zeros identifies no meter, so it is not passed on as one.
        if (f.secondApi == L("unique_id") && IsPlaceholderId(v.toString()))
            continue;
        Append(&out, f.firstApi, ValueText(v, IsTimestamp(f.firstApi)));
        // This hangs on the table row, not on the meter reporting the counter, so a meter without
        // it still gets its gas reading. Removing or renaming that row would drop the gas members
        // from the reply.
        if (f.secondApi == L("long_power_fail_count")) {
            // The gas reading follows the meter's own counters, as in a data reply.
            const QJsonObject gas = GasMeter(measurement.value(L("external")));
            if (!gas.isEmpty()) {
                Append(&out, L("total_gas_m3"), NumberText(gas.value(L("value")).toDouble()));
                Append(&out, L("gas_timestamp"), ValueText(gas.value(L("timestamp")), true));
                const QString id = gas.value(L("unique_id")).toString();
                // The volume and its time are kept even when the identifier is a placeholder.
                if (!IsPlaceholderId(id))
                    Append(&out, L("gas_unique_id"), StringText(id));
            }
        }
    }
    out.append('}');
    return out;
}

QByteArray DataReply(const QByteArray &measurement, const QByteArray &system)
{
    // Text that is not a JSON object counts as an empty object, so an unreadable measurement with
    // an unreadable system reply gives "{}".
    return DataReply(ObjectOf(measurement), ObjectOf(system));
}

} // namespace ApiV2
