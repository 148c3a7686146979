/*
 * Fits a dotted prefix into a box of fixed-width groups, as padded text and as a cursor position.
 */
#include "settings/addressmask.h"

#include <QStringList>

namespace {
constexpr int kGroups = 4;
constexpr int kPlaces = 3;
} // namespace

QString MaskedAddressText(const QString &prefix)
{
    const QStringList parts = prefix.split(u'.');
    QStringList groups;
    for (int g = 0; g < kGroups; ++g) {
        const QString part = g < parts.size() ? parts.at(g).left(kPlaces) : QString();
        groups.append(part.leftJustified(kPlaces, u' '));
    }
    return groups.join(u'.');
}

int MaskedAddressCursor(const QString &prefix)
{
    // "192.168.1." has three dots, so group 3 and position 12; qMin keeps extra dots from pointing
    // past the last group.
    const int group = qMin(int(prefix.count(u'.')), kGroups - 1);
    return group * (kPlaces + 1);
}
