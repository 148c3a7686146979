#include "store/catalogue.h"

#include "store/fieldof.h"

const QString DeviceCatalogue =
    QStringLiteral("HWE-P1;HWE-SKT;SDM230-wifi;SDM630-wifi;HWE-KWH1;HWE-KWH3;HWE-WTR");

int DeviceKind(const QString &productType)
{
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
        return 7; // import on top, tariff 2, phase 1 power
    case Kind::SDM230:
        return 1; // import on top
    case Kind::SDM630:
        return 15; // import on top, phase 1 to 3 power
    default:
        return 2;
    }
}
