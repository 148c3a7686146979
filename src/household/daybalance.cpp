/*
 * Adds up quarter-hour counter growth per device and turns it into a balance for a day or for each
 * of its hours. DayBalanceOf and HourlyBalanceOf collect DeviceEnergy entries for the grid,
 * production and battery devices, and both hand them to DayBalanceFrom, so one set of rules
 * decides every figure. An absent counter means no rows and makes the figures that need it absent,
 * whereas zero is a real amount; that difference has to survive each step.
 */
#include "household/daybalance.h"

#include <QDateTime>

#include <algorithm>

#include "history/queries.h"
#include "history/rollup.h"

namespace Household {
namespace {

struct Sum
{
    int devices = 0;
    bool known = true;
    double imported = 0;
    double exported = 0;
};

Sum SumOf(const std::vector<DeviceEnergy> &energy, Role role)
{
    Sum s;
    for (const DeviceEnergy &e : energy) {
        if (e.role != role)
            continue;
        ++s.devices;
        if (!e.importKwh || !e.exportKwh) {
            // One device without figures makes the role's total unusable, though the loop goes on;
            // callers check known first.
            s.known = false;
            continue;
        }
        s.imported += *e.importKwh;
        s.exported += *e.exportKwh;
    }
    return s;
}

// A row's growth of a counter; none when the row holds no number.
double Counted(double delta)
{
    return History::Has(delta) ? delta : 0;
}

std::optional<double> Share(double part, double whole)
{
    // Written as a negation so that NaN is refused along with zero and negative totals.
    if (!(whole > 0))
        return std::nullopt;
    return std::clamp(part / whole, 0.0, 1.0);
}

} // namespace

DayBalance DayBalanceFrom(const std::vector<DeviceEnergy> &energy)
{
    DayBalance b;
    // The first grid entry decides even when its figures are absent; a later grid meter does not
    // step in for it.
    const auto grid = std::find_if(energy.begin(), energy.end(),
                                   [](const DeviceEnergy &e) { return e.role == Role::Grid; });
    if (grid != energy.end() && grid->importKwh && grid->exportKwh) {
        b.importedKwh = grid->importKwh;
        b.exportedKwh = grid->exportKwh;
    }
    const Sum production = SumOf(energy, Role::Production);
    if (production.devices > 0 && production.known)
        b.producedKwh = production.exported;
    const Sum battery = SumOf(energy, Role::Battery);
    if (battery.devices > 0 && battery.known) {
        b.chargedKwh = battery.imported;
        b.dischargedKwh = battery.exported;
    }
    const bool batteryKnown = battery.devices == 0 || battery.known;
    // Importing 4 kWh, exporting 2 and producing 6 without a battery gives 8 consumed. Counters
    // that do not quite match could push the sum below zero, hence the floor.
    if (b.importedKwh && b.producedKwh && batteryKnown)
        b.consumedKwh = std::max(0.0, *b.importedKwh - *b.exportedKwh + *b.producedKwh
                                          + b.dischargedKwh.value_or(0) - b.chargedKwh.value_or(0));
    // With the 8 kWh above, (8 - 4) / 8 is 0.5. A battery charged from the grid can make the
    // import exceed the consumption; Share then clamps the negative result to 0.
    if (b.consumedKwh)
        b.selfSufficiency = Share(*b.consumedKwh - *b.importedKwh, *b.consumedKwh);
    // Needs no battery figures, so it can be present while the consumption is absent: 6 produced
    // and 2 exported give about 0.67.
    if (b.producedKwh && b.exportedKwh)
        b.selfConsumption = Share(*b.producedKwh - *b.exportedKwh, *b.producedKwh);
    return b;
}

std::pair<qint64, qint64> DaySpanMs(QDate day)
{
    // The end is the next day's own start, not 24 hours later, which keeps days with a clock
    // change right.
    return {day.startOfDay().toMSecsSinceEpoch(), day.addDays(1).startOfDay().toMSecsSinceEpoch()};
}

DeviceEnergy EnergyOf(QSqlDatabase db, const HouseholdDevice &device, qint64 fromMs, qint64 toMs,
                      QString *error)
{
    DeviceEnergy e;
    e.role = device.role;
    const qint64 id = History::DeviceId(db, device.serial);
    // The entry still carries its role with absent counters, so the balance sees a device it knows
    // nothing about, not a missing one.
    if (id == 0)
        return e;
    const std::vector<History::EnergyRow> rows
        = History::EnergyRows(db, id, fromMs, toMs, History::RowTable::Quarters, error);
    if (rows.empty())
        return e;
    // Rows exist from here on, so the totals start at zero and are present even if no row holds a
    // number.
    double imported = 0;
    double exported = 0;
    for (const History::EnergyRow &r : rows) {
        imported += Counted(r.delta[History::CImport]);
        exported += Counted(r.delta[History::CExport]);
    }
    e.importKwh = imported;
    e.exportKwh = exported;
    return e;
}

DayBalance DayBalanceOf(QSqlDatabase db, const std::vector<HouseholdDevice> &devices, QDate day,
                        QString *error)
{
    const auto [from, to] = DaySpanMs(day);
    std::vector<DeviceEnergy> energy;
    for (const HouseholdDevice &d : devices)
        if (d.role == Role::Grid || d.role == Role::Production || d.role == Role::Battery)
            energy.push_back(EnergyOf(db, d, from, to, error));
    return DayBalanceFrom(energy);
}

std::vector<HourBalance> HourlyBalanceOf(QSqlDatabase db,
                                         const std::vector<HouseholdDevice> &devices, QDate day,
                                         QString *error)
{
    constexpr qint64 HourMs = History::HourSeconds * 1000;
    const auto [from, to] = DaySpanMs(day);
    // Rounded up, so a span that is not a whole number of hours still gets a slot for its last
    // part.
    const size_t hours = size_t((to - from + HourMs - 1) / HourMs);
    // Per hour, the energy of every device that takes part.
    std::vector<std::vector<DeviceEnergy>> energy(hours);
    for (const HouseholdDevice &d : devices) {
        if (d.role != Role::Grid && d.role != Role::Production && d.role != Role::Battery)
            continue;
        // Each slot starts with the role and absent counters; hours without rows stay that way and
        // count as unknown.
        std::vector<DeviceEnergy> perHour(hours, DeviceEnergy{d.role, std::nullopt, std::nullopt});
        const qint64 id = History::DeviceId(db, d.serial);
        if (id != 0) {
            // One query per device covers the whole day, and its rows are then spread over the
            // hours.
            for (const History::EnergyRow &r :
                 History::EnergyRows(db, id, from, to, History::RowTable::Quarters, error)) {
                const size_t h = size_t((r.utcMs - from) / HourMs);
                // The lower bound needs its own test: division truncates towards zero, so a row
                // less than an hour before the start would land in slot 0.
                if (r.utcMs < from || h >= hours)
                    continue;
                DeviceEnergy &e = perHour[h];
                // The first row of an hour turns absent into a number and later ones add to it;
                // rows 10:00 to 10:45 after the start all fall in slot 10.
                e.importKwh = e.importKwh.value_or(0) + Counted(r.delta[History::CImport]);
                e.exportKwh = e.exportKwh.value_or(0) + Counted(r.delta[History::CExport]);
            }
        }
        // Appending device by device keeps the list order in each hour, on which the choice of the
        // first grid meter depends.
        for (size_t h = 0; h < hours; ++h)
            energy[h].push_back(perHour[h]);
    }
    std::vector<HourBalance> out;
    // Starts advance by elapsed hours, so a clock hour that occurs twice gets two entries.
    for (size_t h = 0; h < hours; ++h)
        out.push_back({from + qint64(h) * HourMs, DayBalanceFrom(energy[h])});
    return out;
}

} // namespace Household
