// The command line's CSV export: no window, only the history file.
#include <QDateTime>
#include <QSaveFile>

#include "history/csvexport.h"
#include "history/database.h"
#include "history/queries.h"

namespace History {
namespace {

struct ExportArgs
{
    QString file;
    QString device;
    QDate from;
    QDate to;
    Resolution resolution = Resolution::Hour;
};

bool ParseArgs(const QStringList &args, ExportArgs *out, QString *error)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const bool known = a == QLatin1String("--export-csv") || a == QLatin1String("--device")
                           || a == QLatin1String("--from") || a == QLatin1String("--to")
                           || a == QLatin1String("--resolution");
        if (!known)
            continue;
        if (i + 1 >= args.size()) {
            *error = a + QStringLiteral(" mist een waarde");
            return false;
        }
        const QString v = args.at(++i);
        if (a == QLatin1String("--export-csv")) {
            out->file = v;
        } else if (a == QLatin1String("--device")) {
            out->device = v;
        } else if (a == QLatin1String("--resolution")) {
            if (!ParseResolution(v, &out->resolution)) {
                *error = QStringLiteral("onbekende resolutie: ") + v
                         + QStringLiteral(" (raw, minute, quarter, hour of day)");
                return false;
            }
        } else {
            const QDate d = QDate::fromString(v, Qt::ISODate);
            if (!d.isValid()) {
                *error = QStringLiteral("ongeldige datum: ") + v + QStringLiteral(" (JJJJ-MM-DD)");
                return false;
            }
            (a == QLatin1String("--from") ? out->from : out->to) = d;
        }
    }
    if (out->file.isEmpty()) {
        *error = QStringLiteral("--export-csv mist een bestandsnaam");
        return false;
    }
    return true;
}

} // namespace

int ExportFromCommandLine(const QStringList &arguments, const QString &databasePath,
                          QString *messages)
{
    ExportArgs args;
    if (!ParseArgs(arguments, &args, messages))
        return 2;
    Connection c(QStringLiteral("ww-history-export"));
    if (!OpenForReading(c, databasePath)) {
        *messages = QStringLiteral("geen geschiedenis gevonden in ") + databasePath;
        return 1;
    }
    QSqlDatabase db = c.Db();
    qint64 device = 0;
    const QList<DeviceInfo> devices = Devices(db);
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
        return 1;
    }
    const qint64 fromMs = args.from.isValid() ? args.from.startOfDay().toMSecsSinceEpoch()
                                              : 0;
    const qint64 toMs = args.to.isValid() ? args.to.addDays(1).startOfDay().toMSecsSinceEpoch()
                                          : QDateTime::currentMSecsSinceEpoch() + 1;
    QSaveFile file(args.file);
    if (!file.open(QIODevice::WriteOnly)) {
        *messages = file.errorString();
        return 1;
    }
    const qint64 rows = WriteCsv(file, db, device, fromMs, toMs, args.resolution, QLocale());
    if (rows < 0 || !file.commit()) {
        *messages = file.errorString();
        return 1;
    }
    *messages = QStringLiteral("%1 rijen geschreven naar %2").arg(rows).arg(args.file);
    return 0;
}

} // namespace History
