#include "startreadings/startslots.h"

#include <QDateTime>

#include "store/device.h"

QStringList CurrentReadingKeys(int meterIndex)
{
    switch (meterIndex) {
    case 0:
        return {QStringLiteral("total_power_export_t1_kwh"), QStringLiteral("total_power_import_t1_kwh")};
    case 1:
        return {QStringLiteral("total_power_export_t2_kwh"), QStringLiteral("total_power_import_t2_kwh")};
    case 2:
        return {QStringLiteral("total_gas_m3")};
    default:
        return {};
    }
}

QString DateDialogCaption(int slot)
{
    QString caption = QStringLiteral("Bewerk datum ");
    switch (slot) {
    case 4:
        caption += QStringLiteral("Tarief 1");
        break;
    case 9:
        caption += QStringLiteral("Tarief 2");
        break;
    case 12:
        caption += QStringLiteral("Gasmeter");
        break;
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
    return (clientWidth - 162) / 2;
}
