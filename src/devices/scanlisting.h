// The LAN scan's listing: the lines of the scan file as the memo shows
// them, the maker's MAC prefixes that mark a line, and finding a device's
// address in the listing by its MAC.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Every run of two or more blanks becomes one tab; single blanks stay.
QString SpacesToTab(const QString &text);

// True when one of the maker's MAC prefixes ("3c-39-e7-2", "5c-2f-af-")
// first occurs at character 6 or later (1-based) of the line as read.
bool IsMakerLine(const QString &line);

// The memo lines for the lines of a scan file: empty lines and lines with
// "static" left out, each kept line trimmed of blanks and passed through
// SpacesToTab, a maker's line followed by "  ◀".
QStringList ScanListing(const QStringList &fileLines);

// The address on the first listing line where macNet first occurs at
// character 7 or later (1-based, case-sensitive) and whose first tab stands
// at character 7 or later: the text before that tab. Empty when none does.
QString AddressOfMac(const QStringList &listing, const QString &macNet);

// The memo's tab stops in dialog units, and in pixels for a font whose
// average character is avgCharWidth wide (a dialog unit across is a
// quarter of it).
inline constexpr int ScanTabStopUnits[] = {30, 60, 94};
QList<qreal> ScanTabStopPixels(qreal avgCharWidth);

// The least room between a column's widest text and the next column, in
// dialog units.
inline constexpr int ScanColumnGapUnits = 4;

// The tab stops that put the lines' tab-separated texts in columns: the
// designed stops in the memo's font, each moved on where the widest text of
// the column before it (width() in pixels, in that font) and the gap would
// reach past it. Texts after the last stop are not columns.
QList<qreal> ScanColumnStops(const QStringList &lines, qreal avgCharWidth,
                             const std::function<qreal(const QString &)> &width);
