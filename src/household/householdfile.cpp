/*
 * Reads and writes the household settings as JSON, and decides which role a device has. Reading
 * goes from path to bytes to settings, with a status that tells a missing file from a damaged or
 * unreadable one; a bad member falls back on its own without spoiling the rest. Members that are
 * not recognised travel along in the unknown objects and form the base on which the next save is
 * built. Saving first looks at what is on disk, moves an unreadable file aside, and then writes
 * the new one. Serials pass through SerialKey on reading, lookup and writing, so that the three
 * agree.
 */
#include "household/householdfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cmath>

#include "store/catalogue.h"
#include "store/datafolder.h"
#include "store/devicefile.h"

namespace Household {
namespace {

// A member's key is used by the reader, the writer and a Without list. If it were left out of the
// Without list, its old value would also sit in unknown, and a name or limit the user has cleared
// would come back at the next save.
const QString VersionKey = QStringLiteral("version");
const QString DevicesKey = QStringLiteral("devices");
const QString AlertsKey = QStringLiteral("alerts");
const QString NameKey = QStringLiteral("name");
const QString RoleMember = QStringLiteral("role");
const QString LimitWattsKey = QStringLiteral("power_limit_w");
const QString LimitSecondsKey = QStringLiteral("power_limit_s");
const QString SilentKey = QStringLiteral("device_silent");
const QString CapacityKey = QStringLiteral("capacity");
const QString PowerLimitKey = QStringLiteral("power_limit");
const QString BatteryKey = QStringLiteral("battery");
const QString FullKey = QStringLiteral("battery_full_pct");
const QString EmptyKey = QStringLiteral("battery_empty_pct");
const QString FloorKey = QStringLiteral("capacity_floor_w");

// A power limit no household socket or meter can pass, and a duration of
// more than a day, are typing errors: the limit is left out.
constexpr double MaxLimitWatts = 1e6;
constexpr int MaxLimitSeconds = 24 * 60 * 60;
constexpr double MaxPercent = 100;
constexpr double MaxFloorWatts = 1e6;

// A name as the file may hold it: no control characters, not too long.
QString CleanName(const QString &raw)
{
    QString name;
    // The loop sees single UTF-16 units, so a character stored as a surrogate pair, such as most
    // emoji, is dropped whole. Spaces at the ends are trimmed before the length is cut and do not
    // count towards it.
    for (const QChar c : raw)
        if (!c.isNonCharacter() && c.category() != QChar::Other_Control
            && c.category() != QChar::Other_Format && !c.isSurrogate())
            name.append(c);
    return name.trimmed().left(MaxNameLength);
}

// A value out of range is replaced by the fallback, not moved to the nearest bound: a
// battery_empty_pct of 150 reads as 0, not 100. A number written as a string also gives the
// fallback.
double Number(const QJsonObject &o, const QString &key, double lowest, double highest,
              double fallback)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    return std::isfinite(d) && d >= lowest && d <= highest ? d : fallback;
}

bool Flag(const QJsonObject &o, const QString &key, bool fallback)
{
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

// o is a copy, so the caller's object keeps its members.
QJsonObject Without(QJsonObject o, std::initializer_list<const QString *> known)
{
    for (const QString *k : known)
        o.remove(*k);
    return o;
}

DeviceEntry EntryFrom(const QJsonObject &o)
{
    DeviceEntry e;
    e.name = CleanName(o.value(NameKey).toString());
    e.role = RoleFromKey(o.value(RoleMember).toString());
    // -1 lies outside the accepted ranges and so marks a missing or wrong member. A limit needs
    // both members: 2500 W with 300 s is kept, 2500 W alone is not. Zero watts means no limit,
    // while zero seconds is a valid duration.
    const double watts = Number(o, LimitWattsKey, 0, MaxLimitWatts, -1);
    const double seconds = Number(o, LimitSecondsKey, 0, MaxLimitSeconds, -1);
    if (watts > 0 && seconds >= 0)
        e.powerLimit = PowerLimit{watts, int(seconds)};
    e.unknown = Without(o, {&NameKey, &RoleMember, &LimitWattsKey, &LimitSecondsKey});
    return e;
}

AlertSettings AlertsFrom(const QJsonObject &o)
{
    // Starts from the struct's defaults and passes each one as its own fallback, so an empty
    // object gives the default settings.
    AlertSettings a;
    a.deviceSilent = Flag(o, SilentKey, a.deviceSilent);
    a.capacity = Flag(o, CapacityKey, a.capacity);
    a.powerLimit = Flag(o, PowerLimitKey, a.powerLimit);
    a.battery = Flag(o, BatteryKey, a.battery);
    a.batteryFullPct = Number(o, FullKey, 0, MaxPercent, a.batteryFullPct);
    a.batteryEmptyPct = Number(o, EmptyKey, 0, MaxPercent, a.batteryEmptyPct);
    // The empty level must stay below the full level. If not, both are reset, since either could
    // be the wrong one: full 20 with empty 30 becomes 100 and 0. An empty level of 100 with no
    // full level given also ends here, as the full level defaults to 100.
    if (a.batteryEmptyPct >= a.batteryFullPct) {
        a.batteryFullPct = DefaultBatteryFullPct;
        a.batteryEmptyPct = DefaultBatteryEmptyPct;
    }
    a.capacityFloorW = Number(o, FloorKey, 0, MaxFloorWatts, a.capacityFloorW);
    a.unknown = Without(o, {&SilentKey, &CapacityKey, &PowerLimitKey, &BatteryKey, &FullKey,
                            &EmptyKey, &FloorKey});
    return a;
}

} // namespace

QString RoleKey(Role role)
{
    switch (role) {
    case Role::Production:
        return QStringLiteral("production");
    case Role::Consumption:
        return QStringLiteral("consumption");
    case Role::Battery:
        return QStringLiteral("battery");
    // These have no key, so FormatHouseholdFile writes no role member for them, and reading that
    // back gives None.
    case Role::None:
    case Role::Grid:
        break;
    }
    return {};
}

Role RoleFromKey(const QString &key)
{
    // Keys typed by hand may differ in case or have spaces around them. "solar" is accepted here
    // but is saved again as "production", the key RoleKey gives.
    const QString k = key.trimmed().toLower();
    if (k == QLatin1String("production") || k == QLatin1String("solar"))
        return Role::Production;
    if (k == QLatin1String("consumption"))
        return Role::Consumption;
    if (k == QLatin1String("battery"))
        return Role::Battery;
    return Role::None;
}

bool RoleChoosable(const QString &productType)
{
    switch (DeviceKind(productType)) {
    case Kind::Socket:
    case Kind::SDM230:
    case Kind::SDM630:
    case Kind::KWH1:
    case Kind::KWH3:
        return true;
    default:
        return false;
    }
}

// The product type goes before the user's choice: a chosen role is ignored for a P1 meter and a
// Plug-In Battery. Grid cannot be chosen, so it turns into None for a socket or kWh meter.
Role EffectiveRole(const QString &productType, Role chosen)
{
    const int kind = DeviceKind(productType);
    if (kind == Kind::P1)
        return Role::Grid;
    if (kind == Kind::Battery)
        return Role::Battery;
    return RoleChoosable(productType) && chosen != Role::Grid ? chosen : Role::None;
}

QString SerialKey(const QString &serial)
{
    return serial.trimmed().toLower();
}

DeviceEntry HouseholdSettings::Entry(const QString &serial) const
{
    // value() gives a default entry for an unknown serial and does not add it to the hash.
    return devices.value(SerialKey(serial));
}

ReadResult ParseHouseholdFile(const QByteArray &bytes)
{
    ReadResult r;
    if (bytes.size() > MaxFileBytes) {
        r.status = FileStatus::Damaged;
        return r;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        r.status = FileStatus::Damaged;
        return r;
    }
    // From here the status stays Read: a member of the wrong type lower down becomes an empty
    // object or a default.
    r.status = FileStatus::Read;
    const QJsonObject root = doc.object();
    const QJsonObject devices = root.value(DevicesKey).toObject();
    // Two keys that differ just in case or outer spaces, such as "5C2F" and "5c2f", come to the
    // same SerialKey; the one met last replaces the other.
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        const QString key = SerialKey(it.key());
        if (key.isEmpty() || !it.value().isObject())
            continue;
        r.settings.devices.insert(key, EntryFrom(it.value().toObject()));
    }
    r.settings.alerts = AlertsFrom(root.value(AlertsKey).toObject());
    r.settings.unknown = Without(root, {&VersionKey, &DevicesKey, &AlertsKey});
    return r;
}

