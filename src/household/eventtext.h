// The Dutch notice of a household event: a title and a sentence, numbers in
// the user's locale without grouping (as the live page writes them), times
// in local time.
#pragma once

#include <QHash>
#include <QLocale>
#include <QString>

#include "household/alerts.h"

namespace Household {

struct EventText
{
    QString title;
    QString body;
};

// A past moment as a notice or tile says since when: the clock time, with
// the date before it when it was another day than nowMs.
QString SinceText(qint64 utcMs, qint64 nowMs, const QLocale &locale = QLocale());

// names: the name the user knows each device by, by serial (the serial
// itself for a device without one).
EventText TextOf(const Event &event, const QHash<QString, QString> &names,
                 const QLocale &locale = QLocale());

} // namespace Household
