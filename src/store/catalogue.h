// The product types the program knows and the device kinds derived from them.
#pragma once

#include <QString>

namespace Kind {
constexpr int None = -1;
constexpr int P1 = 1;
constexpr int Socket = 2;
constexpr int SDM230 = 3;
constexpr int SDM630 = 4;
constexpr int KWH1 = 5;
constexpr int KWH3 = 6;
} // namespace Kind

// "HWE-P1;HWE-SKT;SDM230-wifi;SDM630-wifi;HWE-KWH1;HWE-KWH3;HWE-WTR"
extern const QString DeviceCatalogue;

// The kind number of a product type: 1..6, or -1 for none or unsupported.
int DeviceKind(const QString &productType);

// Option bits a newly added device of that kind starts with.
quint32 DefaultOptie(int kind);
