// The data-reply members that reading labels show, by key number, with a
// Dutch description of each. The descriptions of the phase powers (9 to 11)
// double as captions of the display options.
#pragma once

#include <QLatin1String>

#include <array>

struct FieldKey
{
    QLatin1String key;
    QLatin1String description;
};

inline constexpr std::array<FieldKey, 14> FieldKeys{{
    {QLatin1String("smr_version"), QLatin1String("Smart meter versie")},
    {QLatin1String("meter_model"), QLatin1String("Smart meter model")},
    {QLatin1String("wifi_ssid"), QLatin1String("Wifi netwerk SSID")},
    {QLatin1String("wifi_strength"), QLatin1String("Wifi signaal sterkte in %")},
    {QLatin1String("total_power_import_t1_kwh"), QLatin1String("Verbruik Tarief 1 in kWh")},
    {QLatin1String("total_power_import_t2_kwh"), QLatin1String("Verbruik Tarief 2 in kWh")},
    {QLatin1String("total_power_export_t1_kwh"), QLatin1String("kWh terug geleverd Tarief 1")},
    {QLatin1String("total_power_export_t2_kwh"), QLatin1String("kWh terug geleverd Tarief 2")},
    {QLatin1String("active_power_w"), QLatin1String("Totaal stroomverbruik in Watt")},
    {QLatin1String("active_power_l1_w"), QLatin1String("Vermogen Fase 1 in Watt")},
    {QLatin1String("active_power_l2_w"), QLatin1String("Vermogen Fase 2 in Watt")},
    {QLatin1String("active_power_l3_w"), QLatin1String("Vermogen Fase 3 in Watt")},
    {QLatin1String("total_gas_m3"), QLatin1String("Gasmeter stand in m3")},
    {QLatin1String("gas_timestamp"), QLatin1String("Datum/Tijd gasmeter stand update")},
}};

// Key numbers by name, for readability at the call sites.
namespace Key {
constexpr int SmrVersion = 0;
constexpr int MeterModel = 1;
constexpr int WifiSsid = 2;
constexpr int WifiStrength = 3;
constexpr int ImportT1 = 4;
constexpr int ImportT2 = 5;
constexpr int ExportT1 = 6;
constexpr int ExportT2 = 7;
constexpr int Power = 8;
constexpr int PowerL1 = 9;
constexpr int PowerL2 = 10;
constexpr int PowerL3 = 11;
constexpr int Gas = 12;
constexpr int GasTime = 13;
} // namespace Key

// The key text of a key number; empty for a number outside 0..13.
inline QLatin1String FieldKeyText(int keyNumber)
{
    if (keyNumber < 0 || keyNumber >= int(FieldKeys.size()))
        return QLatin1String();
    return FieldKeys[size_t(keyNumber)].key;
}
