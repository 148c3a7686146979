// The history as CSV: a header row, the time in ISO 8601 local time and one
// column per quantity, in UTF-8. Under a locale with a decimal comma the
// fields are separated by ";" and numbers have a decimal comma (as Dutch
// spreadsheet programs read it), otherwise by "," with points.
#pragma once

#include <QIODevice>
#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace History {

enum class Resolution { Raw, Minute, Quarter, Hour, Day };

// "raw", "minute", "quarter", "hour" or "day".
bool ParseResolution(const QString &text, Resolution *resolution);

struct CsvStyle
{
    QChar separator;
    QChar decimal;
};
CsvStyle CsvStyleFor(const QLocale &locale);

// Writes the device's rows in [fromMs, toMs). Returns the number of data rows,
// or -1 when writing failed.
qint64 WriteCsv(QIODevice &out, QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                Resolution resolution, const QLocale &locale);

// The command line: --export-csv FILE [--device SERIAL] [--from DATE]
// [--to DATE] [--resolution raw|minute|quarter|hour|day]. Dates are
// yyyy-MM-dd in local time; --to includes its day. Writes to databasePath's
// history; messages go to errors. Returns the exit code.
int ExportFromCommandLine(const QStringList &arguments, const QString &databasePath,
                          QString *messages);

} // namespace History
