// The start readings' plain rules: which reply members a "current reading"
// button takes, the date dialog's caption, and how a picked day becomes a
// date slot.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// The groups of the start readings page. A group's number is the Tag of its
// boxes and "current reading" button, and travels with the request for the
// current readings.
namespace StartGroup {
constexpr int Tariff1 = 0;
constexpr int Tariff2 = 1;
constexpr int Gas = 2;
constexpr int Count = 3;
} // namespace StartGroup

// The data reply members taken for a meter index (a StartGroup), in the
// order of their boxes; empty for any other index.
QStringList CurrentReadingKeys(int meterIndex);

// "Bewerk datum " followed by the group's name for the three date slots.
QString DateDialogCaption(int slot);

// The chosen day with the given time of day, as a date slot value.
double DaySlot(const QDate &day, const QTime &timeOfDay);

// Left edge of the first of two 80-pixel buttons with a 2-pixel gap that
// stand centred in a client area of that width; -1 when it is too narrow
// (below 164) and the buttons keep their place.
int CentredButtonsLeft(int clientWidth);
