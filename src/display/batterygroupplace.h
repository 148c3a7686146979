// Where the battery group of a meter goes on the live page. The group box
// takes the place of a designed group the device does not show: the gas
// group's, else the second tariff's. With both shown the page has no room
// for it, and a small button beside "Toon meterstanden" opens the group in
// a dialog instead.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

enum class BatteryGroupPlace { GasGroup, Tariff2Group, Compact };

BatteryGroupPlace PlaceForBatteryGroup(bool gasShown, bool tariff2Shown);

// What stands at a place on the live page: the group box at the gas
// group's or the second tariff's place; the compact button between "Toon
// meterstanden" and the right column's bottom lines.
QRect BatteryGroupRect(BatteryGroupPlace place);

// The compact button's caption and its hint: the group's lines, one a line,
// so the mode can be read without opening the dialog.
QString BatteryGroupButtonText();
QString BatteryGroupHint(const QList<QString> &lines);
