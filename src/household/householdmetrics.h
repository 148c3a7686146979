// The household's figures in the Prometheus text format, to follow the
// devices' families at /metrics (metrics/exposition.h), in SI base units:
//
//   wattwacht_household_power_watts{flow="grid_import|grid_export|production|
//       battery_charge|battery_discharge|consumption"}            gauge
//   wattwacht_household_energy_today_joules{flow="imported|exported|produced|
//       consumed|charged|discharged"}                             gauge (from local midnight)
//   wattwacht_household_self_sufficiency_ratio                    gauge 0..1
//   wattwacht_household_self_consumption_ratio                    gauge 0..1
//   wattwacht_household_battery_charge_ratio                      gauge 0..1
//   wattwacht_household_capacity_projected_watts                  gauge
//   wattwacht_household_capacity_peak_watts                       gauge
//
// A figure that is not known has no series; a family without any is left
// out whole.
#pragma once

#include <QByteArray>

#include "household/figures.h"

namespace Household {

QByteArray HouseholdExposition(const Figures &figures);

} // namespace Household
