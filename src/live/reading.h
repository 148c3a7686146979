// One reading of one device as the live layer hands it on (to the history,
// the Prometheus endpoint, the MQTT publisher): the history's sample of a
// data reply plus what names the device.
#pragma once

#include <QString>

#include "history/replysample.h"
#include "history/sample.h"

namespace Live {

struct Reading
{
    History::Sample sample; // sample.device is the serial (lower case), sample.type the product type
    QString name;           // the device's product name
    QString firmware;       // as the device reports it; empty when not known
    double stateOfChargePct = History::Missing; // a battery's charge, 0..100
};

// A reading from the members of a data reply.
Reading ReadingFromReply(const History::ReplyLookup &lookup, const QString &serial,
                         const QString &address, const QString &productType,
                         const QString &name, qint64 utcMs);

} // namespace Live
