#include "display/batterygroupplace.h"

#include <QStringList>

namespace {

// The battery group box has the gas group's size.
constexpr int GroupW = 278, GroupH = 74;
constexpr QPoint GasPlace(334, 276);
constexpr QPoint Tariff2Place(8, 228);
// Right of the check box (10..210) and left of the right column (334), on
// the check box's line.
constexpr QRect ButtonPlace(216, 356, 110, 20);

} // namespace

BatteryGroupPlace PlaceForBatteryGroup(bool gasShown, bool tariff2Shown)
{
    if (!gasShown)
        return BatteryGroupPlace::GasGroup;
    if (!tariff2Shown)
        return BatteryGroupPlace::Tariff2Group;
    return BatteryGroupPlace::Compact;
}

QRect BatteryGroupRect(BatteryGroupPlace place)
{
    switch (place) {
    case BatteryGroupPlace::GasGroup:
        return {GasPlace, QSize(GroupW, GroupH)};
    case BatteryGroupPlace::Tariff2Group:
        return {Tariff2Place, QSize(GroupW, GroupH)};
    case BatteryGroupPlace::Compact:
        break;
    }
    return ButtonPlace;
}

QString BatteryGroupButtonText()
{
    return QStringLiteral("Batterijen…");
}

QString BatteryGroupHint(const QList<QString> &lines)
{
    QStringList shown{QStringLiteral("Batterijen")};
    for (const QString &line : lines) {
        if (!line.isEmpty())
            shown.append(line);
    }
    return shown.join(u'\n');
}
