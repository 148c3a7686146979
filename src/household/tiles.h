// The texts of a device's tile on the overview: its name, its live power
// with the direction, today's energy, and whether it answers ("online", or
// "geen antwoord sinds 14:32"); and the texts of the household's balance
// beside them. Window-free: the page lays them out.
#pragma once

#include <QString>

#include <optional>

#include "display/readingtexts.h"
#include "household/balance.h"
#include "household/daybalance.h"
#include "household/figures.h"

namespace Household {

struct TileInput
{
    QString serial;
    QString productType;
    QString productName; // e.g. "P1 Meter"
    Role role = Role::None; // the effective role (EffectiveRole)
    std::optional<DeviceNow> latest; // absent before the first reading
    DeviceEnergy today;    // the device's energy of today (EnergyOf)
    bool answering = true; // false: silent past the limit (see alerts)
    qint64 lastAnswerMs = 0;
};

struct TileTexts
{
    QString name;
    QString power; // "⬇ 123 W", "⬆ 543 W", "-" without a power
    PowerDirection direction = PowerDirection::Use;
    QString today; // by role: "Vandaag 1,23 kWh", "Vandaag opgewekt 12,00 kWh", ...
    QString state; // "online", or "geen antwoord sinds 14:32"
    bool answering = true;
};

// The name the user gave the device, else its product name and serial.
QString DeviceName(const HouseholdSettings &settings, const QString &serial,
                   const QString &productName);

// The texts in the user's locale; nowMs decides whether the last answer is
// shown with its date (another day) or its time alone.
TileTexts TileTextsOf(const TileInput &input, const HouseholdSettings &settings, qint64 nowMs);

// One figure of the balance as the overview shows it.
struct FigureText
{
    QString name; // "Net", "Opwek", "Batterij", "Huis", "Kwartier", "Verbruikt", "Opgewekt",
                  // "Afgenomen", "Teruggeleverd", "Zelfvoorzienend", "Eigen gebruik"
    QString text; // e.g. "afname 1234 W", "3,25 kWh", "64 %"
};

// The figures that are known, now's first, in the user's locale: powers in
// whole W, energy in kWh with two decimals, shares in whole per cent.
std::vector<FigureText> BalanceTextsOf(const Figures &figures);

} // namespace Household
