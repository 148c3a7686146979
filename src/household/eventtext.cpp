/*
 * Turns one household event into the Dutch title and sentence shown to the user. TextOf first
 * works out the pieces that several kinds share (number format, first device's name, since text)
 * and then fills in the wording of the event's kind. SinceText is given the event's own time as
 * its "now", so whether a date is added depends on the event and not on when the text is made.
 */
#include "household/eventtext.h"

#include <QDateTime>

namespace Household {
namespace {

constexpr double WattsPerKw = 1000;

QString NameOf(const QString &serial, const QHash<QString, QString> &names)
{
    // A serial missing from the hash and one with an empty name both come out empty here, so both
    // fall back to the serial.
    const QString name = names.value(serial);
    return name.isEmpty() ? serial : name;
}

QString NamesOf(const QStringList &serials, const QHash<QString, QString> &names)
{
    QStringList list;
    for (const QString &s : serials)
        list.append(NameOf(s, names));
    return list.join(QStringLiteral(", "));
}

} // namespace

QString SinceText(qint64 utcMs, qint64 nowMs, const QLocale &locale)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs);
    const QString clock = locale.toString(t.time(), QStringLiteral("HH:mm"));
    // Both moments are compared as local dates: 23:50 told at 00:10 gets its date, though just
    // twenty minutes have passed.
    if (t.date() == QDateTime::fromMSecsSinceEpoch(nowMs).date())
        return clock;
    return locale.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') + clock;
}

EventText TextOf(const Event &e, const QHash<QString, QString> &names, const QLocale &userLocale)
{
    // Numbers as the live page writes them: the locale's decimal sign, no
    // grouping of thousands.
    QLocale locale = userLocale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // first() may not be called on an empty list, so an event without serials gets an empty name.
    const QString name = e.serials.isEmpty() ? QString() : NameOf(e.serials.first(), names);
    const QString since = SinceText(e.sinceMs, e.utcMs, locale);
    switch (e.kind) {
    case EventKind::DeviceSilent:
        // name and since go into one arg call, which fills the markers in a single pass: a device
        // name that itself holds "%2" stays as typed.
        return {QStringLiteral("Geen antwoord: %1").arg(name),
                QStringLiteral("%1 geeft geen antwoord sinds %2.").arg(name, since)};
    case EventKind::DeviceBack:
        return {QStringLiteral("Weer bereikbaar: %1").arg(name),
                QStringLiteral("%1 antwoordt weer (geen antwoord sinds %2).").arg(name, since)};
    case EventKind::NetworkDown:
        return {QStringLiteral("Netwerkstoring"),
                QStringLiteral("%1 apparaten geven geen antwoord sinds %2: %3.")
                    .arg(locale.toString(e.serials.size()), since, NamesOf(e.serials, names))};
    case EventKind::NetworkBack:
        return {QStringLiteral("Netwerk weer in orde"),
                QStringLiteral("%1 apparaten antwoorden weer: %2.")
                    .arg(locale.toString(e.serials.size()), NamesOf(e.serials, names))};
    case EventKind::CapacityAbovePeak:
        // value and limit are in watts here: 4250 is written as "4.25", or "4,25" in a Dutch
        // locale.
        return {QStringLiteral("Capaciteitstarief"),
                QStringLiteral("Dit kwartier komt uit op %1 kW gemiddeld, boven de maandpiek "
                               "van %2 kW.")
                    .arg(locale.toString(e.value / WattsPerKw, 'f', 2),
                         locale.toString(e.limit / WattsPerKw, 'f', 2))};
    case EventKind::PowerAboveLimit:
        return {QStringLiteral("Hoog vermogen: %1").arg(name),
                QStringLiteral("%1 neemt %2 W, boven de grens van %3 W, sinds %4.")
                    .arg(name, locale.toString(e.value, 'f', 0), locale.toString(e.limit, 'f', 0),
                         since)};
    case EventKind::BatteryFull:
        return {QStringLiteral("Batterij vol: %1").arg(name),
                QStringLiteral("%1 is vol geladen (%2 %).")
                    .arg(name, locale.toString(e.value, 'f', 0))};
    case EventKind::BatteryEmpty:
        return {QStringLiteral("Batterij leeg: %1").arg(name),
                QStringLiteral("%1 is leeg (%2 %).").arg(name, locale.toString(e.value, 'f', 0))};
    }
    // Reached for a kind that has no case above; the notice is then empty in both parts.
    return {};
}

} // namespace Household