ReadResult ReadHouseholdFile(const QString &path)
{
    QFile f(path);
    // The default ReadResult has the status Missing.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return {{}, FileStatus::Unreadable};
    if (f.size() > MaxFileBytes)
        return {{}, FileStatus::Damaged};
    // Reading at most one byte over the limit bounds the memory used even if the file has grown
    // since the size check, and that one byte is enough for ParseHouseholdFile to call it Damaged.
    return ParseHouseholdFile(f.read(MaxFileBytes + 1));
}

QByteArray FormatHouseholdFile(const HouseholdSettings &s)
{
    // The unknown members go in first and the known ones after them, so a known member wins when
    // both have the same key. The device entries and the alerts below are built in the same order.
    QJsonObject root = s.unknown;
    root.insert(VersionKey, FileVersion);
    QJsonObject devices;
    for (auto it = s.devices.begin(); it != s.devices.end(); ++it) {
        const DeviceEntry &e = it.value();
        QJsonObject o = e.unknown;
        const QString name = CleanName(e.name);
        if (!name.isEmpty())
            o.insert(NameKey, name);
        const QString role = RoleKey(e.role);
        if (!role.isEmpty())
            o.insert(RoleMember, role);
        if (e.powerLimit) {
            o.insert(LimitWattsKey, e.powerLimit->watts);
            o.insert(LimitSecondsKey, e.powerLimit->seconds);
        }
        const QString key = SerialKey(it.key());
        // An entry with no name, role, limit or unknown members says nothing more than an absent
        // one, so it is left out.
        if (!key.isEmpty() && !o.isEmpty())
            devices.insert(key, o);
    }
    root.insert(DevicesKey, devices);
    QJsonObject alerts = s.alerts.unknown;
    alerts.insert(SilentKey, s.alerts.deviceSilent);
    alerts.insert(CapacityKey, s.alerts.capacity);
    alerts.insert(PowerLimitKey, s.alerts.powerLimit);
    alerts.insert(BatteryKey, s.alerts.battery);
    alerts.insert(FullKey, s.alerts.batteryFullPct);
    alerts.insert(EmptyKey, s.alerts.batteryEmptyPct);
    alerts.insert(FloorKey, s.alerts.capacityFloorW);
    root.insert(AlertsKey, alerts);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool SaveHouseholdFile(const QString &path, const HouseholdSettings &settings, QString *error)
{
    // The status is read afresh, as the file may have changed since the settings were loaded. A
    // missing file needs no moving.
    const FileStatus before = ReadHouseholdFile(path).status;
    if (QFileInfo(path).isFile()
        && (before == FileStatus::Damaged || before == FileStatus::Unreadable)) {
        const QString aside = path + QStringLiteral(".damaged-")
                              + QDateTime::currentDateTime().toString(
                                  QStringLiteral("yyyyMMdd-HHmmss"));
        // QFile::rename does not overwrite an existing file. If it fails, the save stops here,
        // before the unreadable file could be replaced.
        if (!QFile::rename(path, aside)) {
            if (error)
                *error = QStringLiteral("Het onleesbare bestand %1 kan niet opzij worden gezet.")
                             .arg(path);
            return false;
        }
    }
    return WriteFileAtomically(path, FormatHouseholdFile(settings), error);
}

QString HouseholdFilePath(bool create)
{
    return DataFolder(create) + QLatin1String(HouseholdFileName);
}

} // namespace Household
