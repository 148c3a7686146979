/*
 * Writes the household's figures as Prometheus text. HouseholdExposition first lays all figures
 * out in a table of families, converting kWh to joules and percent to a ratio on the way, and then
 * prints the table. Unknown figures stay empty optionals up to the printing loop, which skips
 * them.
 */
#include "household/householdmetrics.h"

#include <cmath>
#include <utility>
#include <vector>

#include "metrics/exposition.h"

namespace Household {
namespace {

constexpr double Percent = 100;

using Series = std::pair<QByteArray, std::optional<double>>; // labels, value

// One metric name with its help text and its samples; a family without flows has a single series
// with empty labels.
struct Family
{
    QByteArray name;
    QByteArray help;
    std::vector<Series> series;
};

// An empty value stays empty instead of becoming 0, which would read as a real measurement.
std::optional<double> Scaled(const std::optional<double> &v, double factor)
{
    return v ? std::optional(*v * factor) : std::nullopt;
}

QByteArray Flow(const char *flow)
{
    return QByteArray("{flow=\"") + flow + "\"}";
}

} // namespace

QByteArray HouseholdExposition(const Figures &f)
{
    const double j = Metrics::JoulesPerKwh;
    // The flow names and metric names are what stored series and queries refer to, so changing one
    // starts a new series. The battery charge is scaled by 1 / 100: 55 % becomes 0.55.
    const std::vector<Family> families{
        {"wattwacht_household_power_watts", "Power flowing in the household now, by flow.",
         {{Flow("grid_import"), f.now.gridImportW},
          {Flow("grid_export"), f.now.gridExportW},
          {Flow("production"), f.now.productionW},
          {Flow("battery_charge"), f.now.batteryChargeW},
          {Flow("battery_discharge"), f.now.batteryDischargeW},
          {Flow("consumption"), f.now.consumptionW}}},
        {"wattwacht_household_energy_today_joules",
         "Energy of the household since local midnight, by flow.",
         {{Flow("imported"), Scaled(f.today.importedKwh, j)},
          {Flow("exported"), Scaled(f.today.exportedKwh, j)},
          {Flow("produced"), Scaled(f.today.producedKwh, j)},
          {Flow("consumed"), Scaled(f.today.consumedKwh, j)},
          {Flow("charged"), Scaled(f.today.chargedKwh, j)},
          {Flow("discharged"), Scaled(f.today.dischargedKwh, j)}}},
        {"wattwacht_household_self_sufficiency_ratio",
         "Share of today's consumption not taken from the grid, 0 to 1.",
         {{{}, f.today.selfSufficiency}}},
        {"wattwacht_household_self_consumption_ratio",
         "Share of today's production not delivered to the grid, 0 to 1.",
         {{{}, f.today.selfConsumption}}},
        {"wattwacht_household_battery_charge_ratio",
         "Mean state of charge of the batteries, 0 to 1.",
         {{{}, Scaled(f.now.batteryChargePct, 1 / Percent)}}},
        {"wattwacht_household_capacity_projected_watts",
         "Average import the running quarter-hour comes to at the present power.",
         {{{}, f.capacityProjectedW}}},
        {"wattwacht_household_capacity_peak_watts",
         "Highest quarter-hour average import of the month so far.",
         {{{}, f.capacityPeak ? std::optional(f.capacityPeak->averageW) : std::nullopt}}},
    };
    QByteArray out;
    for (const Family &family : families) {
        // The samples are collected before the header is written, because only then is it known
        // whether the family has one. A value that is not finite is treated as unknown.
        QByteArray lines;
        for (const auto &[labels, value] : family.series)
            if (value && std::isfinite(*value))
                lines += family.name + labels + ' ' + Metrics::FormatValue(*value) + '\n';
        if (lines.isEmpty())
            continue;
        out += "# HELP " + family.name + ' ' + family.help + '\n';
        // Today's energy is a gauge too, since it drops back at local midnight.
        out += "# TYPE " + family.name + " gauge\n";
        out += lines;
    }
    return out;
}

} // namespace Household
