// The CSV export under the user's locale: header, ISO 8601 local time,
// separator and decimal sign, empty fields for what a device lacks; the
// command line with its mistakes; the data folder's files never written
// over; a damaged history that leaves no file.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "history/csvexport.h"
#include "history/database.h"
#include "history/store.h"

using namespace History;

namespace {

// Checks the CSV export at two levels: the writer called on an open database, and the command-line
// entry point with its exit code, message and output file. One hour of samples is stored once,
// before the other slots run, and the table-driven slots read that history or a copy of it. The
// test of a damaged file builds a larger history of its own, so the shared one stays whole.
// Expected times carry the offset +01:00, so they hold where local time in March 2024 is one hour
// ahead of UTC.
constexpr qint64 Sec = 1000;
// 2024-03-15 10:00:00 UTC, 11:00 in Amsterdam.
constexpr qint64 T0 = 1710496800000;

// Sets just the fields of a single-tariff reading. The same import goes into T1 and the total, and
// T2 is left alone, which is why the raw row expected below has an empty field between its two
// 100.000 values.
Sample Reading(qint64 ms, double power, double import)
{
    Sample s;
    s.device = QStringLiteral("3c39e7a1b2c3");
    s.type = QStringLiteral("HWE-P1");
    s.utcMs = ms;
    s.v[Power] = power;
    s.v[ImportT1] = import;
    s.v[ImportTotal] = import;
    s.v[ExportTotal] = 0;
    s.tariff = 1;
    return s;
}

// Asks the default locale, the same one that resolutions() hands to the writer, so expectation and
// output follow one setting.
bool Comma()
{
    return QLocale().decimalPoint() == QStringLiteral(",");
}

// Lets the expectations be written once for both kinds of locale. Under a decimal comma,
// "1234.500,,1" becomes "1234,500;;1".
QString Loc(QString text)
{
    // Writes the expectation with "," as separator and "." as decimal sign.
    if (Comma()) {
        // The separators have to go first: with the two replacements swapped, the new decimal
        // commas would be turned into semicolons as well.
        text.replace(QLatin1Char(','), QLatin1Char(';'));
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return text;
}

} // namespace

// The slots share the history in m_dir. Slots that change files on purpose work on a copy or on a
// database of their own.
class TestHistoryCsv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resolutions_data();
    void resolutions();
    void commandLine_data();
    void commandLine();
    void dataFolderFilesKept_data();
    void dataFolderFilesKept();
    void damagedPageLeavesNoFile();

private:
    // Owns the folder of the shared history and of out.csv; the folder is removed when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_path;
};

// Stores 361 samples, both ends of the hour included. The last one falls on 12:00:00 local time
// exactly and so opens a new minute, quarter and hour; the row counts 61, 5 and 2 further down
// depend on it.
void TestHistoryCsv::initTestCase()
{
    m_path = m_dir.filePath(QLatin1String(FileName));
    Connection c(QStringLiteral("fill"));
    QVERIFY(OpenForWriting(c, m_path).ok);
    Store store(c.Db());
    std::vector<Sample> batch;
    // One hour at a sample every 10 s, 1.2 kWh in all, at 1234.5 W.
    for (int i = 0; i <= 360; ++i)
        batch.push_back(Reading(T0 + i * 10 * Sec, 1234.5, 100 + i / 300.0));
    QString error;
    QVERIFY2(store.Write(batch, 0, &error), qPrintable(error));
}

// "header" is just the start of the header line, while "first" is the whole first data row. "rows"
// leaves the header out.
void TestHistoryCsv::resolutions_data()
{
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("first");
    QTest::newRow("raw") << QStringLiteral("raw") << 361
                         << QStringLiteral("tijd,vermogen_w,vermogen_l1_w")
                         << QStringLiteral("2024-03-15T11:00:00+01:00,1234.500,,,,,,,,,,,,100.000,"
                                           ",100.000,,,0.000,,,1");
    // Minute and hour rows keep the extremes in whole watts.
    QTest::newRow("minute") << QStringLiteral("minute") << 61
                            << QStringLiteral("tijd,vermogen_gem_w,vermogen_min_w")
                            << QStringLiteral("2024-03-15T11:00:00+01:00,1234.5,1235.0,1235.0,,,");
    // The 11:00 hour ends with the sample of 11:59:50, number 359, so it holds 359 / 300 = 1.197
    // kWh. The last step, 0.003 kWh, lands in the 12:00 row.
    QTest::newRow("hour") << QStringLiteral("hour") << 2
                          << QStringLiteral("tijd,vermogen_gem_w,vermogen_max_w,verbruik_t1_kwh")
                          << QStringLiteral("2024-03-15T11:00:00+01:00,1234.5,1235.0,1.197,0.000,"
                                            "1.197,0.000,0.000,0.000,1.197,0.000");
    // The day holds both hours, hence the full 1.200 kWh. Its row is stamped with local midnight,
    // which lies before the start of the range asked for, and is still expected.
    QTest::newRow("day") << QStringLiteral("day") << 1 << QStringLiteral("tijd,verbruik_t1_kwh")
                         << QStringLiteral("2024-03-15T00:00:00+01:00,1.200,0.000,1.200,0.000,"
                                           "0.000,0.000,1.200,0.000");
}

