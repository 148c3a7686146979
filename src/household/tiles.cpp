#include "household/tiles.h"

#include "household/eventtext.h"
#include "replies/numbers.h"

namespace Household {
namespace {

constexpr int KwhDecimals = 2;

QString Kwh(double kwh)
{
    return FormatFixed(kwh, KwhDecimals) + QStringLiteral(" kWh");
}

QString TodayText(Role role, const DeviceEnergy &e)
{
    if (!e.importKwh || !e.exportKwh)
        return QStringLiteral("Vandaag -");
    switch (role) {
    case Role::Grid:
        return QStringLiteral("Vandaag afgenomen %1, teruggeleverd %2")
            .arg(Kwh(*e.importKwh), Kwh(*e.exportKwh));
    case Role::Production:
        return QStringLiteral("Vandaag opgewekt %1").arg(Kwh(*e.exportKwh));
    case Role::Battery:
        return QStringLiteral("Vandaag geladen %1, ontladen %2")
            .arg(Kwh(*e.importKwh), Kwh(*e.exportKwh));
    case Role::Consumption:
    case Role::None:
        break;
    }
    return QStringLiteral("Vandaag %1").arg(Kwh(*e.importKwh));
}

} // namespace

QString DeviceName(const HouseholdSettings &settings, const QString &serial,
                   const QString &productName)
{
    const QString name = settings.Entry(serial).name;
    if (!name.isEmpty())
        return name;
    return QString(productName + QLatin1Char(' ') + serial).trimmed();
}

TileTexts TileTextsOf(const TileInput &input, const HouseholdSettings &settings, qint64 nowMs)
{
    TileTexts t;
    t.name = DeviceName(settings, input.serial, input.productName);
    t.power = QStringLiteral("-");
    const double watts = input.latest ? input.latest->sample.v[History::Power] : History::Missing;
    if (input.answering && History::Has(watts)) {
        const PowerText p = FormatPower(watts, false);
        t.power = p.text;
        t.direction = p.direction;
    }
    t.today = TodayText(input.role, input.today);
    t.answering = input.answering;
    if (input.answering) {
        t.state = QStringLiteral("online");
        return t;
    }
    t.state = QStringLiteral("geen antwoord sinds %1").arg(SinceText(input.lastAnswerMs, nowMs));
    return t;
}

} // namespace Household
