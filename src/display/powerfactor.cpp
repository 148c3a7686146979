/*
 * Converts measured texts to numbers and derives a phase's figures from them. ReadQuantity brings
 * the accepted notations to one double, and the telegram power and idle current rules build on it,
 * so they share its answer of 0 for unreadable text. Nothing is kept between calls.
 */
#include "display/powerfactor.h"

#include "replies/numbers.h"

#include <cmath>

namespace {
constexpr double MaxPowerFactorPercent = 100;
}

double ReadQuantity(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    int separators = 0;
    QString number;
    number.reserve(t.size());
    while (end < t.size()) {
        const QChar ch = t.at(end);
        if (ch == u'.' || ch == u',') {
            ++separators;
            // Both separators become a point for ReadCNumber: "230,1 V" leaves "230.1" here and
            // "V" as the unit.
            number.append(u'.');
        } else if ((ch >= u'0' && ch <= u'9') || ((ch == u'-' || ch == u'+') && end == 0)) {
            number.append(ch);
        } else {
            break;
        }
        ++end;
    }
    if (separators > 1)
        return 0;
    const QString unit = t.mid(end).trimmed();
    // Anything but a unit after the number makes it no number.
    for (const QChar ch : unit)
        if (!ch.isLetter())
            return 0;
    double v = 0;
    if (!ReadCNumber(number, &v))
        return 0;
    if (unit.startsWith(u'k'))
        v *= 1000;
    return v;
}

std::optional<double> PowerFactorPercent(double watts, double volts, double amps)
{
    if (watts == 0 || volts == 0 || amps == 0)
        return std::nullopt;
    // Rounding comes before the limit test, so a ratio of 1.0004 becomes 1.000 and passes as 100,
    // while 1.001 is refused. 100 W at 230 V and 0.5 A gives 0.870, so 87.
    const double percent = RoundHalfAway(std::fabs(watts / (volts * amps)), 3) * 100;
    if (percent > MaxPowerFactorPercent)
        return std::nullopt;
    return percent;
}

QString PowerFactorText(double percent)
{
    return FormatGeneral(percent) + QStringLiteral(" %");
}

double TelegramPhasePower(const QString &importText, const QString &exportText)
{
    const double imported = ReadQuantity(importText);
    return imported > 0 ? imported : -ReadQuantity(exportText);
}

QString IdleCurrentText(const QString &current, const QString &shownPower)
{
    // An empty text would read as 0 too, so it is ruled out first; otherwise a missing power would
    // hide a real current.
    if (!shownPower.isEmpty() && ReadQuantity(shownPower) == 0
        && std::fabs(ReadQuantity(current)) < 0.145)
        return QStringLiteral("0");
    return current;
}
