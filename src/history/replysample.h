// A device's data reply turned into a history sample.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

#include "history/sample.h"

namespace History {

// The value text of a member of the reply ("" or "null" when it is absent).
using ReplyLookup = std::function<QString(const QString &key)>;

// Reads a member's value text as the reply's JSON writes a number (a sign,
// digits, a point, an exponent; blanks around it and one leading "+"
// allowed), without a locale and bit for bit as QString::toDouble reads it.
// False for "", "null", a quoted text and anything that is no finite number.
bool ReadReplyNumber(QStringView text, double *value);

// The device's key in the history: its serial, or its address when it has
// none.
QString DeviceKey(const QString &serial, const QString &address);

// The reply members of the quantities a sample left out (Sample::dropped),
// for a log line.
QStringList DroppedMembers(quint32 dropped);

// Reads the quantities a data reply carries. A single-phase meter's voltage
// and current count as phase 1; totals a meter does not report are the sum of
// its tariff counters. A value that is no number or lies outside what a
// household's meter shows is left out (and noted in Sample::dropped).
Sample SampleFromReply(const ReplyLookup &lookup, const QString &device, const QString &type,
                       qint64 utcMs);

} // namespace History
