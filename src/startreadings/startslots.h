// The start readings' plain rules: which reply members a "current reading"
// button takes, the date dialog's caption, and how a picked day becomes a
// date slot.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// The data reply members taken for a meter index (0 tariff 1, 1 tariff 2,
// 2 gas), in the order of their boxes; empty for any other index.
QStringList CurrentReadingKeys(int meterIndex);

// "Bewerk datum " followed by the group's name for date slots 4, 9 and 12.
QString DateDialogCaption(int slot);

// The chosen day with the given time of day, as a date slot value.
double DaySlot(const QDate &day, const QTime &timeOfDay);

// Left edge of the first of two 80-pixel buttons with a 2-pixel gap that
// stand centred in a client area of that width; -1 when it is too narrow
// (below 164) and the buttons keep their place.
int CentredButtonsLeft(int clientWidth);
