// The tray icon's tooltip: the program, the device it watches and that
// device's current power.
#pragma once

#include <QString>

class TMainForm;

// "Wattwacht", then a line with the device's name and, once known, its power
// (e.g. "P1 Meter: ⬇ 523 W").
QString TrayToolTipText(const QString &deviceName, const QString &powerText);

// Sets the tooltip from the active device and the reply in the mailbox.
void UpdateTrayToolTip(TMainForm &form);
