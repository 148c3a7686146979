// The household file "wwhousehold.json" in the data folder: the name the user
// gives each device and, for a kWh meter or socket, its part in the
// household (production, consumption, battery), and the alerts' settings.
// Devices are keyed by serial in lower case. The device file is never
// touched; this file is written the same safe way (a temporary file renamed
// over the old one) and read tolerantly: members it does not know are kept
// for the next save, wrong types and damaged text give the defaults.
//
//   {"version":1,
//    "devices":{"5c2fafabcdef":{"name":"Zonnepanelen","role":"production",
//                               "power_limit_w":2500,"power_limit_s":300}},
//    "alerts":{"device_silent":true,"capacity":true,"power_limit":true,
//              "battery":true,"battery_full_pct":100,"battery_empty_pct":0,
//              "capacity_floor_w":2500}}
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace Household {

inline constexpr auto HouseholdFileName = "wwhousehold.json";
inline constexpr int FileVersion = 1;
// A file larger than this is not the program's: it is not read.
inline constexpr qint64 MaxFileBytes = 1024 * 1024;
// A name longer than this is cut off.
inline constexpr int MaxNameLength = 64;

// A device's part in the household. Grid is the P1 meter's, Battery also the
// Plug-In Battery's, by their product type; the user chooses one of
// Production, Consumption and Battery for a kWh meter or socket.
enum class Role { None, Grid, Production, Consumption, Battery };

// "production", "consumption", "battery"; empty for None and Grid.
QString RoleKey(Role role);
// The role of a key ("solar" reads as production); None for anything else.
Role RoleFromKey(const QString &key);
// True when the user may give a device of this product type a role: a kWh
// meter (SDM230, SDM630, kWh1, kWh3) or a socket.
bool RoleChoosable(const QString &productType);
// The device's part: Grid for a P1 meter, Battery for a Plug-In Battery, the
// user's choice for a kWh meter or socket, None otherwise.
Role EffectiveRole(const QString &productType, Role chosen);

// The serial as the file keys it: trimmed, lower case.
QString SerialKey(const QString &serial);

struct PowerLimit
{
    double watts = 0;  // a reading above this ...
    int seconds = 0;   // ... for at least this long is an event
    bool operator==(const PowerLimit &) const = default;
};

struct DeviceEntry
{
    QString name;         // empty: the product name
    Role role = Role::None;
    std::optional<PowerLimit> powerLimit;
    QJsonObject unknown;  // members of a newer program, kept as they were
    bool operator==(const DeviceEntry &) const = default;
};

// The defaults of the alerts.
inline constexpr double DefaultBatteryFullPct = 100;
inline constexpr double DefaultBatteryEmptyPct = 0;
// Belgium's capacity tariff charges at least 2.5 kW a month: a projection
// below it is no notice, however low the month's peak so far.
inline constexpr double DefaultCapacityFloorW = 2500;

struct AlertSettings
{
    bool deviceSilent = true; // a device not answering, and its return
    bool capacity = true;     // the quarter-hour projected above the month's peak
    bool powerLimit = true;   // a device above its power limit
    bool battery = true;      // a battery full or empty
    double batteryFullPct = DefaultBatteryFullPct;
    double batteryEmptyPct = DefaultBatteryEmptyPct;
    double capacityFloorW = DefaultCapacityFloorW;
    QJsonObject unknown;
    bool operator==(const AlertSettings &) const = default;
};

struct HouseholdSettings
{
    QHash<QString, DeviceEntry> devices; // by SerialKey
    AlertSettings alerts;
    QJsonObject unknown; // top-level members this program does not know

    // The device's entry, or an empty one.
    DeviceEntry Entry(const QString &serial) const;
    bool operator==(const HouseholdSettings &) const = default;
};

enum class FileStatus {
    Read,       // read (members of the wrong type left at their defaults)
    Missing,    // no file yet: the defaults
    Damaged,    // not a JSON object or too large: the defaults
    Unreadable, // the file cannot be opened: the defaults
};

struct ReadResult
{
    HouseholdSettings settings;
    FileStatus status = FileStatus::Missing;
};

// The settings held in bytes of a household file.
ReadResult ParseHouseholdFile(const QByteArray &bytes);
ReadResult ReadHouseholdFile(const QString &path);

// The file's bytes (indented JSON, UTF-8).
QByteArray FormatHouseholdFile(const HouseholdSettings &settings);

// Replaces the file at path atomically. A plain file there that could not be read
// as a household file is first moved aside (to "<path>.damaged-<date>-<time>"),
// so that nothing the user wrote by hand is lost. On failure *error says why,
// in Dutch.
bool SaveHouseholdFile(const QString &path, const HouseholdSettings &settings,
                       QString *error = nullptr);

// The file in the data folder.
QString HouseholdFilePath(bool create);

} // namespace Household
