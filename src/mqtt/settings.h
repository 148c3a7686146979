// Where readings go besides the window: the MQTT broker the user names. The
// settings live in their own file in the data folder (the device file keeps
// its format); the broker's password never does: it is in the keyring.
#pragma once

#include <QString>

#include "store/datafolder.h"

class QSettings;

namespace Mqtt {

inline constexpr quint16 DefaultPort = 1883;
inline constexpr quint16 DefaultTlsPort = 8883;
inline constexpr const char *DefaultPrefix = "wattwacht";
// Home Assistant's discovery prefix, unless the settings name another.
inline constexpr const char *DefaultDiscoveryPrefix = "homeassistant";
// The topic's limit in the protocol, in bytes of UTF-8.
inline constexpr int MaxTopicBytes = 65535;
// Room a prefix leaves in a topic for the rest of it (the device's level
// and the topic's last levels).
inline constexpr int TopicTailBytes = 1024;

struct Settings
{
    bool enabled = false;
    QString host;
    quint16 port = DefaultPort;
    QString user; // empty: no user name (and no password)
    bool tls = false;
    QString caFile; // with TLS: empty trusts the system's certificate authorities
    QString prefix = QString::fromLatin1(DefaultPrefix);
    QString discoveryPrefix = QString::fromLatin1(DefaultDiscoveryPrefix);
    // The file holds a password (never used: passwords live in the keyring).
    bool passwordInFile = false;

    bool operator==(const Settings &) const = default;
};

// The file of the links to other systems (MQTT and the metrics endpoint,
// each in a group of its own), and its path in the given data folder.
inline constexpr const char *LinksBaseName = IntegrationsBaseName;
QString LinksFileName(const QString &dataFolder);

// Reads and writes the group "mqtt" of a settings file; missing keys keep
// their defaults, a prefix is cleaned (see CleanPrefix).
Settings LoadSettings(QSettings &file);
void SaveSettings(QSettings &file, const Settings &settings);

// A topic prefix without wildcards, empty levels or surrounding slashes; the
// fallback (the default prefix) when nothing is left.
QString CleanPrefix(const QString &prefix,
                    const QString &fallback = QString::fromLatin1(DefaultPrefix));

// What the user is told about a password written in the integrations file.
QString PasswordInFileText();

// What is wrong with the settings, in Dutch, or empty when they can be used.
QString SettingsProblem(const Settings &settings);

} // namespace Mqtt
