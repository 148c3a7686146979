// A device's data reply turned into a history sample.
#pragma once

#include <QString>

#include <functional>

#include "history/sample.h"

namespace History {

// The value text of a member of the reply ("" or "null" when it is absent).
using ReplyLookup = std::function<QString(const QString &key)>;

// The device's key in the history: its serial, or its address when it has
// none.
QString DeviceKey(const QString &serial, const QString &address);

// Reads the quantities a data reply carries. A single-phase meter's voltage
// and current count as phase 1; totals a meter does not report are the sum of
// its tariff counters.
Sample SampleFromReply(const ReplyLookup &lookup, const QString &device, const QString &type,
                       qint64 utcMs);

} // namespace History
