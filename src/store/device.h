// One device the user has added: what it is, where it is, which display
// options it has and its 19 slots of start readings, prices, dates and the
// daily reference.
#pragma once

#include <QString>

#include <array>

class TAdevice
{
public:
    static constexpr int SlotCount = 19;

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
