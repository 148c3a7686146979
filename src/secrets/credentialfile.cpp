/*
 * Finds the file with the recorder's secrets and turns it into a table of entries, or into the
 * reason why it can't be used. CredentialFilePath picks the path, ReadCredentialFile checks and
 * parses what is there, and CredentialProblemText puts a failure into words. A failure travels in
 * the problem field of the returned struct, with entries left empty and the path kept for the
 * message.
 */
#include "secrets/credentialfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace Secrets {
namespace {

// Any of these and the secrets are not the owner's alone.
constexpr QFileDevice::Permissions OthersMayTouch = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                    | QFileDevice::ReadOther | QFileDevice::WriteOther;

const QString DeviceTokenPrefix = QStringLiteral("device-token/");

} // namespace

QString CredentialFilePath(const QString &integrationsFile)
{
    const QString directory = qEnvironmentVariable(CredentialsDirectoryVariable);
    if (!directory.isEmpty()) {
        const QString credential = QDir(directory).filePath(QLatin1String(CredentialName));
        // A credentials directory without this entry doesn't end the search: the integrations file
        // is still looked at.
        if (QFileInfo::exists(credential))
            return credential;
    }
    if (!QFileInfo::exists(integrationsFile))
        return {};
    QSettings settings(integrationsFile, QSettings::IniFormat);
    const QString named = settings.value(QStringLiteral("secrets/file")).toString().trimmed();
    if (named.isEmpty())
        return {};
    // absoluteFilePath leaves an absolute name as it is; a relative "keys.txt" named in
    // /etc/app/main.ini becomes /etc/app/keys.txt.
    return QDir::cleanPath(QFileInfo(integrationsFile).absoluteDir().absoluteFilePath(named));
}

CredentialFile ReadCredentialFile(const QString &path)
{
    CredentialFile file;
    file.path = path;
    // No path is not a problem: entries stay empty and problem stays None.
    if (path.isEmpty())
        return file;
    const QFileInfo info(path);
    if (!info.exists()) {
        file.problem = CredentialProblem::Missing;
        return file;
    }
    // One group or other bit is enough: mode 0640 is refused, 0600 passes. The test comes before
    // the file is opened, so a refused file is not read.
    if (info.permissions() & OthersMayTouch) {
        file.problem = CredentialProblem::OpenToOthers;
        return file;
    }
    QFile in(path);
    if (!info.isFile() || !in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        file.problem = CredentialProblem::Unreadable;
        return file;
    }
    const QString text = QString::fromUtf8(in.readAll());
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // equals is -1 for a line without "=" and 0 for one without a name; neither gives an
        // entry.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        QString name = trimmed.left(equals).trimmed();
        // A device's serial is written in either case; the keyring's name
        // has it in lower case.
        if (name.startsWith(DeviceTokenPrefix, Qt::CaseInsensitive))
            name = name.toLower();
        // The first "=" splits the line, so "a=b=c" stores "b=c" under "a". A later line with the
        // same name replaces the earlier one.
        file.entries.insert(name, trimmed.mid(equals + 1).trimmed());
    }
    return file;
}

QString CredentialProblemText(const CredentialFile &file)
{
    switch (file.problem) {
    case CredentialProblem::None:
        return {};
    case CredentialProblem::Missing:
        return QStringLiteral("het geheimenbestand %1 bestaat niet").arg(file.path);
    case CredentialProblem::OpenToOthers:
        return QStringLiteral("het geheimenbestand %1 is geweigerd: anderen dan de eigenaar kunnen "
                              "het lezen of wijzigen; maak het alleen voor de eigenaar toegankelijk "
                              "(chmod 600)")
            .arg(file.path);
    case CredentialProblem::Unreadable:
        return QStringLiteral("het geheimenbestand %1 kan niet worden gelezen").arg(file.path);
    }
    return {};
}

} // namespace Secrets
