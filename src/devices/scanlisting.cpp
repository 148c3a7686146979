/*
 * Converts scan file lines to tab-separated memo lines, finds addresses in them and works out the
 * tab stops that align them. ScanListing makes a tab of each run of blanks, and AddressOfMac and
 * ScanColumnStops rely on those tabs to tell the columns apart.
 */
#include "devices/scanlisting.h"

#include <algorithm>

namespace {

const QString MakerMark = QStringLiteral("  ◀");

QString TrimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

QString SpacesToTab(const QString &text)
{
    QString s = text;
    // The search resumes at the tab just written, which is no blank, so each run is replaced once:
    // "a   b  c" gets two tabs.
    for (qsizetype at = s.indexOf(QLatin1String("  ")); at >= 0;
         at = s.indexOf(QLatin1String("  "), at)) {
        qsizetype end = at;
        while (end < s.size() && s.at(end) == QLatin1Char(' '))
            ++end;
        s.replace(at, end - at, QLatin1Char('\t'));
    }
    return s;
}

bool IsMakerLine(const QString &line)
{
    constexpr qsizetype From = 5; // character 6, counted from 1
    return line.indexOf(QLatin1String("3c-39-e7-2")) >= From
           || line.indexOf(QLatin1String("5c-2f-af-")) >= From;
}

QStringList ScanListing(const QStringList &fileLines)
{
    QStringList listing;
    for (const QString &line : fileLines) {
        if (line.isEmpty() || line.contains(QLatin1String("static")))
            continue;
        QString shown = SpacesToTab(TrimBlanks(line));
        // Tests the line as read, because IsMakerLine counts positions that trimming would shift.
        if (IsMakerLine(line))
            shown += MakerMark;
        listing.append(shown);
    }
    return listing;
}

QString AddressOfMac(const QStringList &listing, const QString &macNet)
{
    constexpr qsizetype From = 6; // character 7, counted from 1
    if (macNet.isEmpty())
        return {};
    for (const QString &line : listing) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // A MAC that is absent gives -1 and fails the same test as one that stands too early.
        if (line.indexOf(macNet) >= From && tab >= From)
            return line.left(tab);
    }
    return {};
}

QList<qreal> ScanTabStopPixels(qreal avgCharWidth)
{
    QList<qreal> stops;
    for (const int units : ScanTabStopUnits)
        stops.append(units * avgCharWidth / 4.0);
    return stops;
}

QList<qreal> ScanColumnStops(const QStringList &lines, qreal avgCharWidth,
                             const std::function<qreal(const QString &)> &width)
{
    QList<qreal> stops = ScanTabStopPixels(avgCharWidth);
    const qreal gap = ScanColumnGapUnits * avgCharWidth / 4.0;
    // The widest text of each column that a tab ends.
    QList<qreal> widest(stops.size(), 0.0);
    for (const QString &line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        // A line's last cell has no tab after it and so moves no stop.
        for (qsizetype c = 0; c + 1 < cells.size() && c < widest.size(); ++c)
            widest[c] = std::max(widest[c], width(cells.at(c)));
    }
    qreal columnStart = 0;
    for (qsizetype c = 0; c < stops.size(); ++c) {
        // With a character width of 8 the stops start at 60, 120 and 188 and the gap is 8. Widest
        // texts of 100 and 90 move the first to 108 and the second to 206; the third, with no
        // text, goes to 214 by the rule below, which keeps the stops in rising order.
        if (widest[c] > 0)
            stops[c] = std::max(stops[c], columnStart + widest[c] + gap);
        if (c > 0)
            stops[c] = std::max(stops[c], stops[c - 1] + gap);
        columnStart = stops[c];
    }
    return stops;
}
