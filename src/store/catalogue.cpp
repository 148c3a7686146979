#include "store/catalogue.h"

#include "store/fieldof.h"

const QString DeviceCatalogue =
    QStringLiteral("HWE-P1;HWE-SKT;SDM230-wifi;SDM630-wifi;HWE-KWH1;HWE-KWH3;HWE-WTR");

const QString SecondApiCatalogue = QStringLiteral("HWE-BAT");

int DeviceKind(const QString &productType)
{
    if (productType == FieldOf(SecondApiCatalogue, 1, true))
        return Kind::Battery;
    // The first four entries are matched exactly, as a device reports them.
    for (int n = 1; n <= 4; ++n)
        if (productType == FieldOf(DeviceCatalogue, n, true))
            return n;
    // Stored types are upper case ("SDM230-WIFI"), so fall back on the part
    // that tells them apart. All tests are case-sensitive.
    static const struct
    {
        const char *part;
        int kind;
    } parts[] = {
        {"P1", Kind::P1},         {"SKT", Kind::Socket}, {"SDM230", Kind::SDM230},
        {"SDM630", Kind::SDM630}, {"KWH1", Kind::KWH1},  {"KWH3", Kind::KWH3},
    };
    for (const auto &p : parts)
        if (productType.contains(QLatin1String(p.part)))
            return p.kind;
    return Kind::None;
}

quint32 DefaultOptie(int kind)
{
    switch (kind) {
    case Kind::P1:
        return OptionBits::ImportOnTop | OptionBits::P1Tariff2 | OptionBits::P1Phase1;
    case Kind::SDM230:
    case Kind::KWH1: // the same single-phase meter's replies
        return OptionBits::ImportOnTop;
    case Kind::Battery:
        return 0; // nothing to choose: the battery's page is fixed
    case Kind::SDM630:
    case Kind::KWH3: // the same three-phase meter's replies
        return OptionBits::ImportOnTop | OptionBits::Phase1 | OptionBits::Phase2 | OptionBits::Phase3;
    default:
        return OptionBits::Phase1; // for the socket; the other kinds have no such item
    }
}
