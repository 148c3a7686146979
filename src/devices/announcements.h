// What the devices announce about themselves (DNS-SD TXT records) read into
// a found-device record, the table of devices found so far, and the memo
// lines that show them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/servicebrowser.h"

// The services the devices announce: the first API over HTTP, the second
// over HTTPS. A device may announce both.
inline const QString ServiceApiV1 = QStringLiteral("_hwenergy._tcp");
inline const QString ServiceApiV2 = QStringLiteral("_homewizard._tcp");
QStringList DeviceServiceTypes();

// Texts from a TXT record are cut to this many characters.
inline constexpr qsizetype MaxAnnouncedText = 40;

struct TFoundDevice
{
    QString serial;      // 12 lower-case hex digits, also the MAC
    QString address;     // dotted IPv4
    QString productType; // as announced, made safe to show
    QString productName;
    bool v1 = false;
    bool v2 = false;
    bool apiEnabled = true; // false when the first API announces api_enabled=0

    bool operator==(const TFoundDevice &) const = default;
};

// The value of a TXT record made safe for one memo line: invalid UTF-8 as
// replacement characters, control characters as "?", blanks trimmed, cut
// to MaxAnnouncedText characters ("…" marks the cut).
QString SafeTxtText(const QByteArray &value);

// The value of the first record with this key (keys ignore case, as
// DNS-SD has it); nullopt when there is none. A record without "=" is a
// key without value.
std::optional<QByteArray> TxtValue(const QList<QByteArray> &txt, const QByteArray &key);

// The device one announcement describes; nullopt for another service, an
// address that is not IPv4, or a serial that is not 12 hex digits.
std::optional<TFoundDevice> ReadAnnouncement(const TAnnouncement &announcement);

// The serial in dashed form, as the listing shows MACs: "3c-39-e7-aa-bb-cc".
QString SerialAsMac(const QString &serial);
// The serial of a stored MAC in any of its forms, or empty.
QString SerialOfMac(const QString &mac);

// "v1", "v2" or "v1+v2".
QString ApiLabel(const TFoundDevice &device);

// One memo line: address, tab, dashed MAC, tab, product type, name and
// API (and the hint when the local API is off), then the maker's mark.
QString FoundDeviceLine(const TFoundDevice &device);

// The memo line when no announcements can be had.
QString NoBrowsingLine(const QString &reason);
// The memo line for a device that appeared while the program runs.
QString NewDeviceLine(const TFoundDevice &device);
// The entry for a found device in the address box's list.
QString FoundDeviceChoice(const TFoundDevice &device);

// The devices found so far, from the announced service instances: each
// instance counts until it goes; instances with the same serial are one
// device (first API, second API or both).
class TFoundDevices
{
public:
    // Returns the device the instance describes (nullopt when it was
    // ignored); an instance announced again replaces its earlier record.
    std::optional<TFoundDevice> Add(const TAnnouncement &announcement);
    void Remove(const QString &serviceType, const QString &name);
    void Clear() { m_instances.clear(); }

    // One record a serial, in the order they were first found; the address
    // is the one announced last.
    QList<TFoundDevice> Devices() const;
    // The address announced for a serial (any form of MAC), or empty.
    QString AddressOf(const QString &mac) const;

private:
    struct TInstance
    {
        QString serviceType;
        QString name;
        TFoundDevice device;
    };
    QList<TInstance> m_instances;
};
