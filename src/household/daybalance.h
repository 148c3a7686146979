// The household's balance of a day from the history: energy consumed,
// produced, imported and exported, and the shares that follow from them.
// What the counters grew is read from the quarter-hour rows of the local day
// (a day of 23 or 25 hours when the clocks change), so that a day ends at
// local midnight in every time zone. The P1 meter's import and export are the
// grid's; a production meter's export counter is what its panels gave; a
// battery's import counter what it charged and its export what it delivered.
// A figure is absent when a device it needs has no rows that day. The same
// per hour makes the day chart of consumption, production and the grid.
#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

#include "household/householdfile.h"

namespace Household {

// A device of the list as the day balance needs it.
struct HouseholdDevice
{
    QString serial;
    QString productType;
    Role role = Role::None; // the effective role (EffectiveRole)
};

// What one device's counters grew in the day; absent when it has no rows.
struct DeviceEnergy
{
    Role role = Role::None;
    std::optional<double> importKwh;
    std::optional<double> exportKwh;
};

struct DayBalance
{
    std::optional<double> importedKwh;
    std::optional<double> exportedKwh;
    std::optional<double> producedKwh;
    std::optional<double> chargedKwh;    // into the batteries
    std::optional<double> dischargedKwh; // out of the batteries
    // imported - exported + produced + discharged - charged
    std::optional<double> consumedKwh;
    // The share of the consumption not taken from the grid, 0..1.
    std::optional<double> selfSufficiency;
    // The share of the production not delivered to the grid, 0..1.
    std::optional<double> selfConsumption;
};

// The balance from the devices' energy (in list order: the first grid meter
// counts, further ones are left out). Absent follows the same rules as the
// balance now: consumption needs the grid meter and a production meter, and
// every battery when there is one.
DayBalance DayBalanceFrom(const std::vector<DeviceEnergy> &energy);

// The local day [start, end) in ms since 1970 UTC.
std::pair<qint64, qint64> DaySpanMs(QDate day);

// The energy of one device in [fromMs, toMs) from the quarter-hour rows.
DeviceEnergy EnergyOf(QSqlDatabase db, const HouseholdDevice &device, qint64 fromMs, qint64 toMs,
                      QString *error = nullptr);

// The balance of a local day (today: so far) from the history.
DayBalance DayBalanceOf(QSqlDatabase db, const std::vector<HouseholdDevice> &devices, QDate day,
                        QString *error = nullptr);

// One hour of the day chart: consumption, production and the grid.
struct HourBalance
{
    qint64 startMs = 0; // the hour's start, ms since 1970 UTC
    DayBalance balance;  // the same rules, over the hour
};

// The balance per hour of a local day from local midnight on: 23, 24 or 25
// hours as the clocks change. A device without rows in an hour leaves the
// figures that need it absent for that hour.
std::vector<HourBalance> HourlyBalanceOf(QSqlDatabase db,
                                         const std::vector<HouseholdDevice> &devices, QDate day,
                                         QString *error = nullptr);

} // namespace Household
