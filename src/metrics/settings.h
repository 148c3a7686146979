// The settings of the Prometheus endpoint, kept in the integrations file of
// the data folder (INI, group [prometheus]). Off unless the user turns it on;
// bound to 127.0.0.1 unless the user chooses another address.
#pragma once

#include <QString>

namespace Metrics {

inline constexpr char DefaultAddress[] = "127.0.0.1";
inline constexpr quint16 DefaultPort = 9464;

struct Settings
{
    bool enabled = false;
    QString address = QString::fromLatin1(DefaultAddress);
    quint16 port = DefaultPort;

    bool operator==(const Settings &) const = default;
};

// "wwkoppelingen.ini": the settings of the links to other programs (the
// MQTT broker keeps its group in the same file).
QString IntegrationsFileName();
// The file in the data folder.
QString IntegrationsFilePath();

// An address the endpoint can listen on: an IPv4 or IPv6 address in
// numeric form. On failure *error says why, in Dutch.
bool ValidAddress(const QString &address, QString *error = nullptr);

// What the user is told when the endpoint listens on an address other
// computers can reach (not loopback); empty for loopback or an invalid address.
QString ExposureWarning(const QString &address);

// Reads the settings; anything missing takes its default, so does an
// invalid port. An invalid address is kept as written, so that starting the
// endpoint fails with it rather than listening somewhere else.
Settings LoadSettings(const QString &path);
// Writes them; false when the file could not be written.
bool SaveSettings(const QString &path, const Settings &settings);

// Where the endpoint serves, e.g. "http://127.0.0.1:9464/metrics".
QString EndpointUrl(const QString &address, quint16 port);

} // namespace Metrics
