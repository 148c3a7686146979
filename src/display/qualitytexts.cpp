/*
 * Builds two summary lines from a reply whose lines have the form key;value. Number rests on
 * Reading and adds the conversion, PhaseCounts asks Number once per phase, and QualityLines
 * collects the parts it finds in lists that are joined at the end, so an absent member leaves no
 * stray separator. The order of the reply's lines does not matter. The one thing kept between
 * calls is the last peak stamp with its text, held per thread.
 */
#include "display/qualitytexts.h"

#include "replies/numbers.h"

#include <QDateTime>
#include <QLatin1String>

#include <cmath>

namespace {

const QString kSeparator = QStringLiteral(" · ");

bool Reading(const QStringList &lines, const QString &key, QString *raw)
{
    for (const QString &line : lines) {
        // The separator must follow the key directly, or "active_power" would also match
        // "active_power_average_w;123". The size test keeps at() within the line. The first match
        // wins.
        if (line.size() > key.size() && line.startsWith(key) && line.at(key.size()) == u';') {
            *raw = line.mid(key.size() + 1);
            return true;
        }
    }
    return false;
}

// Use value only after true: an infinite number has already been stored by the time it is refused.
bool Number(const QStringList &lines, const QString &key, double *value)
{
    QString raw;
    return Reading(lines, key, &raw) && ReadCNumber(raw, value) && std::isfinite(*value);
}

// "1/1/0" for the phases that report a count; empty when none does.
QString PhaseCounts(const QStringList &lines, const QString &pattern)
{
    QStringList counts;
    for (int phase = 1; phase <= 3; ++phase) {
        double v = 0;
        if (Number(lines, pattern.arg(phase), &v))
            counts << QString::number(qint64(v));
    }
    return counts.join(u'/');
}

} // namespace

QString PeakMomentText(const QString &stamp)
{
    // The peak's moment changes at most a few times a month; every reading
    // brings it again.
    thread_local QString lastStamp;
    thread_local QString lastText;
    // A null QString equals an empty one, so the null test keeps the unfilled cache from answering
    // for an empty stamp.
    if (stamp == lastStamp && !lastStamp.isNull())
        return lastText;
    // Qt reads yy as 19yy by default, which does not show because the year is left out of the
    // text: 240604101100 gives "04-06 10:11".
    const QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyMMddHHmmss"));
    lastStamp = stamp;
    lastText = t.isValid() ? t.toString(QStringLiteral("dd-MM HH:mm")) : QString();
    return lastText;
}


QualityTexts QualityLines(const QStringList &lines)
{
    QualityTexts t;
    QStringList capacity;
    double v = 0;
    if (Number(lines, QStringLiteral("active_power_average_w"), &v))
        capacity << QStringLiteral("Kwartier ") + FormatFixed(v, 0) + QStringLiteral(" W");
    if (Number(lines, QStringLiteral("montly_power_peak_w"), &v)) {
        QString peak = QStringLiteral("Maandpiek ") + FormatFixed(v, 0) + QStringLiteral(" W");
        QString stamp;
        if (Reading(lines, QStringLiteral("montly_power_peak_timestamp"), &stamp)) {
            const QString moment = PeakMomentText(stamp);
            // An unreadable stamp drops only the moment; the peak itself is still shown.
            if (!moment.isEmpty())
                peak += QStringLiteral(" (") + moment + u')';
        }
        capacity << peak;
    }
    t.capacity = capacity.join(kSeparator);

    QStringList quality;
    if (Number(lines, QStringLiteral("active_power_factor"), &v))
        quality << QStringLiteral("Cos φ ") + FormatFixed(v, 2);
    const QString sags = PhaseCounts(lines, QStringLiteral("voltage_sag_l%1_count"));
    if (!sags.isEmpty())
        quality << QStringLiteral("Dips ") + sags;
    const QString swells = PhaseCounts(lines, QStringLiteral("voltage_swell_l%1_count"));
    if (!swells.isEmpty())
        quality << QStringLiteral("Pieken ") + swells;
    double any = 0;
    double longFails = 0;
    const bool hasAny = Number(lines, QStringLiteral("any_power_fail_count"), &any);
    const bool hasLong = Number(lines, QStringLiteral("long_power_fail_count"), &longFails);
    if (hasAny || hasLong) {
        // Either count is enough for this part. With only the long failures known, say 5, it reads
        // "Uitval - (lang 5)".
        QString fails = QStringLiteral("Uitval ") + (hasAny ? QString::number(qint64(any)) : QStringLiteral("-"));
        if (hasLong)
            fails += QStringLiteral(" (lang ") + QString::number(qint64(longFails)) + u')';
        quality << fails;
    }
    t.quality = quality.join(kSeparator);
    return t;
}
