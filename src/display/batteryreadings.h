// The Plug-In Battery's readings as its page shows them: which way the
// energy flows, the state of charge, cycles, energy charged and discharged,
// voltage, current and frequency, out of a (flattened) data reply.
#pragma once

#include <QString>
#include <QStringList>

// The battery draws power while it charges (positive power) and delivers
// while it discharges; below this many watts either way it rests.
inline constexpr double BatteryRestWatts = 1.0;

enum class BatteryFlow { Charging, Discharging, Resting };

BatteryFlow BatteryFlowOf(double watts);
// "Laden", "Ontladen", "In rust".
QString BatteryFlowText(BatteryFlow flow);

struct BatteryTexts
{
    QString flow;       // "Laden: 1234 W"; "-" without a power reading
    QString charge;     // "50,1 %"
    int chargePercent = -1; // whole percent for a bar; -1 when unknown
    QString cycles;     // "123"
    QString charged;    // "123,456 kWh"
    QString discharged; // "321,654 kWh"
    QString voltage;    // "230,1 V"
    QString current;    // "5,68 A"
    QString frequency;  // "50,12 Hz"
};

// Every text in the user's locale; a reading the reply lacks shows "-".
BatteryTexts BatteryReadingTexts(const QStringList &lines);
