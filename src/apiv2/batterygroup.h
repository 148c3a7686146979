// The batteries a P1 meter or kWh meter controls (/api/batteries): their
// mode, permissions, count and power, read from the reply and worded in
// Dutch, and the request body that changes the mode.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ApiV2 {

enum class BatteryMode { Zero, ToFull, Standby, Predictive, Unknown };

// The modes the user may choose, in the order they are offered.
QList<BatteryMode> ChoosableBatteryModes();

// "zero", "to_full", "standby", "predictive"; empty for Unknown.
QByteArray BatteryModeName(BatteryMode mode);
BatteryMode BatteryModeOf(const QString &name);
// "Nul op de meter", "Volladen", "Stand-by", "Voorspellend", "Onbekend".
QString BatteryModeText(BatteryMode mode);

struct BatteryGroup
{
    bool valid = false; // the reply was an object with a mode
    BatteryMode mode = BatteryMode::Unknown;
    QString modeName;   // as the device sent it
    bool hasPermissions = false;
    bool chargeAllowed = false;
    bool dischargeAllowed = false;
    int count = -1; // -1: not reported (older firmware)
    bool hasPower = false;
    double powerW = 0;
    bool hasTarget = false;
    double targetPowerW = 0;
};

BatteryGroup ParseBatteryGroup(const QByteArray &reply);

// The PUT body that chooses a mode: {"mode":"to_full"}.
QByteArray BatteryModeBody(BatteryMode mode);

// "Laden en ontladen toegestaan", "Alleen laden toegestaan", ...; empty
// when the device reports no permissions.
QString BatteryPermissionsText(const BatteryGroup &group);

// The group in three short lines for the live page: the mode; the number
// of batteries with their power and its target; the permissions.
QList<QString> BatteryGroupLines(const BatteryGroup &group);

} // namespace ApiV2
