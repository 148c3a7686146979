// The history as CSV: a header row, the time in ISO 8601 local time and one
// column per quantity, in UTF-8. Under a locale with a decimal comma the
// fields are separated by ";" and numbers have a decimal comma (as Dutch
// spreadsheet programs read it), otherwise by "," with points.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDate>
#include <QIODevice>
#include <QList>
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
// or -1 when reading the history or writing failed (why in error, in Dutch):
// what was written then is not the whole and must not be kept.
qint64 WriteCsv(QIODevice &out, QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                Resolution resolution, const QLocale &locale, QString *error = nullptr);

// The command line: --export-csv FILE [--device SERIAL] [--from DATE]
// [--to DATE] [--resolution raw|minute|quarter|hour|day]. Dates are
// yyyy-MM-dd in local time; --to includes its day. FILE "-" is standard
// output.
enum ExportExit : int { Exported = 0, ExportFailed = 1, ExportMisused = 2 };

inline constexpr auto ExportOption = "export-csv";
inline constexpr auto StandardOutputName = "-";

struct ExportRequest
{
    QString file;
    QString device;
    QDate from;
    QDate to;
    Resolution resolution = Resolution::Hour;
};

// The export's options, for the program's own parser.
QList<QCommandLineOption> ExportOptions();
// Reads the export's options from a parser that has parsed the command line;
// false with why (in Dutch) in error.
bool ExportRequestOf(const QCommandLineParser &parser, ExportRequest *request, QString *error);
// Why a parse failed, in Dutch: an unknown option or one without its value.
QString ParseMistake(const QCommandLineParser &parser, const QStringList &arguments,
                     const QList<QCommandLineOption> &options);

// Writes the export from the history at databasePath. It never writes onto a
// file of the history's folder (the data folder), onto the names the history
// will use there or onto guarded, nor through a link to any of them; a read
// error leaves no file. Messages (in Dutch) go to messages. Returns an
// ExportExit.
int Export(const ExportRequest &request, const QString &databasePath,
           const QStringList &guarded, QString *messages, QIODevice *standardOutput);

// The same from the arguments after the program's name, with only the
// export's options known.
int ExportFromCommandLine(const QStringList &arguments, const QString &databasePath,
                          QString *messages, const QStringList &guarded = {},
                          QIODevice *standardOutput = nullptr);

} // namespace History
