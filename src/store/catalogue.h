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
constexpr int Battery = 7; // the Plug-In Battery, on the second API only
} // namespace Kind

// "HWE-P1;HWE-SKT;SDM230-wifi;SDM630-wifi;HWE-KWH1;HWE-KWH3;HWE-WTR"
extern const QString DeviceCatalogue;
// The product types that speak only the second API: "HWE-BAT".
extern const QString SecondApiCatalogue;

// The kind number of a product type: 1..7, or -1 for none or unsupported.
int DeviceKind(const QString &productType);

// The option bits of a device (its Optie): which optional parts of the live
// page it shows. Bit 0 means the same for every kind; bit n from 1 on is
// option item n of the kind's list (see LayoutForKind).
namespace OptionBits {
constexpr quint32 ImportOnTop = 1u << 0; // import line above export in a tariff group
constexpr int FirstKindBit = 1;
// The P1 meter's items.
constexpr quint32 P1Tariff2 = 1u << 1;
constexpr quint32 P1Phase1 = 1u << 2;
constexpr quint32 P1Phase2 = 1u << 3;
constexpr quint32 P1Phase3 = 1u << 4;
constexpr quint32 P1Gas = 1u << 5;
// The phase powers of the socket and the single-phase kWh meters (SDM230,
// kWh1: phase 1 only) and the three-phase ones (SDM630, kWh3).
constexpr quint32 Phase1 = 1u << 1;
constexpr quint32 Phase2 = 1u << 2;
constexpr quint32 Phase3 = 1u << 3;
} // namespace OptionBits

// Option bits a newly added device of that kind starts with.
quint32 DefaultOptie(int kind);
