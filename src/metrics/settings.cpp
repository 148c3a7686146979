/*
 * Loads and saves the endpoint's settings in an INI file, and checks, warns about and formats the
 * address it listens on. QHostAddress parses the address without any lookup, so a host name counts
 * as invalid. Loading does not check the address; ValidAddress does that separately.
 */
#include "metrics/settings.h"

#include <QHostAddress>
#include <QSettings>

#include "store/datafolder.h"

namespace Metrics {
namespace {

const QString Group = QStringLiteral("prometheus");

} // namespace

QString IntegrationsFileName()
{
    return QLatin1String(IntegrationsBaseName);
}

QString IntegrationsFilePath()
{
    return DataFolder(false) + IntegrationsFileName();
}

bool ValidAddress(const QString &address, QString *error)
{
    QHostAddress a;
    if (!a.setAddress(address.trimmed())) {
        if (error)
            *error = QStringLiteral("\"%1\" is geen IP-adres").arg(address.trimmed());
        return false;
    }
    return true;
}

QString ExposureWarning(const QString &address)
{
    QHostAddress a;
    if (!a.setAddress(address.trimmed()) || a.isLoopback())
        return {};
    return QStringLiteral("Let op: op %1 kunnen ook andere computers op het netwerk de metingen "
                          "lezen, zonder wachtwoord.")
        .arg(address.trimmed());
}

Settings LoadSettings(const QString &path)
{
    Settings s;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(Group);
    s.enabled = ini.value(QStringLiteral("enabled"), false).toBool();
    const QString address = ini.value(QStringLiteral("address")).toString().trimmed();
    if (!address.isEmpty())
        s.address = address;
    bool ok = false;
    // Read as uint so that the range test sees the real number: 70000 is refused and the default
    // stays, where a cast to quint16 first would give 4464.
    const uint port = ini.value(QStringLiteral("port")).toUInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        s.port = quint16(port);
    return s;
}

bool SaveSettings(const QString &path, const Settings &settings)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(Group);
    ini.setValue(QStringLiteral("enabled"), settings.enabled);
    ini.setValue(QStringLiteral("address"), settings.address.trimmed());
    ini.setValue(QStringLiteral("port"), uint(settings.port));
    ini.endGroup();
    // Writes now, so that status() tells about this write; keys outside the group stay in the
    // file.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString EndpointUrl(const QString &address, quint16 port)
{
    QHostAddress a(address);
    // An IPv6 address needs brackets to keep its colons apart from the port: ::1 with port 9464
    // becomes [::1]:9464.
    const QString host = a.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + a.toString() + u']'
                             : address.trimmed();
    return QStringLiteral("http://") + host + u':' + QString::number(port)
           + QStringLiteral("/metrics");
}

} // namespace Metrics
