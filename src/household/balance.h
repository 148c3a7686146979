// The household's balance now, from the latest reading of every device and
// their roles. Signs as the meters report them: the P1 meter's power is
// positive while the house takes from the grid and negative while it
// delivers; a kWh meter or socket on solar panels reports the panels' output
// as negative power (and counts it as export); a battery, or the kWh meter in
// front of one, reports positive power while it charges and negative while it
// discharges. Every figure in W, never negative.
//
// A figure that cannot be known is absent, never guessed: the grid figures
// without a P1 meter answering; production without a production meter, or
// when one of them has not answered lately; the house's consumption when
// either is absent (without a production meter, panels nobody measures
// cannot be ruled out). Without any battery the battery figures are absent
// and count as zero in the consumption; with one that is silent the
// consumption is absent too.
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "history/sample.h"
#include "household/householdfile.h"

namespace Household {

// The latest reading of one device, as the live layer hands it on.
struct DeviceNow
{
    History::Sample sample; // sample.device: the serial; sample.type: the product type
    double stateOfChargePct = History::Missing; // a battery's charge, 0..100
    bool fresh = true; // false: the device has not answered lately, its figures are old
};

// The device's role in the household from its product type and the settings.
Role RoleOf(const DeviceNow &device, const HouseholdSettings &settings);

// Below this many watts a flow counts as none (a meter's noise).
inline constexpr double RestWatts = 1.0;

struct BalanceNow
{
    std::optional<double> gridImportW;
    std::optional<double> gridExportW;
    std::optional<double> productionW;
    std::optional<double> batteryChargeW;
    std::optional<double> batteryDischargeW;
    // grid import - grid export + production + battery discharge - battery charge
    std::optional<double> consumptionW;
    // The mean state of charge of the batteries that report one.
    std::optional<double> batteryChargePct;
    QString gridMeter; // the serial of the P1 meter the grid figures come from
};

// The balance of the devices (in the order of the device list). With more
// than one P1 meter the first one in the list is the grid meter.
BalanceNow BalanceOf(const std::vector<DeviceNow> &devices, const HouseholdSettings &settings);

} // namespace Household
