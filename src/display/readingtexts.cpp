#include "display/readingtexts.h"

#include "replies/numbers.h"
#include "store/device.h"

PowerText FormatPower(double watts, bool mainForm)
{
    const int decimals = mainForm ? 3 : 0;
    const QString unit = mainForm ? QStringLiteral(" Watt") : QStringLiteral(" W");
    if (watts < 0)
        return {QStringLiteral("⬆ ") + FormatFixed(-watts, decimals) + unit, PowerDirection::Delivery};
    return {QStringLiteral("⬇ ") + FormatFixed(watts, decimals) + unit, PowerDirection::Use};
}

QString MoneyText(double amount)
{
    return QStringLiteral("€ ") + FormatFixed(amount, 2);
}

namespace {

const QString FreshMark = QStringLiteral(" ◊");
const QString StaleMark = QStringLiteral(" ⨻");

constexpr int StampDigits = 12;
constexpr int FirstYear = 2000;

// The number of the digit pair at characters a..a+1 (counted from 1), or -1
// when the stamp does not hold that pair whole.
int Pair(const QString &stamp, int a)
{
    if (stamp.size() < a + 1)
        return -1;
    return (stamp.at(a - 1).unicode() - u'0') * 10 + (stamp.at(a).unicode() - u'0');
}

bool PossibleStamp(const QString &stamp)
{
    const QString digits = stamp.left(StampDigits);
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    const int year = Pair(digits, 1), month = Pair(digits, 3), day = Pair(digits, 5);
    const int hour = Pair(digits, 7), minute = Pair(digits, 9), second = Pair(digits, 11);
    if (month == 0 || month > 12 || day == 0 || day > 31)
        return false;
    if (month > 0 && day > 0 && !QDate(FirstYear + year, month, day).isValid())
        return false;
    return hour < 24 && minute < 60 && second < 60;
}

} // namespace

QString WithFreshnessMark(const QString &wifiLine, bool fresh)
{
    QString text = wifiLine;
    if (text.endsWith(FreshMark) || text.endsWith(StaleMark))
        text.chop(FreshMark.size());
    return text + (fresh ? FreshMark : StaleMark);
}

QString GasTimeText(const QString &stamp)
{
    if (!PossibleStamp(stamp))
        return {};
    // Characters a..b, counted from 1.
    const auto part = [&stamp](int a, int b) { return stamp.mid(a - 1, b - a + 1); };
    return part(7, 8) + QLatin1Char(':') + part(9, 10) + QLatin1Char(':') + part(11, 12)
           + QStringLiteral("  ") + part(5, 6) + QLatin1Char('-') + part(3, 4)
           + QStringLiteral("-20") + part(1, 2);
}

double MiniFigure(int selection, const MeterReadings &raw, const MeterReadings &relative,
                  const std::array<double, Slot::Count> &offsets)
{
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
    return !taken.isValid() || taken.date() != today;
}
