/*
 * Turns figures and device readings into the Dutch texts of the overview. TileTextsOf makes one
 * device's tile, with today's energy worded by role; BalanceTextsOf lists the household's figures
 * and skips those that are unknown. Both rely on the small formatters at the top, so that units
 * and decimals agree everywhere. Nothing is kept between calls.
 */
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
    // Both counters must be known, even for a role whose text shows only one of them.
    if (!e.importKwh || !e.exportKwh)
        return QStringLiteral("Vandaag -");
    switch (role) {
    case Role::Grid:
        return QStringLiteral("Vandaag afgenomen %1, teruggeleverd %2")
            .arg(Kwh(*e.importKwh), Kwh(*e.exportKwh));
    case Role::Production:
        // Seen from the meter, what the panels produce is export, so this role shows the export
        // counter.
        return QStringLiteral("Vandaag opgewekt %1").arg(Kwh(*e.exportKwh));
    case Role::Battery:
        return QStringLiteral("Vandaag geladen %1, ontladen %2")
            .arg(Kwh(*e.importKwh), Kwh(*e.exportKwh));
    case Role::Consumption:
    // These roles share the plain text below, which shows import alone.
    case Role::None:
        break;
    }
    return QStringLiteral("Vandaag %1").arg(Kwh(*e.importKwh));
}

QString Watts(double w)
{
    return FormatFixed(w, 0) + QStringLiteral(" W");
}

QString Percent(double share)
{
    // Shares are fractions: 0.64 becomes "64 %".
    return FormatFixed(share * 100, 0) + QStringLiteral(" %");
}

// "afname 1234 W" or "teruglevering 543 W" (whichever flows), else "0 W".
QString FlowText(double in, double out, const QString &inWord, const QString &outWord)
{
    // The incoming flow is tested first and wins if both reach RestWatts. When neither does, the
    // text is "0 W" without a word for the direction.
    if (in >= RestWatts)
        return inWord + u' ' + Watts(in);
    if (out >= RestWatts)
        return outWord + u' ' + Watts(out);
    return Watts(0);
}

} // namespace

std::vector<FigureText> BalanceTextsOf(const Figures &f)
{
    std::vector<FigureText> out;
    const BalanceNow &n = f.now;
    // Both directions are needed: with one missing, "0 W" could not be told from unknown.
    if (n.gridImportW && n.gridExportW)
        out.push_back({QStringLiteral("Net"), FlowText(*n.gridImportW, *n.gridExportW,
                                                       QStringLiteral("afname"),
                                                       QStringLiteral("teruglevering"))});
    if (n.productionW)
        out.push_back({QStringLiteral("Opwek"), Watts(*n.productionW)});
    if (n.batteryChargeW && n.batteryDischargeW) {
        QString text = FlowText(*n.batteryChargeW, *n.batteryDischargeW, QStringLiteral("laadt"),
                                QStringLiteral("ontlaadt"));
        // The charge follows the flow, as in "laadt 800 W, 55 %", and is left out when unknown.
        if (n.batteryChargePct)
            text += QStringLiteral(", ") + FormatFixed(*n.batteryChargePct, 0) + QStringLiteral(" %");
        out.push_back({QStringLiteral("Batterij"), text});
    }
    if (n.consumptionW)
        out.push_back({QStringLiteral("Huis"), Watts(*n.consumptionW)});
    if (f.capacityProjectedW) {
        QString text = QStringLiteral("verwacht %1").arg(Watts(*f.capacityProjectedW));
        // The peak appears only beside a projection, never by itself.
        if (f.capacityPeak)
            text += QStringLiteral(", piek %1").arg(Watts(f.capacityPeak->averageW));
        out.push_back({QStringLiteral("Kwartier"), text});
    }
    const DayBalance &d = f.today;
    // The order of this table is the order on the page.
    const std::pair<const char *, std::optional<double>> energy[] = {
        {"Verbruikt", d.consumedKwh},
        {"Opgewekt", d.producedKwh},
        {"Afgenomen", d.importedKwh},
        {"Teruggeleverd", d.exportedKwh}};
    for (const auto &[name, kwh] : energy)
        if (kwh)
            out.push_back({QString::fromLatin1(name), Kwh(*kwh)});
    if (d.selfSufficiency)
        out.push_back({QStringLiteral("Zelfvoorzienend"), Percent(*d.selfSufficiency)});
    if (d.selfConsumption)
        out.push_back({QStringLiteral("Eigen gebruik"), Percent(*d.selfConsumption)});
    return out;
}

QString DeviceName(const HouseholdSettings &settings, const QString &serial,
                   const QString &productName)
{
    const QString name = settings.Entry(serial).name;
    if (!name.isEmpty())
        return name;
    // The trim removes the loose space when the product name or the serial is empty.
    return QString(productName + QLatin1Char(' ') + serial).trimmed();
}

TileTexts TileTextsOf(const TileInput &input, const HouseholdSettings &settings, qint64 nowMs)
{
    TileTexts t;
    t.name = DeviceName(settings, input.serial, input.productName);
    t.power = QStringLiteral("-");
    const double watts = input.latest ? input.latest->sample.v[History::Power] : History::Missing;
    // A silent device keeps "-" although its last reading is still there, so that an old power
    // does not pass for a live one. The direction then stays at its default.
    if (input.answering && History::Has(watts)) {
        const PowerText p = FormatPower(watts, false);
        t.power = p.text;
        t.direction = p.direction;
    }
    t.today = TodayText(input.role, input.today);
    t.answering = input.answering;
    if (input.answering) {
        t.state = QStringLiteral("online");
        // Leaves before the last answer is used, which matters only for a silent device.
        return t;
    }
    t.state = QStringLiteral("geen antwoord sinds %1").arg(SinceText(input.lastAnswerMs, nowMs));
    return t;
}

} // namespace Household