// Writes into memory, so the text can be checked without the file handling that the command line
// adds.
void TestHistoryCsv::resolutions()
{
    QFETCH(QString, resolution);
    QFETCH(int, rows);
    QFETCH(QString, header);
    QFETCH(QString, first);
    Resolution r{};
    QVERIFY(ParseResolution(resolution, &r));
    Connection c(QStringLiteral("read"));
    QVERIFY(OpenForReading(c, m_path));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The device is asked for by its database id, 1 for the one device stored here. The range runs
    // from an hour before the samples to an hour after them, and the return value counts data rows
    // without the header.
    QCOMPARE(WriteCsv(out, c.Db(), 1, T0 - 3600 * Sec, T0 + 2 * 3600 * Sec, r, QLocale()),
             qint64(rows));
    // Lines end in CRLF. The last one does too, which leaves an empty part after the split that
    // has to be skipped for the count to fit.
    const QStringList lines = QString::fromUtf8(out.data()).split(QStringLiteral("\r\n"),
                                                                  Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), rows + 1);
    QVERIFY2(lines[0].startsWith(Loc(header)), qPrintable(lines[0]));
    QCOMPARE(lines[1], Loc(first));
}

// "@out" and "@dir" are placeholders that commandLine() fills in. "lines" counts the header too,
// so it is one more than the rows in the message; -1 means that no output file may exist. Exit
// code 2 goes with a mistake in the arguments, 1 with a sound command that cannot be carried out.
void TestHistoryCsv::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lines");
    const QString file = QStringLiteral("@out");
    // Two rows are what the hourly resolution gives for these samples: 11:00 and 12:00.
    QTest::newRow("defaults") << QStringList{QStringLiteral("--export-csv"), file} << 0
                              << QStringLiteral("2 rijen") << 3;
    // The device is stored in lower case and asked for in upper case, so case must not matter. The
    // same date for --from and --to has to cover that whole day. Quarters start at 11:00, 11:15,
    // 11:30, 11:45 and 12:00, which makes five rows.
    QTest::newRow("device and days")
        << QStringList{QStringLiteral("--export-csv"), file, QStringLiteral("--device"),
                       QStringLiteral("3C39E7A1B2C3"), QStringLiteral("--from"),
                       QStringLiteral("2024-03-15"), QStringLiteral("--to"),
                       QStringLiteral("2024-03-15"), QStringLiteral("--resolution"),
                       QStringLiteral("quarter")}
        << 0 << QStringLiteral("5 rijen") << 6;
    // A range without samples is no error: the file is written with its header alone.
    QTest::newRow("day before") << QStringList{QStringLiteral("--export-csv"), file,
                                               QStringLiteral("--to"),
                                               QStringLiteral("2024-03-14")}
                                << 0 << QStringLiteral("0 rijen") << 1;
    // The message has to name the device that the history does hold, with its type, so the user
    // can pick it from there.
    QTest::newRow("unknown device")
        << QStringList{QStringLiteral("--export-csv"), file, QStringLiteral("--device"),
                       QStringLiteral("ffff")}
        << 1 << QStringLiteral("3c39e7a1b2c3 (HWE-P1)") << -1;
    QTest::newRow("bad resolution")
        << QStringList{QStringLiteral("--export-csv"), file, QStringLiteral("--resolution"),
                       QStringLiteral("week")}
        << 2 << QStringLiteral("onbekende resolutie") << -1;
    // Dates are taken in the order year, month, day; the Dutch order is refused rather than read
    // as something else.
    QTest::newRow("bad date") << QStringList{QStringLiteral("--export-csv"), file,
                                             QStringLiteral("--from"), QStringLiteral("15-03-2024")}
                              << 2 << QStringLiteral("ongeldige datum") << -1;
    QTest::newRow("no file") << QStringList{QStringLiteral("--export-csv")} << 2
                             << QStringLiteral("mist een waarde") << -1;
    // An option where the file name goes is not taken as the name.
    QTest::newRow("option for a file name")
        << QStringList{QStringLiteral("--export-csv"), QStringLiteral("--from"),
                       QStringLiteral("2024-03-15")}
        << 2 << QStringLiteral("--export-csv mist een bestandsnaam") << -1;
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--export-csv"), file, QStringLiteral("--form"),
                       QStringLiteral("2024-03-15")}
        << 2 << QStringLiteral("onbekende optie: --form") << -1;
    QTest::newRow("stray argument")
        << QStringList{QStringLiteral("--export-csv"), file, QStringLiteral("2024-03-15")}
        << 2 << QStringLiteral("onverwacht argument: 2024-03-15") << -1;
    QTest::newRow("from after to")
        << QStringList{QStringLiteral("--export-csv"), file, QStringLiteral("--from"),
                       QStringLiteral("2024-03-16"), QStringLiteral("--to"),
                       QStringLiteral("2024-03-15")}
        << 2 << QStringLiteral("--from (2024-03-16) ligt na --to (2024-03-15)") << -1;
    // The folder is not created on the way; the message has to say that the folder is what stands
    // in the way.
    QTest::newRow("folder missing")
        << QStringList{QStringLiteral("--export-csv"), QStringLiteral("@dir/geen-map/uit.csv")}
        << 1 << QStringLiteral("geen-map/uit.csv kan niet worden geschreven: de map") << -1;
}

