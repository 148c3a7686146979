/*
 * Converts a device's slots between text, numbers and moments, and builds the display texts of its
 * addresses. Moments pass through two opposite functions, DateTimeToSlot and SlotToDateTime, and
 * TimeStamp chains the second with DateTimeText. A slot number outside the table is ignored by the
 * setters and gives an empty text or false from the readers.
 */
#include "store/device.h"

#include "replies/numbers.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 MsecsPerDay = 24LL * 60 * 60 * 1000;

QDate SlotEpoch()
{
    return QDate(1899, 12, 30);
}

bool ValidSlot(int Tnr)
{
    return Tnr >= 0 && Tnr < TAdevice::SlotCount;
}

// The locale's long time format (which shows seconds) without its time zone
// part: "HH:mm:ss t" becomes "HH:mm:ss", "h:mm:ss AP t" becomes "h:mm:ss AP".
QString TimeWithSeconds(const QLocale &locale)
{
    const QString f = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar ch : f) {
        // A "t" between quotes is literal text and stays. The quotes are copied too, because the
        // result is used as a format again.
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && ch == QLatin1Char('t'))
            continue;
        out.append(ch);
    }
    // Removes the space that the dropped zone part leaves at the end.
    return out.simplified();
}

} // namespace

void TAdevice::SetT(int Tnr, const QString &Value)
{
    if (ValidSlot(Tnr))
        Offset[static_cast<size_t>(Tnr)] = ReadLocaleNumber(Value);
}

void TAdevice::SetStoredT(int Tnr, const QString &Value)
{
    if (ValidSlot(Tnr))
        Offset[static_cast<size_t>(Tnr)] = ReadStoredNumber(Value);
}

QString TAdevice::TimeStamp(int Tnr) const
{
    if (!ValidSlot(Tnr))
        return {};
    const QDateTime dt = SlotToDateTime(Offset[static_cast<size_t>(Tnr)]);
    if (!dt.isValid())
        return {};
    return DateTimeText(dt);
}

QString TAdevice::HTTP_IP() const
{
    return QStringLiteral("HTTP://") + IP + QLatin1Char('/');
}

QString TAdevice::MAC_Net() const
{
    if (MAC.size() != 12)
        return MAC;
    QString out;
    out.reserve(17);
    // "0123456789AB" becomes "01-23-45-67-89-AB": 12 characters and 5 dashes, the 17 reserved
    // above.
    for (qsizetype i = 0; i < MAC.size(); i += 2) {
        if (i > 0)
            out.append(QLatin1Char('-'));
        out.append(MAC.mid(i, 2));
    }
    return out;
}

bool TAdevice::Prijs(int a, int b) const
{
    if (!ValidSlot(a))
        return false;
    if (Offset[static_cast<size_t>(a)] != 0)
        return true;
    // Keeps the loop inside the table when b is too large. With b at or below a the loop does not
    // run and slot a alone decides.
    const int last = std::min(b, SlotCount - 1);
    for (int i = a + 1; i <= last; ++i)
        if (Offset[static_cast<size_t>(i)] != 0)
            return true;
    return false;
}

QString DateTimeText(const QDateTime &dt)
{
    const QLocale locale;
    const QDateTime local = dt.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(local.time(), TimeWithSeconds(locale));
}

double DateTimeToSlot(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0;
    const QDateTime local = dt.toLocalTime();
    // Example: 1 January 1900, 18:00 is 2 days after the epoch plus 0.75, so 2.75.
    const double days = static_cast<double>(SlotEpoch().daysTo(local.date()));
    const double fraction =
        static_cast<double>(local.time().msecsSinceStartOfDay()) / static_cast<double>(MsecsPerDay);
    // Before the epoch the whole days count back while the time of day still
    // counts forward: -1.25 is 29 December 1899, 06:00.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime SlotToDateTime(double slot)
{
    // Written as a negation so that NaN, which fails every comparison, is refused as well.
    if (!(slot > 0) || !std::isfinite(slot))
        return {};
    double whole = std::floor(slot);
    qint64 ms = std::llround((slot - whole) * static_cast<double>(MsecsPerDay));
    // Rounding can reach a full day, which QTime cannot hold: 1.999999999999 gives 86400000 ms and
    // becomes day 2 at 00:00.
    if (ms >= MsecsPerDay) {
        whole += 1;
        ms -= MsecsPerDay;
    }
    const QDate date = SlotEpoch().addDays(static_cast<qint64>(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}
