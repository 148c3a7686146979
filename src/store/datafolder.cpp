/*
 * Picks the folder that holds the program's data and finds out by trial whether a folder accepts
 * new files. DataFolder works through its candidates afresh at each call and caches nothing, so
 * its answer follows changes in the environment, the overrides and the folders themselves. The
 * overrides sit in function-local statics, which the setters assign through the returned
 * reference.
 */
#include "store/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "store/devicefile.h"
#include "platform/platform.h"

namespace {

constexpr qsizetype ProbeNameLength = 250;

QString &ProgramFolderOverride()
{
    static QString folder;
    return folder;
}

QString &SharedFolderOverride()
{
    static QString folder;
    return folder;
}

QString WithDelimiter(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString ProbeName(const QString &prefix)
{
    QString name = prefix;
    name.reserve(ProbeNameLength);
    auto *rng = QRandomGenerator::global();
    // The length counts the whole path, not just the file name: "/tmp/" has 5 characters, so 245
    // letters follow.
    while (name.size() < ProbeNameLength)
        name.append(QChar(u'A' + static_cast<char16_t>(rng->bounded(26))));
    return name;
}

QString ProgramFolder()
{
    if (!ProgramFolderOverride().isEmpty())
        return ProgramFolderOverride();
    // applicationDirPath() needs an application object. Without one the empty result makes
    // DataFolder skip the program folder.
    if (!QCoreApplication::instance())
        return {};
    return QCoreApplication::applicationDirPath();
}

QString SharedFolder()
{
    QString base = SharedFolderOverride();
    if (base.isEmpty())
        base = SharedAppDataFolder();
    if (base.isEmpty())
        base = QDir::homePath();
    return WithDelimiter(base) + QStringLiteral("WW_Data/");
}

} // namespace

bool IsFolderWritable(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString prefix = WithDelimiter(folder);
    // Must come before ProbeName, whose loop would add nothing here and return the folder itself
    // as the name.
    if (prefix.size() >= ProbeNameLength)
        return false;
    QString name;
    for (int tries = 0; tries < 100; ++tries) {
        name = ProbeName(prefix);
        if (!QFileInfo::exists(name))
            break;
        // An empty name after the loop means that all 100 tries hit an existing file.
        name.clear();
    }
    if (name.isEmpty())
        return false;
    QFile probe(name);
    // NewOnly makes the open fail when the file appeared after the check above, so another
    // program's file is neither emptied nor removed below.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool writable = QFileInfo::exists(name);
    probe.close();
    probe.remove();
    return writable;
}

QString DataFolder(bool create)
{
    const QString fromEnv = qEnvironmentVariable("WATTWACHT_DATA_DIR");
    if (!fromEnv.isEmpty()) {
        const QString folder = WithDelimiter(fromEnv);
        if (create)
            QDir().mkpath(folder);
        return folder;
    }
    const QString program = ProgramFolder();
    // The probe comes last, so it is written only to a folder that holds a device file.
    if (!program.isEmpty() && QFileInfo::exists(WithDelimiter(program) + DeviceFileBaseName())
        && IsFolderWritable(program))
        return WithDelimiter(program);
    const QString shared = SharedFolder();
    if (create)
        QDir().mkpath(shared);
    return shared;
}

void SetProgramFolderOverride(const QString &folder)
{
    ProgramFolderOverride() = folder;
}

void SetSharedFolderOverride(const QString &folder)
{
    SharedFolderOverride() = folder;
}