void TestHistoryCsv::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, lines);
    const QString out = m_dir.filePath(QStringLiteral("out.csv"));
    // The rows share one output path, so a file left by an earlier row would make a later row that
    // expects none fail.
    QFile::remove(out);
    // Replaces inside each argument, not just whole arguments, so "@dir/geen-map/uit.csv" works
    // too.
    args.replaceInStrings(QStringLiteral("@out"), out);
    args.replaceInStrings(QStringLiteral("@dir"), m_dir.path());
    QString messages;
    QCOMPARE(ExportFromCommandLine(args, m_path, &messages), exitCode);
    QVERIFY2(messages.contains(message), qPrintable(messages));
    QFile f(out);
    if (lines < 0) {
        QVERIFY(!f.exists());
        return;
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Counting line ends equals counting lines because the last line is ended as well.
    QCOMPARE(f.readAll().count("\r\n"), lines);
}

// Returns an empty array for a file that cannot be opened as well as for an empty one, so callers
// that need to tell these apart compare the file names too.
QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "@data" stands for the data folder and "@out" for a separate folder. At most one of the two link
// columns is filled; with both empty the target is given as a plain path.
void TestHistoryCsv::dataFolderFilesKept_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("symbolicLink"); // the target is a link to this
    QTest::addColumn<QString>("hardLink");     // the target is a second name of this
    const QString history = QLatin1String(FileName);
    QTest::newRow("the history") << QStringLiteral("@data/") + history << QString() << QString();
    // This path is also handed to the export as a file to keep; notities.txt in the next row is
    // not, and must be kept because of the folder it is in.
    QTest::newRow("the device file")
        << QStringLiteral("@data/wwdevices.cfg") << QString() << QString();
    QTest::newRow("another file of the data folder")
        << QStringLiteral("@data/notities.txt") << QString() << QString();
    // SQLite would read a file of that name as the history's journal.
    QTest::newRow("a new journal beside the history")
        << QStringLiteral("@data/") + history + QStringLiteral("-wal") << QString() << QString();
#ifdef Q_OS_UNIX // Windows' QFile::link makes a shortcut: writing replaces it, never its target
    QTest::newRow("a symbolic link to the history")
        << QStringLiteral("@out/export.csv") << QStringLiteral("@data/") + history << QString();
    QTest::newRow("a link to a link to the device file")
        << QStringLiteral("@out/export.csv") << QStringLiteral("@out/tussen.csv") << QString();
    // The journal does not exist yet, so there is no file to compare with: writing through the
    // link would create it beside the history.
    QTest::newRow("a dangling link to a new journal")
        << QStringLiteral("@out/export.csv")
        << QStringLiteral("@data/") + history + QStringLiteral("-journal") << QString();
#endif
    // A hard link has no target to follow, and its path lies outside the data folder. Just the
    // identity of the file gives it away.
    QTest::newRow("a second name of the history")
        << QStringLiteral("@out/export.csv") << QString() << QStringLiteral("@data/") + history;
}

