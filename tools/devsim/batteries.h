// The battery group that a P1 meter or kWh meter controls, as the second
// API's /api/batteries shows and changes it.
#pragma once

#include <QByteArray>
#include <QStringList>

struct SimBatteries
{
    QByteArray mode = "zero";  // zero, to_full, standby or predictive
    QStringList permissions;   // charge_allowed, discharge_allowed
    bool hasPermissions = true; // older firmware lists neither permissions nor a count
    bool hasChargeToFull = false; // newer firmware tells whether it is charging to full
    bool chargeToFull = false;
    int batteryCount = 0;
    bool hasCount = true;
    double powerW = 0;
    double targetPowerW = 0;
    double maxConsumptionW = 0;
    double maxProductionW = 0;
    double recordedTargetW = 0; // what the target is in mode zero
};

struct SimBatteriesReply
{
    int status = 200;
    QByteArray body;
};

// The modes a PUT may choose.
QList<QByteArray> SimBatteryModes();

// The group as read from a recorded reply.
SimBatteries BatteriesFromJson(const QByteArray &json);

// The whole group, compact, members in the device's order.
QByteArray BatteriesJson(const SimBatteries &batteries);

// Applies a PUT body such as {"mode":"to_full"} or {"permissions":[...]}:
// 200 with the whole group; 400 with a second-API error body for a body that
// is no object, an unknown member, a value of the wrong type or an unknown
// mode, or permissions while the mode is to_full. Nothing changes unless 200.
SimBatteriesReply ApplyBatteriesPut(SimBatteries *batteries, const QByteArray &body);

// The power target that goes with a mode.
double BatteryTarget(const SimBatteries &batteries);

// A second-API error body: {"error":"<code>"}.
QByteArray SimErrorV2(const QByteArray &code);
