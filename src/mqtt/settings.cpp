/*
 * Reads, writes, cleans and checks the MQTT settings. Prefixes go through CleanPrefix on loading
 * as well as saving, so a hand-edited file gives the same form as a saved one. Loading repairs
 * what it can with defaults, while SettingsProblem names what the user must mend.
 */
#include "mqtt/settings.h"

#include <QSettings>
#include <QStringList>

namespace Mqtt {
namespace {

const QString Group = QStringLiteral("mqtt");
const QString DiscoveryKey = QStringLiteral("discovery_prefix");

// Counts UTF-8 bytes, not characters: "é" takes two. The limit is 65535 - 1024 = 64511 bytes, and
// a prefix of exactly that size still passes.
bool TooLongForTopic(const QString &prefix)
{
    return prefix.toUtf8().size() > MaxTopicBytes - TopicTailBytes;
}

} // namespace

// "/data" and "/data/" give the same path; an empty folder gives the bare file name.
QString LinksFileName(const QString &dataFolder)
{
    QString folder = dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(LinksBaseName);
}

// Cleans level by level: "/home//#/wattwacht+/" becomes "home/wattwacht". The fallback is returned
// as given, without cleaning.
QString CleanPrefix(const QString &prefix, const QString &fallback)
{
    QStringList levels;
    for (const QString &level : prefix.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QString clean = level.trimmed();
        clean.remove(QLatin1Char('#'));
        clean.remove(QLatin1Char('+'));
        clean.remove(QChar(0));
        // Tested after the removals, because a level such as "#" only becomes empty there and
        // would leave a double slash.
        if (!clean.isEmpty())
            levels << clean;
    }
    return levels.isEmpty() ? fallback : levels.join(QLatin1Char('/'));
}

Settings LoadSettings(QSettings &file)
{
    Settings s;
    file.beginGroup(Group);
    s.enabled = file.value(QStringLiteral("enabled"), s.enabled).toBool();
    s.host = file.value(QStringLiteral("host")).toString().trimmed();
    // Read as a wide number and checked before narrowing: 70000 cast straight to quint16 would
    // become 4464. Text that is no number reads as 0 and so gives the default port too.
    const uint port = file.value(QStringLiteral("port"), s.port).toUInt();
    s.port = port >= 1 && port <= 65535 ? quint16(port) : DefaultPort;
    s.user = file.value(QStringLiteral("user")).toString();
    s.tls = file.value(QStringLiteral("tls"), s.tls).toBool();
    s.caFile = file.value(QStringLiteral("ca_file")).toString();
    s.prefix = CleanPrefix(file.value(QStringLiteral("prefix"), s.prefix).toString());
    s.discoveryPrefix = CleanPrefix(file.value(DiscoveryKey, s.discoveryPrefix).toString(),
                                    QString::fromLatin1(DefaultDiscoveryPrefix));
    // Only the key's presence is noted; its value is not read.
    s.passwordInFile = file.contains(QStringLiteral("password"));
    file.endGroup();
    return s;
}

// Writes the same keys that LoadSettings reads, except "password", which is neither written nor
// removed. passwordInFile is therefore not saved as a setting.
void SaveSettings(QSettings &file, const Settings &s)
{
    file.beginGroup(Group);
    file.setValue(QStringLiteral("enabled"), s.enabled);
    file.setValue(QStringLiteral("host"), s.host.trimmed());
    file.setValue(QStringLiteral("port"), uint(s.port));
    file.setValue(QStringLiteral("user"), s.user);
    file.setValue(QStringLiteral("tls"), s.tls);
    file.setValue(QStringLiteral("ca_file"), s.caFile);
    file.setValue(QStringLiteral("prefix"), CleanPrefix(s.prefix));
    file.setValue(DiscoveryKey, CleanPrefix(s.discoveryPrefix,
                                            QString::fromLatin1(DefaultDiscoveryPrefix)));
    file.endGroup();
    // Writes the changes out now instead of leaving it to QSettings' own moment.
    file.sync();
}

// Gives the first problem found, so the user sees one at a time. It does not look at enabled, and
// it measures the prefixes as they are given, so clean them first.
QString SettingsProblem(const Settings &s)
{
    if (s.host.trimmed().isEmpty())
        return QStringLiteral("Geef de naam of het adres van de MQTT-broker op.");
    if (s.port == 0)
        return QStringLiteral("Geef een poortnummer van 1 tot 65535 op.");
    if (TooLongForTopic(s.prefix))
        return QStringLiteral("Het topic-voorvoegsel is te lang voor een MQTT-topic (meer dan %1 "
                              "bytes); kies een korter.")
            .arg(MaxTopicBytes - TopicTailBytes);
    if (TooLongForTopic(s.discoveryPrefix))
        return QStringLiteral("Het discovery-voorvoegsel is te lang voor een MQTT-topic (meer dan "
                              "%1 bytes); kies een korter.")
            .arg(MaxTopicBytes - TopicTailBytes);
    return {};
}

QString PasswordInFileText()
{
    // Starts in lower case because the publisher puts it after "MQTT: ".
    return QStringLiteral("het wachtwoord in %1 wordt niet gebruikt: Wattwacht bewaart het "
                          "wachtwoord van de broker alleen in de sleutelbos. Haal de regel "
                          "\"password=\" weg en vul het wachtwoord in bij Koppelingen.")
        .arg(QLatin1String(LinksBaseName));
}

} // namespace Mqtt
