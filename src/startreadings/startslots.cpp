/*
 * Holds small rules of the start readings as functions without state: a group number gives reply
 * keys, a slot a caption, a day and time a slot value, and a width a button position.
 */
#include "startreadings/startslots.h"

#include <QDateTime>

#include "store/device.h"

QStringList CurrentReadingKeys(int meterIndex)
{
    switch (meterIndex) {
    case StartGroup::Tariff1:
        // Export stands before import, and callers that fill boxes by position depend on that
        // order.
        return {QStringLiteral("total_power_export_t1_kwh"), QStringLiteral("total_power_import_t1_kwh")};
    case StartGroup::Tariff2:
        return {QStringLiteral("total_power_export_t2_kwh"), QStringLiteral("total_power_import_t2_kwh")};
    case StartGroup::Gas:
        return {QStringLiteral("total_gas_m3")};
    default:
        return {};
    }
}

QString DateDialogCaption(int slot)
{
    QString caption = QStringLiteral("Bewerk datum ");
    switch (slot) {
    case Slot::DateT1:
        caption += QStringLiteral("Tarief 1");
        break;
    case Slot::DateT2:
        caption += QStringLiteral("Tarief 2");
        break;
    case Slot::GasDate:
        caption += QStringLiteral("Gasmeter");
        break;
    // Another slot leaves the bare "Bewerk datum " with its trailing blank.
    default:
        break;
    }
    return caption;
}

double DaySlot(const QDate &day, const QTime &timeOfDay)
{
    return DateTimeToSlot(QDateTime(day, timeOfDay));
}

int CentredButtonsLeft(int clientWidth)
{
    if (clientWidth < 164)
        return -1;
    // 162 is two buttons of 80 plus the gap of 2: a width of 300 gives 69, and the smallest
    // accepted width, 164, gives 1.
    return (clientWidth - 162) / 2;
}
