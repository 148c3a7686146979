/*
 * Fixed rules that turn a device's kind, its option bits and the designed label positions into
 * plain values; no widget is touched and nothing is kept between calls. LayoutForKind lists option
 * roles in the order of their items, so a role's place in that list also fixes the bit that
 * OptionBit has to be asked for, and OptionCaption gives the text for the same role. A kind that
 * is not listed comes back with known false and the defaults of KindLayout.
 */
#include "display/layoutrules.h"

#include "display/fieldkeys.h"
#include "store/catalogue.h"

#include <cmath>

TariffTops ArrangeTariffLines(const std::array<quint16, 4> &designed, bool importOnTop)
{
    TariffTops t;
    if (importOnTop) {
        // The pairs swap whole, so a caption stays level with its reading: designed {10, 12, 40,
        // 42} gives import 10 and 12, export 40 and 42.
        t.exportCaption = designed[2];
        t.exportReading = designed[3];
        t.importCaption = designed[0];
        t.importReading = designed[1];
    } else {
        t.exportCaption = designed[0];
        t.exportReading = designed[1];
        t.importCaption = designed[2];
        t.importReading = designed[3];
    }
    return t;
}

QString ImportOnTopCaption()
{
    return QStringLiteral("\"Energie Import\" bovenste regel");
}

KindLayout LayoutForKind(int kind)
{
    KindLayout l;
    switch (kind) {
    case Kind::P1:
        l.known = true;
        l.group1Caption = QStringLiteral("Meterstand Tarief 1");
        // Here Tariff2 is item 1 and Gas item 5, so gas hangs on bit 5. A role inserted in the
        // middle would move each later role to another bit.
        l.options = {OptionRole::Tariff2, OptionRole::Phase1, OptionRole::Phase2,
                     OptionRole::Phase3, OptionRole::Gas};
        l.phaseVoltage = {true, true, true};
        break;
    case Kind::Socket:
        l.known = true;
        l.group1Caption = QStringLiteral("Gebruikt");
        l.options = {OptionRole::Phase1};
        l.socketPage = true;
        l.phaseVoltage = {true, false, false};
        break;
    case Kind::SDM230:
    case Kind::KWH1: // answers with the SDM230's fields
        l.known = true;
        l.group1Caption = QStringLiteral("Meterstand");
        l.options = {OptionRole::Phase1};
        break;
    case Kind::SDM630:
    case Kind::KWH3: // answers with the SDM630's fields
        l.known = true;
        l.group1Caption = QStringLiteral("Meterstand");
        l.options = {OptionRole::Phase1, OptionRole::Phase2, OptionRole::Phase3};
        break;
    default:
        break;
    }
    return l;
}

QString OptionCaption(OptionRole role, const QString &tariff2Caption)
{
    switch (role) {
    case OptionRole::Tariff2:
        return tariff2Caption;
    case OptionRole::Phase1:
        return QString(FieldKeys[Key::PowerL1].description);
    case OptionRole::Phase2:
        return QString(FieldKeys[Key::PowerL2].description);
    case OptionRole::Phase3:
        return QString(FieldKeys[Key::PowerL3].description);
    case OptionRole::Gas:
        return QStringLiteral("Gasmeter stand");
    }
    return {};
}

bool OptionBit(quint32 optie, int n)
{
    // The range is tested before the shift, since shifting a 32-bit value by a negative count or
    // by 32 or more is undefined.
    return n >= 0 && n < 32 && ((optie >> n) & 1u) != 0;
}

int CheckedPollInterval(double value)
{
    // NaN passes both comparisons as false, so it needs the isfinite test. The bounds themselves
    // are accepted: 499.9 gives 2000, 500.4 gives 500.
    if (!std::isfinite(value) || value < 500 || value > 100000)
        return 2000;
    return int(std::lround(value));
}
