/*
 * Turns the latest reading of the devices into the house's power flows. BalanceOf takes the grid
 * figures from one meter, sums production and batteries through FlowsOf, and derives the
 * consumption last, from those results. Nothing is kept between calls, so a device that falls
 * silent changes the next balance at once.
 */
#include "household/balance.h"

#include <algorithm>

namespace Household {
namespace {

// Called with a power and its negation, it splits a signed reading into two directions: -300 W
// gives 0 drawn and 300 delivered, and 0.6 W gives 0 both ways.
double Positive(double watts)
{
    return watts >= RestWatts ? watts : 0;
}

// The flows of every device of one role, summed; absent when there is none
// or one of them has no current power.
struct Flows
{
    int devices = 0;
    bool known = true;
    double in = 0;  // power drawn (positive readings)
    double out = 0; // power delivered (negative readings)
};

Flows FlowsOf(const std::vector<DeviceNow> &devices, const HouseholdSettings &settings, Role role)
{
    Flows f;
    for (const DeviceNow &d : devices) {
        if (RoleOf(d, settings) != role)
            continue;
        ++f.devices;
        const double p = d.sample.v[History::Power];
        if (!d.fresh || !History::Has(p)) {
            // The sums are only partial from here on, so callers must test known before using
            // them.
            f.known = false;
            continue;
        }
        f.in += Positive(p);
        // Split per device before summing: one battery charging at 500 W and another discharging
        // at 300 W stay 500 in and 300 out, not a net 200.
        f.out += Positive(-p);
    }
    return f;
}

} // namespace

Role RoleOf(const DeviceNow &device, const HouseholdSettings &settings)
{
    return EffectiveRole(device.sample.type, settings.Entry(device.sample.device).role);
}

BalanceNow BalanceOf(const std::vector<DeviceNow> &devices, const HouseholdSettings &settings)
{
    BalanceNow b;
    const auto grid = std::find_if(devices.begin(), devices.end(), [&](const DeviceNow &d) {
        return RoleOf(d, settings) == Role::Grid;
    });
    if (grid != devices.end()) {
        b.gridMeter = grid->sample.device;
        const double p = grid->sample.v[History::Power];
        if (grid->fresh && History::Has(p)) {
            b.gridImportW = Positive(p);
            b.gridExportW = Positive(-p);
        }
    }
    const Flows production = FlowsOf(devices, settings, Role::Production);
    if (production.devices > 0 && production.known)
        b.productionW = production.out;
    const Flows battery = FlowsOf(devices, settings, Role::Battery);
    if (battery.devices > 0 && battery.known) {
        b.batteryChargeW = battery.in;
        b.batteryDischargeW = battery.out;
    }
    const bool batteryKnown = battery.devices == 0 || battery.known;
    // The export is set together with the import, so testing the import covers both. Importing 200
    // W, producing 1500 and charging 500 gives 1200 W consumed.
    if (b.gridImportW && b.productionW && batteryKnown) {
        const double charge = b.batteryChargeW.value_or(0);
        const double discharge = b.batteryDischargeW.value_or(0);
        // Meters read at slightly different moments: a sum just below zero is none.
        b.consumptionW = std::max(0.0, *b.gridImportW - *b.gridExportW + *b.productionW
                                           + discharge - charge);
    }
    double socSum = 0;
    int socCount = 0;
    // Role and power play no part here: a fresh device that reports a charge counts.
    for (const DeviceNow &d : devices)
        if (d.fresh && History::Has(d.stateOfChargePct)) {
            socSum += d.stateOfChargePct;
            ++socCount;
        }
    if (socCount > 0)
        b.batteryChargePct = socSum / socCount;
    return b;
}

} // namespace Household
