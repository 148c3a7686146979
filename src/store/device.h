// One device the user has added: what it is, where it is, which display
// options it has and its 19 slots of start readings, prices, dates and the
// daily reference.
#pragma once

#include <QString>

#include <array>

// The slots of a device's Offset table. Readings in kWh (gas in m³), prices
// per kWh or m³, moments as date slots (see DateTimeToSlot). A tariff's
// import slot follows its export slot, and its prices follow the pair.
namespace Slot {
constexpr int ExportStartT1 = 0;
constexpr int ImportStartT1 = 1;
constexpr int ExportPriceT1 = 2;
constexpr int ImportPriceT1 = 3;
constexpr int DateT1 = 4;
constexpr int ExportStartT2 = 5;
constexpr int ImportStartT2 = 6;
constexpr int ExportPriceT2 = 7;
constexpr int ImportPriceT2 = 8;
constexpr int DateT2 = 9;
constexpr int GasStart = 10;
constexpr int GasPrice = 11;
constexpr int GasDate = 12;
// The daily reference: when it was taken, and the readings taken then.
constexpr int ReferenceMoment = 13;
constexpr int ReferenceImportT1 = 14;
constexpr int ReferenceImportT2 = 15;
constexpr int ReferenceExportT1 = 16;
constexpr int ReferenceExportT2 = 17;
constexpr int ReferenceGas = 18;
constexpr int Count = 19;

// The other slots of the tariff whose export start reading is in exportStart.
constexpr int ImportStartOf(int exportStart) { return exportStart + 1; }
constexpr int ExportPriceOf(int exportStart) { return exportStart + 2; }
constexpr int ImportPriceOf(int exportStart) { return exportStart + 3; }
} // namespace Slot

class TAdevice
{
public:
    static constexpr int SlotCount = Slot::Count;

    QString PType; // product type, upper case
    QString PName; // product name
    QString IP;    // dotted IPv4 address
    QString MAC;   // the serial: normally 12 hex digits
    quint32 Optie = 0;
    std::array<double, SlotCount> Offset{};

    // Slot Tnr := Value read with the user's locale settings (0 when it is
    // not a number).
    void SetT(int Tnr, const QString &Value);
    // Like SetT, for values read back from the device file: a number written
    // under the other decimal separator still reads as its value.
    void SetStoredT(int Tnr, const QString &Value);
    // Slot Tnr as a locale date-time text, or empty when it is 0 or less.
    QString TimeStamp(int Tnr) const;
    // "HTTP://" + IP + "/"
    QString HTTP_IP() const;
    // The serial with a "-" after every second character when it has 12.
    QString MAC_Net() const;
    // True when one of slots a..min(b,18) is not 0 (slot a always examined).
    bool Prijs(int a, int b) const;
};

// Date-times are stored as day counts since 30 December 1899 with the time of
// day as the fraction, in local time. A slot of 0 (or less) holds no date:
// SlotToDateTime gives an invalid QDateTime for it, and DateTimeToSlot of an
// invalid QDateTime is 0.
#include <QDateTime>
double DateTimeToSlot(const QDateTime &dt);
QDateTime SlotToDateTime(double slot);

// A moment as the user reads it: the locale's short date and its time with
// seconds, e.g. "15-03-2024 13:45:30" or "3/15/24 1:45:30 PM".
QString DateTimeText(const QDateTime &dt);
