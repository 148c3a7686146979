/*
 * Parses dotted addresses and decides from them how a device is reached. ValidIPv4 and NormalIPv4
 * share one trimming and parsing step and differ only in what they return; the box and
 * double-click helpers cut out a candidate text and pass it to one of them. An empty string means
 * no address throughout.
 */
#include "devices/addresses.h"

#include <QStringView>

#include <array>

namespace {

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

// Reads "a.b.c.d", each part decimal digits worth at most 255, into its
// four numbers; `normal` says whether no part has a leading zero. No
// allocation: every request to a device reads its address this way.
bool ReadFourBytes(QStringView text, std::array<int, 4> *bytes, bool *normal)
{
    int part = 0;
    int value = 0;
    int digits = 0;
    *normal = true;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            // Refuses an empty part, as in "1..2.3", and a fourth dot.
            if (digits == 0 || part == 3)
                return false;
            (*bytes)[size_t(part++)] = value;
            value = 0;
            digits = 0;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        // A further digit after a value of 0 means a leading zero. In "010" the second digit
        // clears normal and the value still becomes 10; a single "0" stays normal.
        if (digits > 0 && value == 0)
            *normal = false;
        value = value * 10 + (c.unicode() - u'0');
        // Checking after each digit keeps value at 2559 or less before it is refused, so a long
        // number cannot overflow.
        if (value > 255)
            return false;
        ++digits;
    }
    if (digits == 0 || part != 3)
        return false;
    (*bytes)[3] = value;
    return true;
}

// The address without the blanks and control characters around it, and its
// four numbers; an empty view when it is none.
QStringView TrimmedIPv4(const QString &text, std::array<int, 4> *bytes, bool *normal)
{
    // The returned view points into text, which must outlive it. When it is empty, bytes may be
    // partly filled and must not be used.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlankOrControl(text.at(first)))
        ++first;
    while (last > first && IsBlankOrControl(text.at(last - 1)))
        --last;
    const QStringView trimmed = QStringView(text).sliced(first, last - first);
    if (trimmed.size() < 7 || trimmed.size() > 15 || !ReadFourBytes(trimmed, bytes, normal))
        return {};
    return trimmed;
}

bool IsAddressChar(QChar c)
{
    return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace

QString ValidIPv4(const QString &text)
{
    std::array<int, 4> bytes{};
    bool normal = true;
    const QStringView trimmed = TrimmedIPv4(text, &bytes, &normal);
    if (trimmed.isEmpty())
        return {};
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

QString NormalIPv4(const QString &text)
{
    std::array<int, 4> bytes{};
    bool normal = true;
    const QStringView trimmed = TrimmedIPv4(text, &bytes, &normal);
    if (trimmed.isEmpty())
        return {};
    // Only an address with leading zeros is rebuilt from its numbers; otherwise the text itself is
    // returned, shared rather than copied when nothing was trimmed.
    if (normal)
        return trimmed.size() == text.size() ? text : trimmed.toString();
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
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
    // Without a MAC even force cannot lead to a search. Only the dots are counted here, not the
    // numbers.
    if (!search || mac.isEmpty())
        return ip.count(QLatin1Char('.')) == 3 ? TAddressCheck::Usable : TAddressCheck::Unusable;
    return TAddressCheck::Search;
}

QString AddressAround(const QString &line, int column)
{
    // A column equal to the line's length is allowed: it is the place just after the last
    // character.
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
