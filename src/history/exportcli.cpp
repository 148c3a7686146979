// The command line's CSV export: no window, only the history file.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

#include "history/csvexport.h"
#include "history/database.h"
#include "history/queries.h"

namespace History {
namespace {

namespace fs = std::filesystem;

// How many links are followed before a target counts as a loop.
constexpr int MaxLinks = 40;

fs::path PathOf(const QString &file)
{
    return fs::path(QDir::toNativeSeparators(file).toStdU16String());
}

// Where writing file ends up: its links followed, also a link that points to
// a file that does not exist yet.
fs::path FinalTarget(const QString &file)
{
    std::error_code ec;
    fs::path p = fs::absolute(PathOf(file), ec);
    for (int i = 0; i < MaxLinks && fs::is_symlink(p, ec); ++i) {
        const fs::path next = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return fs::weakly_canonical(p, ec);
}

bool SameFolder(const fs::path &a, const fs::path &b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Why the export may not write file, or empty when it may. The data folder's
// files (the history with its journal, the device file, the settings) are
// the user's records: an export never replaces one, not by its name, not
// through a symbolic link and not through a second (hard) link.
QString Refusal(const QString &file, const QString &databasePath, const QStringList &guarded)
{
    const fs::path target = FinalTarget(file);
    const fs::path history = FinalTarget(databasePath);
    const fs::path folder = history.parent_path();
    const QString refused = QStringLiteral("%1 wordt niet overschreven: ").arg(file);
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    if (SameFolder(target.parent_path(), folder)) {
        if (exists)
            return refused
                   + QStringLiteral("het is een bestand in de gegevensmap %1; kies een bestand "
                                    "buiten die map")
                         .arg(QDir::toNativeSeparators(QFileInfo(databasePath).absolutePath()));
        // Names SQLite reads beside the history (its journal) count too.
        const QString name = QString::fromStdU16String(target.filename().u16string());
        if (name.startsWith(QString::fromStdU16String(history.filename().u16string())))
            return refused + QStringLiteral("die naam hoort bij de geschiedenis");
    }
    for (const QString &g : guarded)
        if (target == FinalTarget(g) || (exists && fs::equivalent(target, PathOf(g), ec)))
            return refused + QStringLiteral("het is een bestand van Wattwacht");
    if (exists && fs::is_regular_file(target, ec)) {
        for (const fs::directory_entry &e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file(ec) && fs::equivalent(target, e.path(), ec))
                return refused
                       + QStringLiteral("het is een tweede naam van %1 in de gegevensmap")
                             .arg(QString::fromStdU16String(e.path().filename().u16string()));
    }
    return {};
}

// A file that could not be written, in Dutch and by its name.
QString WriteProblem(const QString &file, const QFileDevice &device, const QString &detail = {})
{
    const QFileInfo info(file);
    if (!info.absoluteDir().exists())
        return QStringLiteral("%1 kan niet worden geschreven: de map %2 bestaat niet")
            .arg(file, QDir::toNativeSeparators(info.absolutePath()));
    if (info.isDir())
        return QStringLiteral("%1 kan niet worden geschreven: het is een map").arg(file);
    if (!QFileInfo(info.absolutePath()).isWritable())
        return QStringLiteral("%1 kan niet worden geschreven: geen schrijfrechten in de map %2")
            .arg(file, QDir::toNativeSeparators(info.absolutePath()));
    const QString why = detail.isEmpty() ? device.errorString() : detail;
    switch (device.error()) {
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return QStringLiteral("%1 kan niet worden geopend om te schrijven (%2)").arg(file, why);
    default:
        return QStringLiteral("%1 kan niet worden geschreven (%2)").arg(file, why);
    }
}

QString DashedName(const QString &name)
{
    return (name.size() > 1 ? QStringLiteral("--") : QStringLiteral("-")) + name;
}

} // namespace

QList<QCommandLineOption> ExportOptions()
{
    return {
        {QLatin1String(ExportOption),
         QStringLiteral("Schrijft de geschiedenis als CSV naar <bestand> (\"-\": standaarduitvoer) "
                        "en stopt."),
         QStringLiteral("bestand")},
        {QStringLiteral("device"),
         QStringLiteral("Het apparaat (serienummer) om te exporteren; nodig bij meer dan één."),
         QStringLiteral("serienummer")},
        {QStringLiteral("from"), QStringLiteral("Eerste dag (JJJJ-MM-DD) van de export."),
         QStringLiteral("datum")},
        {QStringLiteral("to"), QStringLiteral("Laatste dag (JJJJ-MM-DD) van de export, die dag "
                                              "inbegrepen."),
         QStringLiteral("datum")},
        {QStringLiteral("resolution"),
         QStringLiteral("raw, minute, quarter, hour (standaard) of day."),
         QStringLiteral("resolutie")},
    };
}

QString ParseMistake(const QCommandLineParser &parser, const QStringList &arguments,
                     const QList<QCommandLineOption> &options)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("onbekende optie: ") + DashedName(unknown.front());
    // The only other mistake an option can make is to miss its value: that
    // can only be the last argument.
    const QString last = arguments.size() > 1 ? arguments.back() : QString();
    if (last.startsWith(QLatin1Char('-')) && !last.contains(QLatin1Char('='))) {
        QString name = last;
        while (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        for (const QCommandLineOption &o : options)
            if (o.names().contains(name) && !o.valueName().isEmpty())
                return last + QStringLiteral(" mist een waarde");
    }
    return QStringLiteral("onjuiste opdrachtregel (%1)").arg(parser.errorText());
}

bool ExportRequestOf(const QCommandLineParser &parser, ExportRequest *out, QString *error)
{
    const QString option = QLatin1String(ExportOption);
    out->file = parser.value(option);
    // An option where the file name should be is a forgotten name, not a file.
    if (out->file.isEmpty()
        || (out->file.startsWith(QLatin1Char('-')) && out->file != QLatin1String(StandardOutputName))) {
        *error = QStringLiteral("--export-csv mist een bestandsnaam")
                 + (out->file.isEmpty() ? QString()
                                        : QStringLiteral(" (%1 is een optie; een bestand dat zo "
                                                         "heet schrijft u als ./%1)")
                                              .arg(out->file));
        return false;
    }
    out->device = parser.value(QStringLiteral("device"));
    if (parser.isSet(QStringLiteral("resolution"))) {
        const QString v = parser.value(QStringLiteral("resolution"));
        if (!ParseResolution(v, &out->resolution)) {
            *error = QStringLiteral("onbekende resolutie: ") + v
                     + QStringLiteral(" (raw, minute, quarter, hour of day)");
            return false;
        }
    }
    for (const char *name : {"from", "to"}) {
        const QString key = QLatin1String(name);
        if (!parser.isSet(key))
            continue;
        const QString v = parser.value(key);
        const QDate d = QDate::fromString(v, Qt::ISODate);
        if (!d.isValid()) {
            *error = QStringLiteral("ongeldige datum: ") + v + QStringLiteral(" (JJJJ-MM-DD)");
            return false;
        }
        (key == QLatin1String("from") ? out->from : out->to) = d;
    }
    if (out->from.isValid() && out->to.isValid() && out->from > out->to) {
        *error = QStringLiteral("--from (%1) ligt na --to (%2)")
                     .arg(out->from.toString(Qt::ISODate), out->to.toString(Qt::ISODate));
        return false;
    }
    return true;
}

int Export(const ExportRequest &args, const QString &databasePath, const QStringList &guarded,
           QString *messages, QIODevice *standardOutput)
{
    const bool toStandardOutput = args.file == QLatin1String(StandardOutputName);
    if (!toStandardOutput) {
        const QString refusal = Refusal(args.file, databasePath, guarded);
        if (!refusal.isEmpty()) {
            *messages = refusal;
            return ExportFailed;
        }
    }
    Connection c(QStringLiteral("ww-history-export"));
    Trouble trouble = Trouble::None;
    if (!OpenForReading(c, databasePath, &trouble)) {
        *messages = TroubleText(trouble, databasePath);
        return ExportFailed;
    }
    QSqlDatabase db = c.Db();
    qint64 device = 0;
    QString readError;
    const QList<DeviceInfo> devices = Devices(db, &readError);
    if (!readError.isEmpty()) {
        *messages = readError;
        return ExportFailed;
    }
    if (!args.device.isEmpty()) {
        device = DeviceId(db, args.device);
    } else if (devices.size() == 1) {
        device = devices.front().id;
    }
    if (device == 0) {
        QStringList keys;
        for (const DeviceInfo &d : devices)
            keys << d.key + QStringLiteral(" (") + d.type + QLatin1Char(')');
        *messages = (args.device.isEmpty() ? QStringLiteral("kies een apparaat met --device: ")
                                           : QStringLiteral("onbekend apparaat; bekend zijn: "))
                    + keys.join(QStringLiteral(", "));
        return ExportFailed;
    }
    const qint64 fromMs = args.from.isValid() ? args.from.startOfDay().toMSecsSinceEpoch()
                                              : 0;
    const qint64 toMs = args.to.isValid() ? args.to.addDays(1).startOfDay().toMSecsSinceEpoch()
                                          : QDateTime::currentMSecsSinceEpoch() + 1;
    QString error;
    if (toStandardOutput) {
        QFile out;
        if (!standardOutput) {
            if (!out.open(stdout, QIODevice::WriteOnly)) {
                *messages = WriteProblem(QStringLiteral("standaarduitvoer"), out);
                return ExportFailed;
            }
            standardOutput = &out;
        }
        const qint64 rows = WriteCsv(*standardOutput, db, device, fromMs, toMs, args.resolution,
                                     QLocale(), &error);
        if (rows < 0) {
            *messages = QStringLiteral("export naar standaarduitvoer afgebroken: ") + error;
            return ExportFailed;
        }
        *messages = QStringLiteral("%1 rijen geschreven naar standaarduitvoer").arg(rows);
        return Exported;
    }
    // The rows go to a temporary file beside the target, which takes its
    // place only when all of them are written.
    QSaveFile file(args.file);
    if (!file.open(QIODevice::WriteOnly)) {
        *messages = WriteProblem(args.file, file);
        return ExportFailed;
    }
    const qint64 rows = WriteCsv(file, db, device, fromMs, toMs, args.resolution, QLocale(),
                                 &error);
    if (rows < 0) {
        file.cancelWriting();
        *messages = QStringLiteral("%1 is niet geschreven: %2").arg(args.file, error);
        return ExportFailed;
    }
    if (!file.commit()) {
        *messages = WriteProblem(args.file, file);
        return ExportFailed;
    }
    *messages = QStringLiteral("%1 rijen geschreven naar %2").arg(rows).arg(args.file);
    return Exported;
}

int ExportFromCommandLine(const QStringList &arguments, const QString &databasePath,
                          QString *messages, const QStringList &guarded,
                          QIODevice *standardOutput)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QList<QCommandLineOption> options = ExportOptions();
    parser.addOptions(options);
    const QStringList line = QStringList{QStringLiteral("wattwacht")} + arguments;
    if (!parser.parse(line)) {
        *messages = ParseMistake(parser, line, options);
        return ExportMisused;
    }
    ExportRequest request;
    if (!ExportRequestOf(parser, &request, messages))
        return ExportMisused;
    if (!parser.positionalArguments().isEmpty()) {
        *messages = QStringLiteral("onverwacht argument: ") + parser.positionalArguments().front();
        return ExportMisused;
    }
    return Export(request, databasePath, guarded, messages, standardOutput);
}

} // namespace History