// Sets up the folders and any link, notes names and contents of the data folder, runs the export
// and compares. Each row gets fresh folders, so damage done in one cannot show up in another.
void TestHistoryCsv::dataFolderFilesKept()
{
    QFETCH(QString, target);
    QFETCH(QString, symbolicLink);
    QFETCH(QString, hardLink);
    QTemporaryDir out;
    // A data folder of its own, with the history, a device file and a note.
    QTemporaryDir data;
    const QString history = data.filePath(QLatin1String(FileName));
    QVERIFY(QFile::copy(m_path, history));
    for (const char *name : {"wwdevices.cfg", "notities.txt"}) {
        QFile f(data.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("van de gebruiker\n");
    }
    auto place = [&](QString text) {
        text.replace(QStringLiteral("@data"), data.path());
        return text.replace(QStringLiteral("@out"), out.path());
    };
    // Has to be filled in before the links are made, since the target is the name under which they
    // are created.
    target = place(target);
    std::error_code ec;
    if (!symbolicLink.isEmpty()) {
        // "tussen.csv" stands for a link on the way: it points to the device file.
        std::filesystem::create_symlink(
            data.filePath(QStringLiteral("wwdevices.cfg")).toStdString(),
            out.filePath(QStringLiteral("tussen.csv")).toStdString(), ec);
        // The first argument is what the link points to, the second the link itself. It may point
        // to a file that does not exist, as the dangling row needs.
        QVERIFY(QFile::link(place(symbolicLink), target));
    }
    if (!hardLink.isEmpty()) {
        // Both names of a hard link must be on one file system; the two temporary folders are made
        // in the same default place.
        std::filesystem::create_hard_link(place(hardLink).toStdString(), target.toStdString(), ec);
        QVERIFY2(!ec, ec.message().c_str());
    }
    QMap<QString, QByteArray> before;
    for (const QString &name : QDir(data.path()).entryList(QDir::Files))
        before[name] = Contents(data.filePath(name));

    QString messages;
    const QStringList args{QStringLiteral("--export-csv"), target};
    QCOMPARE(ExportFromCommandLine(args, history, &messages,
                                   {data.filePath(QStringLiteral("wwdevices.cfg"))}),
             int(ExportFailed));
    // The message must show the path as the user typed it, not the file that a link leads to.
    QVERIFY2(messages.contains(target + QStringLiteral(" wordt niet overschreven")),
             qPrintable(messages));
    QMap<QString, QByteArray> after;
    for (const QString &name : QDir(data.path()).entryList(QDir::Files))
        after[name] = Contents(data.filePath(name));
    // Comparing the names first shows which file came or went; the maps then compare the contents.
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after == before);
}

// Damages the middle of a large history and expects the export to fail while reading, after it
// could still open the file.
void TestHistoryCsv::damagedPageLeavesNoFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(FileName));
    {
        // The block closes the connection before the file is changed from outside, so the samples
        // are in the file itself and no open cache hides the damage.
        Connection c(QStringLiteral("fill-large"));
        QVERIFY(OpenForWriting(c, path).ok);
        Store store(c.Db());
        std::vector<Sample> batch;
        // Six hours at a sample every second: many pages of samples.
        for (int i = 0; i < 6 * 3600; ++i)
            batch.push_back(Reading(T0 + i * Sec, 1000 + i % 7, 100 + i / 3600.0));
        QString error;
        QVERIFY2(store.Write(batch, 0, &error), qPrintable(error));
    }
    // Scribbles over pages in the middle of the file, where the samples lie.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // Makes sure the damage stays clear of both ends: half of more than 64 blocks of 4096 bytes
    // leaves room for the 8 that are overwritten, and the start of the file, which SQLite needs to
    // open it, is untouched.
    QVERIFY(size > 64 * 4096);
    // Rounds down to a multiple of 4096: for a size of 1,000,000 the offset is 122 * 4096 =
    // 499,712.
    f.seek((size / 2) / 4096 * 4096);
    f.write(QByteArray(8 * 4096, '\x5a'));
    f.close();

    // A folder of its own, so that anything found in it afterwards must come from the export.
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("export.csv"));
    QString messages;
    QCOMPARE(ExportFromCommandLine({QStringLiteral("--export-csv"), file, QStringLiteral("--resolution"),
                                    QStringLiteral("raw")},
                                   path, &messages),
             int(ExportFailed));
    QVERIFY2(messages.contains(QStringLiteral("beschadigd")), qPrintable(messages));
    QVERIFY2(messages.contains(file), qPrintable(messages));
    // Neither the export nor a temporary file of it is left.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestHistoryCsv)
#include "test_historycsv.moc"
