/*
 * Turns readings into the texts and figures of the live page, from the arguments alone and without
 * touching a widget. MiniFigure and ReferenceDue belong together: the first subtracts the readings
 * held at the daily reference, the second tells whether that reference has to be taken anew.
 */
#include "display/readingtexts.h"

#include "replies/numbers.h"
#include "store/device.h"

PowerText FormatPower(double watts, bool mainForm)
{
    const int decimals = mainForm ? 3 : 0;
    const QString unit = mainForm ? QStringLiteral(" Watt") : QStringLiteral(" W");
    // The arrow carries the sign, so the number is shown without it: -250.4 on the mini display
    // gives "⬆ 250 W". Zero counts as use.
    if (watts < 0)
        return {QStringLiteral("⬆ ") + FormatFixed(-watts, decimals) + unit, PowerDirection::Delivery};
    return {QStringLiteral("⬇ ") + FormatFixed(watts, decimals) + unit, PowerDirection::Use};
}

QString MoneyText(double amount)
{
    return QStringLiteral("€ ") + FormatFixed(amount, 2);
}

QString GasTimeText(const QString &stamp)
{
    // Characters a..b, counted from 1.
    const auto part = [&stamp](int a, int b) { return stamp.mid(a - 1, b - a + 1); };
    // 240604101100 gives "10:11:00  04-06-2024".
    return part(7, 8) + QLatin1Char(':') + part(9, 10) + QLatin1Char(':') + part(11, 12)
           + QStringLiteral("  ") + part(5, 6) + QLatin1Char('-') + part(3, 4)
           + QStringLiteral("-20") + part(1, 2);
}

double MiniFigure(int selection, const MeterReadings &raw, const MeterReadings &relative,
                  const std::array<double, Slot::Count> &offsets)
{
    // Each tariff is set against its own slot before adding: 105 - 100 and 52 - 50 give 7. With an
    // export of 3 the net figure is 4.
    const double importSince = (raw.importT1 - offsets[Slot::ReferenceImportT1])
                               + (raw.importT2 - offsets[Slot::ReferenceImportT2]);
    const double exportSince = (raw.exportT1 - offsets[Slot::ReferenceExportT1])
                               + (raw.exportT2 - offsets[Slot::ReferenceExportT2]);
    switch (selection) {
    case MiniChoice::NetSinceReference:
        return importSince - exportSince;
    case MiniChoice::ExportSinceReference:
        return exportSince;
    case MiniChoice::ImportSinceReference:
        return importSince;
    default:
        return relative.importT1 + relative.importT2 - relative.exportT1 - relative.exportT2;
    }
}

bool ReferenceDue(double referenceSlot, const QDate &today)
{
    const QDateTime taken = SlotToDateTime(referenceSlot);
    // Any other date counts, also a later one, so a clock that is set back makes the reference due
    // as well.
    return !taken.isValid() || taken.date() != today;
}
