/*
 * Turns one data reply into a Reading: the history's code makes the sample, and the name and
 * battery charge are added to it.
 */
#include "live/reading.h"

namespace Live {

Reading ReadingFromReply(const History::ReplyLookup &lookup, const QString &serial,
                         const QString &address, const QString &productType,
                         const QString &name, qint64 utcMs)
{
    Reading r;
    r.sample = History::SampleFromReply(lookup, History::DeviceKey(serial, address), productType,
                                        utcMs);
    r.name = name;
    // Without a readable charge the field keeps History::Missing, not 0.
    double soc = 0;
    if (History::ReadReplyNumber(lookup(QStringLiteral("state_of_charge_pct")), &soc))
        r.stateOfChargePct = soc;
    return r;
}

} // namespace Live
