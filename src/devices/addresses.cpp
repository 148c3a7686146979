#include "devices/addresses.h"

#include <QStringList>

namespace {

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

bool IsWholeByte(const QString &part)
{
    if (part.isEmpty())
        return false;
    int value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 255)
            return false;
    }
    return true;
}

bool IsAddressChar(QChar c)
{
    return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace

QString ValidIPv4(const QString &text)
{
    if (text.count(QLatin1Char('.')) != 3)
        return {};
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlankOrControl(text.at(first)))
        ++first;
    while (last > first && IsBlankOrControl(text.at(last - 1)))
        --last;
    const QString trimmed = text.mid(first, last - first);
    if (trimmed.size() < 7 || trimmed.size() > 15)
        return {};
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    for (const QString &p : parts)
        if (!IsWholeByte(p))
            return {};
    return trimmed;
}

QString NormalIPv4(const QString &text)
{
    const QString valid = ValidIPv4(text);
    if (valid.isEmpty())
        return {};
    QStringList parts = valid.split(QLatin1Char('.'));
    for (QString &p : parts)
        p = QString::number(p.toInt(nullptr, 10));
    return parts.join(QLatin1Char('.'));
}

QString AddressFromBox(const QString &displayText)
{
    QString text = displayText;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text.remove(QLatin1Char(' '));
    return NormalIPv4(text);
}

QString SubnetPrefixOf(const QString &address)
{
    const qsizetype dot = address.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : address.left(dot + 1);
}

bool InLocalSubnet(const QString &ip, const QString &prefix)
{
    return !prefix.isEmpty() && ip.startsWith(prefix);
}

TAddressCheck CheckAddress(const QString &ip, const QString &mac, const QString &prefix,
                           bool force)
{
    const bool search = force || !InLocalSubnet(ip, prefix);
    if (!search || mac.isEmpty())
        return ip.count(QLatin1Char('.')) == 3 ? TAddressCheck::Usable : TAddressCheck::Unusable;
    return TAddressCheck::Search;
}

QString AddressAround(const QString &line, int column)
{
    if (column < 0 || column > line.size())
        return {};
    qsizetype begin = column;
    qsizetype end = column;
    while (begin > 0 && IsAddressChar(line.at(begin - 1)))
        --begin;
    while (end < line.size() && IsAddressChar(line.at(end)))
        ++end;
    return ValidIPv4(line.mid(begin, end - begin));
}
