// One reading of one device as it is handed on to other programs (the
// Prometheus endpoint, the MQTT publisher): the history's sample of a data
// reply plus what names the device.
#pragma once

#include <QString>

#include "history/replysample.h"
#include "history/sample.h"

namespace Metrics {

struct Reading
{
    History::Sample sample; // sample.device is the serial (lower case), sample.type the product type
    QString name;           // the device's product name
    double stateOfChargePct = History::Missing; // a battery's charge, 0..100
};

// A device as the endpoint shows it: its latest reading, and whether that
// is recent enough for the device to count as up.
struct DeviceState
{
    Reading reading;
    bool up = true;
};

// A reading from the members of a data reply.
Reading ReadingFromReply(const History::ReplyLookup &lookup, const QString &serial,
                         const QString &address, const QString &productType,
                         const QString &name, qint64 utcMs);

} // namespace Metrics
