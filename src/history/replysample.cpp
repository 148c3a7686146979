#include "history/replysample.h"

#include <QLatin1String>

#include <utility>

namespace History {
namespace {

double Number(const ReplyLookup &lookup, QLatin1String key)
{
    bool ok = false;
    const double v = lookup(QString(key)).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : Missing;
}

double FirstOf(const ReplyLookup &lookup, QLatin1String a, QLatin1String b)
{
    const double v = Number(lookup, a);
    return Has(v) ? v : Number(lookup, b);
}

double SumOfTariffs(double t1, double t2)
{
    if (!Has(t1))
        return Missing;
    return Has(t2) ? t1 + t2 : t1;
}

} // namespace

QString DeviceKey(const QString &serial, const QString &address)
{
    const QString s = serial.trimmed();
    return s.isEmpty() ? address.trimmed() : s.toLower();
}

Sample SampleFromReply(const ReplyLookup &lookup, const QString &device, const QString &type,
                       qint64 utcMs)
{
    Sample s;
    s.device = device;
    s.type = type;
    s.utcMs = utcMs;
    static const std::pair<Quantity, QLatin1String> plain[] = {
        {Power, QLatin1String("active_power_w")},
        {PowerL1, QLatin1String("active_power_l1_w")},
        {PowerL2, QLatin1String("active_power_l2_w")},
        {PowerL3, QLatin1String("active_power_l3_w")},
        {VoltageL2, QLatin1String("active_voltage_l2_v")},
        {VoltageL3, QLatin1String("active_voltage_l3_v")},
        {CurrentL2, QLatin1String("active_current_l2_a")},
        {CurrentL3, QLatin1String("active_current_l3_a")},
        {Frequency, QLatin1String("active_frequency_hz")},
        {ImportT1, QLatin1String("total_power_import_t1_kwh")},
        {ImportT2, QLatin1String("total_power_import_t2_kwh")},
        {ImportTotal, QLatin1String("total_power_import_kwh")},
        {ExportT1, QLatin1String("total_power_export_t1_kwh")},
        {ExportT2, QLatin1String("total_power_export_t2_kwh")},
        {ExportTotal, QLatin1String("total_power_export_kwh")},
        {Gas, QLatin1String("total_gas_m3")},
    };
    for (const auto &[q, key] : plain)
        s.v[q] = Number(lookup, key);
    s.v[VoltageL1] = FirstOf(lookup, QLatin1String("active_voltage_l1_v"),
                             QLatin1String("active_voltage_v"));
    s.v[CurrentL1] = FirstOf(lookup, QLatin1String("active_current_l1_a"),
                             QLatin1String("active_current_a"));
    s.v[PowerFactor] = FirstOf(lookup, QLatin1String("active_power_factor"),
                               QLatin1String("active_power_factor_l1"));
    if (!Has(s.v[ImportTotal]))
        s.v[ImportTotal] = SumOfTariffs(s.v[ImportT1], s.v[ImportT2]);
    if (!Has(s.v[ExportTotal]))
        s.v[ExportTotal] = SumOfTariffs(s.v[ExportT1], s.v[ExportT2]);
    if (Has(s.v[Gas])) {
        const double stamp = Number(lookup, QLatin1String("gas_timestamp"));
        s.gasStamp = Has(stamp) && stamp > 0 ? qint64(stamp) : 0;
    }
    const double tariff = Number(lookup, QLatin1String("active_tariff"));
    s.tariff = Has(tariff) && tariff >= 1 && tariff <= 4 ? int(tariff) : 0;
    return s;
}

} // namespace History
