// The address box of the settings page holds four groups of three places
// ("000.000.000.000"); a network prefix is put into it group by group.
#pragma once

#include <QString>

// The box text for a prefix such as "192.168.1.": each group left-aligned
// in its three places, open places blank: "192.168.1  .   ". Groups past
// the fourth and digits past the third of a group are dropped.
QString MaskedAddressText(const QString &prefix);

// Where typing goes on after the prefix: the first place of the group that
// follows the prefix's last ".". 0 for an empty prefix.
int MaskedAddressCursor(const QString &prefix);
