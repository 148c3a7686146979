// The texts of the live page: power with its direction, money, the gas
// reading time, the mini display's figure and the daily reference check.
#pragma once

#include <QDate>
#include <QString>

#include <array>

#include "store/device.h"

// Which way the power flows: delivery to the grid (negative power, export)
// or use. The window shows them in their colours (display/powercolor.h).
enum class PowerDirection { Use, Delivery };

// The mini display's choices, in the order of ComboBox2's items: the total
// since the start readings, or the net use, export or import since the daily
// reference.
namespace MiniChoice {
constexpr int Total = 0;
constexpr int NetSinceReference = 1;
constexpr int ExportSinceReference = 2;
constexpr int ImportSinceReference = 3;
} // namespace MiniChoice

struct PowerText
{
    QString text;
    PowerDirection direction = PowerDirection::Use;
};

// "⬆ " + |watts| for delivery (below 0), else "⬇ " + watts; on the main page
// with 3 decimals and " Watt", on the mini display without decimals and " W".
PowerText FormatPower(double watts, bool mainForm);

// "€ " and the amount with 2 decimals.
QString MoneyText(double amount);

// The gas meter's time stamp YYMMDDhhmmss as "hh:mm:ss  DD-MM-20YY"; parts
// beyond the end of a short value are empty, the separators stay.
QString GasTimeText(const QString &stamp);

// The four meter readings the mini display's figures are made of.
struct MeterReadings
{
    double importT1 = 0;
    double importT2 = 0;
    double exportT1 = 0;
    double exportT2 = 0;
};

// The quantity chosen for the mini display. raw are the readings as the
// meter gives them, relative the readings less their start readings (as the
// page shows them); offsets are the device's 19 slots (14 to 17 hold the
// readings at the daily reference). Selection 1: net use since the
// reference, 2: export since it, 3: import since it, anything else: the net
// use relative to the start readings.
double MiniFigure(int selection, const MeterReadings &raw, const MeterReadings &relative,
                  const std::array<double, Slot::Count> &offsets);

// A new daily reference is due when none is taken yet (slot 0 or less) or
// when it was taken on another day than today.
bool ReferenceDue(double referenceSlot, const QDate &today);
