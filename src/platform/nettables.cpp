/*
 * Works on text and values passed in, without opening a file or using the network: it picks the
 * default route's interface, turns the kernel's neighbour table into entries and writes those in
 * the layout of Windows' "arp -a". It also lists the addresses of a sweep and chooses the
 * machine's own address from candidates. Table rows that do not fit are skipped without a report,
 * so an unreadable table simply gives an empty result.
 */
#include "platform/nettables.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

QStringList Columns(const QString &line)
{
    return line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QStringList TableRows(const QString &table)
{
    // The first row goes whatever it holds, so the table must come with its header. The empty row
    // after the last newline stays; the callers' column counts drop it.
    QStringList rows = table.split(QLatin1Char('\n'));
    if (!rows.isEmpty())
        rows.removeFirst(); // the column header
    return rows;
}

// "0x2" -> 2; -1 when it is no number.
int HexNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 16); // accepts the "0x" prefix
    return ok ? value : -1;
}

quint32 AddressValue(const QString &address)
{
    bool ok = false;
    const quint32 value = QHostAddress(address).toIPv4Address(&ok);
    return ok ? value : std::numeric_limits<quint32>::max();
}

QString PaddedTo(const QString &text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '));
}

bool IsByte(const QString &part)
{
    // At most three characters, so toInt cannot overflow; digits only, as toInt would also accept
    // a sign.
    if (part.isEmpty() || part.size() > 3)
        return false;
    for (const QChar c : part)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return part.toInt() <= 255;
}

bool IsLoopback(const QString &address)
{
    return address.startsWith(QLatin1String("127."));
}

} // namespace

QString DefaultRouteInterface(const QString &routeTable)
{
    constexpr int RouteUp = 0x1;
    QString best;
    long long bestMetric = std::numeric_limits<long long>::max();
    for (const QString &row : TableRows(routeTable)) {
        const QStringList c = Columns(row);
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (c.size() < 8)
            continue;
        if (c.at(1) != QLatin1String("00000000") || c.at(7) != QLatin1String("00000000"))
            continue;
        const int flags = HexNumber(c.at(3));
        if (flags < 0 || !(flags & RouteUp))
            continue;
        bool ok = false;
        const long long metric = c.at(6).toLongLong(&ok);
        // The lowest metric wins: of eth0 at 100 and wlan0 at 600, eth0 is chosen. On a tie the
        // earlier row stays.
        if (ok && metric < bestMetric) {
            bestMetric = metric;
            best = c.at(0);
        }
    }
    return best;
}

// Empty unless the text is six pairs of hex digits; A4:CF:12:0B:00:7E becomes a4-cf-12-0b-00-7e.
QString DashedMac(const QString &mac)
{
    static const QRegularExpression pairs(
        QStringLiteral("^([0-9a-fA-F]{2}[:-]){5}[0-9a-fA-F]{2}$"));
    if (!pairs.match(mac).hasMatch())
        return {};
    QString dashed = mac.toLower();
    dashed.replace(QLatin1Char(':'), QLatin1Char('-'));
    return dashed;
}

QList<TNeighbour> ParseNeighbourTable(const QString &arpTable)
{
    constexpr int Complete = 0x2;
    constexpr int Permanent = 0x4;
    QList<TNeighbour> entries;
    for (const QString &row : TableRows(arpTable)) {
        const QStringList c = Columns(row);
        // IP address, HW type, Flags, HW address, Mask, Device
        if (c.size() < 6)
            continue;
        const int flags = HexNumber(c.at(2));
        const QString mac = DashedMac(c.at(3));
        // After a sweep the table also lists addresses that never answered, without the complete
        // flag or with a zero MAC; these are no neighbours. Flags 0x6 mean complete and permanent,
        // 0x2 complete only.
        if (flags < 0 || !(flags & Complete) || mac.isEmpty()
            || mac == QLatin1String("00-00-00-00-00-00"))
            continue;
        if (QHostAddress(c.at(0)).protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        entries.append({c.at(0), mac, bool(flags & Permanent), c.at(5)});
    }
    return entries;
}

QString ArpListing(const QString &ownAddress, QList<TNeighbour> entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const TNeighbour &a, const TNeighbour &b) {
        return AddressValue(a.address) < AddressValue(b.address);
    });
    QString text = QStringLiteral("Interface: ") + ownAddress + QStringLiteral(" --- 0x2\n")
                   + QStringLiteral("  Internet Address      Physical Address      Type\n");
    for (const TNeighbour &e : entries) {
        const QString type = e.permanent ? QStringLiteral("static") : QStringLiteral("dynamic");
        // The widths leave a gap in every row: an IPv4 address takes at most 15 characters and a
        // MAC 17, both under 22.
        text += QStringLiteral("  ") + PaddedTo(e.address, 22) + PaddedTo(e.mac, 22)
                + PaddedTo(type, 10) + QLatin1Char('\n');
    }
    return text;
}

bool IsSweepPrefix(const QString &prefix)
{
    if (!prefix.endsWith(QLatin1Char('.')))
        return false;
    const QStringList parts = prefix.chopped(1).split(QLatin1Char('.'));
    if (parts.size() != 3)
        return false;
    for (const QString &p : parts)
        if (!IsByte(p))
            return false;
    const int first = parts.at(0).toInt();
    // From 224 up lie multicast and reserved addresses, and 0 is no network to sweep.
    return first >= 1 && first <= 223;
}

QStringList SweepTargets(const QString &prefix)
{
    QStringList targets;
    if (!IsSweepPrefix(prefix))
        return targets;
    targets.reserve(254);
    // Leaves out .0 and .255, the network and broadcast addresses of a 24-bit subnet.
    for (int n = 1; n <= 254; ++n)
        targets.append(prefix + QString::number(n));
    return targets;
}

QString ChooseOwnAddress(const TAddressSources &sources)
{
    // The order of this list is the order of preference, and the first filled one is taken as it
    // is, unchecked.
    for (const QString *candidate : {&sources.forced, &sources.defaultRoute, &sources.firstUp})
        if (!candidate->isEmpty())
            return *candidate;
    for (const QString &a : sources.hostLookup)
        if (!a.isEmpty() && !IsLoopback(a))
            return a;
    for (const QString &a : sources.hostLookup)
        if (!a.isEmpty())
            return a;
    return {};
}
