// The history file: a fresh one, an older one brought up to date, damaged or
// foreign files moved aside, a newer version's file left alone, batches and
// what the queries read back, pruning, and the writer thread through a
// folder that cannot be written or a full disk.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "history/csvexport.h"
#include "history/database.h"
#include "history/queries.h"
#include "history/recorder.h"
#include "history/store.h"

using namespace History;

namespace {

constexpr qint64 Sec = 1000;

// Builds one sample with made-up readings. The tests rely on its fixed ratios: L1 and L2 each
// carry half of the power, and the total import is T1 plus a constant 100, so P1(t, 1000, 10)
// gives 500 W per phase and a total of 110. The other phase voltages are not set, which lets
// writeAndRead() check that an absent value comes back absent.
Sample P1(qint64 ms, double power, double importT1)
{
    Sample s;
    s.device = QStringLiteral("3c39e7a1b2c3");
    s.type = QStringLiteral("HWE-P1");
    s.utcMs = ms;
    s.v[Power] = power;
    s.v[PowerL1] = power / 2;
    s.v[PowerL2] = power / 2;
    s.v[PowerL3] = 0;
    s.v[VoltageL1] = 230.1;
    s.v[ImportT1] = importT1;
    s.v[ImportT2] = 100;
    s.v[ImportTotal] = importT1 + 100;
    s.v[Gas] = 2569.646;
    s.gasStamp = 240315100000;
    s.tariff = 1;
    return s;
}

QString Pragma(QSqlDatabase db, const QString &name)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA ") + name) && q.next() ? q.value(0).toString() : QString();
}

// Gives -1 when the query fails, for instance because the table does not exist, so a comparison
// with 0 proves both that the table is there and that it is empty.
int Rows(QSqlDatabase db, const QString &table)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next() ? q.value(0).toInt()
                                                                            : -1;
}

// Finds moved-aside files by their name pattern in the folder itself, independent of the path that
// OpenResult reports.
QStringList MovedAside(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("wwhistory-unusable-*.sqlite")}, QDir::Files);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name. The tests share no files: each has its own temporary
// folder that goes when the test returns. Most open the file through a Connection under a name of
// its own and work on it with Store or the query functions; the recorder tests leave the opening
// to the Recorder and watch its signals and committed count.
class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    // First, so that no database has been opened in this program before.
    void writerThreadFirstToOpen();
    void freshFile();
    void upgradeKeepsData();
    void unusableFileMovedAside_data();
    void unusableFileMovedAside();
    void newerVersionLeftAlone();
    void writeAndRead();
    void counterStateSurvivesReopen();
    void prune();
    void recorderCommitsInBatches();
    void recorderResumesAfterUnwritableFolder();
    void recorderResumesAfterFullDisk();
};

// The writer thread is the program's first user of a database: it ends
// cleanly (on Windows the driver search used to leave the thread an object
// that crashed the program as the thread ended).
void TestHistoryStore::writerThreadFirstToOpen()
{
    QTemporaryDir dir;
    Recorder::Options o;
    o.path = dir.filePath(QLatin1String(FileName));
    {
        // The inner scope destroys the recorder, and so ends its writing, before the file is
        // opened for reading below.
        Recorder recorder(o);
        recorder.Record(P1(QDateTime::currentMSecsSinceEpoch(), 100, 1));
        // A true result from Flush() means the sample is committed, so the count can be compared
        // at once without waiting.
        QVERIFY(recorder.Flush());
        QCOMPARE(recorder.CommittedCount(), qint64(1));
    }
    Connection c(QStringLiteral("first-reader"));
    QVERIFY(OpenForReading(c, o.path));
    QCOMPARE(Rows(c.Db(), QStringLiteral("samples")), 1);
}

void TestHistoryStore::freshFile()
{
    QTemporaryDir dir;
    Connection c(QStringLiteral("fresh"));
    // The path does not exist yet, so this opening has to create the file and bring it to the
    // current schema.
    const OpenResult r = OpenForWriting(c, dir.filePath(QLatin1String(FileName)));
    QVERIFY2(r.ok, qPrintable(r.error));
    // There was no earlier file, so nothing may be reported as moved.
    QVERIFY(r.movedAside.isEmpty());
    QCOMPARE(VersionOf(c.Db()), SchemaVersion);
    QCOMPARE(Pragma(c.Db(), QStringLiteral("journal_mode")), QStringLiteral("wal"));
    QCOMPARE(Pragma(c.Db(), QStringLiteral("application_id")).toInt(), ApplicationId);
}

// Builds a file at schema version 1, closes it, and opens it the normal way. The old rows must
// survive, and what later versions added must be there.
void TestHistoryStore::upgradeKeepsData()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(FileName));
    {
        // A file as the first version left it, with a device and an hour.
        Connection c(QStringLiteral("old"));
        QSqlDatabase db = c.Db();
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QString error;
        // Stops at version 1 instead of going on to SchemaVersion, which leaves the later steps
        // for OpenForWriting() to do.
        QVERIFY2(UpgradeSchema(db, 1, &error), qPrintable(error));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO devices(key,type) VALUES('aa','HWE-P1')")));
        // Device 1 is the row inserted just before: the first one in a new table gets id 1.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO hours(device,t,n,psum,d_imp) "
                                      "VALUES(1,3600,1,100,1.5)")));
    }
    Connection c(QStringLiteral("new"));
    const OpenResult r = OpenForWriting(c, path);
    QVERIFY2(r.ok, qPrintable(r.error));
    // An older file is upgraded in place; being old is no reason to move it aside.
    QVERIFY(r.movedAside.isEmpty());
    QCOMPARE(VersionOf(c.Db()), SchemaVersion);
    QCOMPARE(Rows(c.Db(), QStringLiteral("hours")), 1);
    // Zero rather than -1 shows that the upgrade created the table; it has no rows because the old
    // file held no such data.
    QCOMPARE(Rows(c.Db(), QStringLiteral("quarters")), 0);
    QSqlQuery q(c.Db());
    // No row is read. The query fails if the upgrade did not add the column, and that is all it
    // checks.
    QVERIFY(q.exec(QStringLiteral("SELECT tariff FROM samples")));
}

// The three ways a file can be unusable: not a database at all, a sound database with other
// tables, and a database whose header reads well but whose content does not.
void TestHistoryStore::unusableFileMovedAside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << QStringLiteral("text");
    QTest::newRow("another program's database") << QStringLiteral("foreign");
    QTest::newRow("damaged pages") << QStringLiteral("damaged");
}

void TestHistoryStore::unusableFileMovedAside()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(FileName));
    if (kind == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 400 lines of 14 bytes make 5600 bytes, so the file is far longer than a database header
        // and cannot pass for an empty or new one.
        f.write(QByteArray("tijd;vermogen\n").repeated(400));
    } else {
        {
            Connection c(QStringLiteral("make"));
            QSqlDatabase db = c.Db();
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE t(a TEXT)")));
            // One transaction around the inserts spares a separate commit for each of the 300
            // rows.
            QVERIFY(db.transaction());
            // 300 rows of 200 characters are 60,000 bytes of text, so the file reaches well past
            // the 12,288 bytes up to which the damaged case overwrites it.
            for (int i = 0; i < 300; ++i)
                QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES('%1')")
                                   .arg(QString(200, QLatin1Char('x')))));
            QVERIFY(db.commit());
        }
        if (kind == QLatin1String("damaged")) {
            // Scribbles over the second page onwards: the header stays fine.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Bytes 4096 up to 12,288 are replaced within the existing file; its length stays the
            // same.
            f.seek(4096);
            f.write(QByteArray(8192, '\x5a'));
        }
    }
    // The lambda closes the file again before the store opens it. An open handle could block the
    // rename on Windows.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    Connection c(QStringLiteral("open"));
    const OpenResult r = OpenForWriting(c, path);
    // An unusable file is no failure for the caller: opening succeeds with a new file in its
    // place.
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(!r.movedAside.isEmpty());
    QCOMPARE(MovedAside(dir.path()).size(), 1);
    // The reported path must lead to the moved file as it stands, without adding the folder.
    QFile aside(r.movedAside);
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), before); // nothing of it lost
    QCOMPARE(VersionOf(c.Db()), SchemaVersion);
    // The new file starts with the history tables in place and takes nothing over from the old
    // one.
    QCOMPARE(Rows(c.Db(), QStringLiteral("devices")), 0);
}

// A newer Wattwacht's history is neither moved aside nor written: the
// recorder, the reader and the export each say whose it is.
void TestHistoryStore::newerVersionLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(FileName));
    {
        Connection c(QStringLiteral("make"));
        QVERIFY(OpenForWriting(c, path).ok);
        Store store(c.Db());
        QString error;
        // Puts real data in the file, so that the comparison at the end would notice a loss of
        // content and not just of an empty schema.
        QVERIFY2(store.Write({P1(1710496800000, 100, 1)}, 0, &error), qPrintable(error));
        QSqlQuery q(c.Db());
        // One above the current version is enough to make the file look as if a later program
        // wrote it.
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion + 1)));
    }
    // The bytes and the list of files are taken once the writing scope has ended. Everything tried
    // after this point must leave both the same.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);

    {
        Connection c(QStringLiteral("write"));
        const OpenResult r = OpenForWriting(c, path);
        QVERIFY(!r.ok);
        QCOMPARE(r.trouble, Trouble::NewerVersion);
        // The newer version is told apart from an unusable file: opening fails, but the file keeps
        // its name.
        QVERIFY(r.movedAside.isEmpty());
    }
    {
        Recorder::Options o;
        o.path = path;
        o.batchMs = 50;
        // Retrying after 100 ms gives the recorder the chance to try again while the test waits;
        // the expected number of problems is still one.
        o.retryMs = 100;
        Recorder recorder(o);
        QSignalSpy problems(&recorder, &Recorder::Problem);
        recorder.Record(P1(QDateTime::currentMSecsSinceEpoch(), 100, 2));
        // Nothing can be committed to this file, so Flush() has to return false instead of waiting
        // for a success.
        QVERIFY(!recorder.Flush());
        QTRY_COMPARE(problems.size(), 1);
        const QString text = problems.at(0).at(0).toString();
        QVERIFY2(text.contains(QStringLiteral("nieuwere Wattwacht")), qPrintable(text));
        QCOMPARE(recorder.CommittedCount(), qint64(0));
    }
    {
        Connection c(QStringLiteral("read"));
        Trouble why = Trouble::None;
        // The reader has no OpenResult; it passes the reason through the optional last argument.
        QVERIFY(!OpenForReading(c, path, &why));
        QCOMPARE(why, Trouble::NewerVersion);
    }
    QString messages;
    // The export's target lies one level above the temporary folder, so a file made there could
    // not disturb the list of files compared below. The process id keeps test runs at the same
    // time apart.
    QCOMPARE(ExportFromCommandLine({QStringLiteral("--export-csv"),
                                    dir.filePath(QStringLiteral("../uit-%1.csv")
                                                     .arg(QCoreApplication::applicationPid()))},
                                   path, &messages),
             int(ExportFailed));
    QVERIFY2(messages.contains(QStringLiteral("nieuwere Wattwacht")), qPrintable(messages));

    // Checked after the scopes above have ended. An extra name here would mean a moved, new or
    // left-over file beside the history.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), filesBefore);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == before);
}

// Writes three minutes of samples at once and reads them back at each level: the samples
// themselves, the minute averages, and the energy per hour and per quarter. The expected numbers
// follow from the ramp: power runs from 1000 to 1179 W and import from 10.000 to 10.179 kWh.
void TestHistoryStore::writeAndRead()
{
    QTemporaryDir dir;
    Connection c(QStringLiteral("rw"));
    QVERIFY(OpenForWriting(c, dir.filePath(QLatin1String(FileName))).ok);
    Store store(c.Db());
    // The start lies exactly on an hour, so it is also the start of a minute and a quarter, and
    // the 180 samples fill three whole minutes.
    const qint64 t0 = 1710496800000; // 2024-03-15 10:00 UTC
    std::vector<Sample> batch;
    for (int i = 0; i < 180; ++i) // three minutes, a sample a second
        batch.push_back(P1(t0 + i * Sec, 1000 + i, 10 + i * 0.001));
    QString error;
    QVERIFY2(store.Write(batch, 0, &error), qPrintable(error));

    // P1() writes the device key in lower case; asking for it in capitals must find the same
    // device.
    const qint64 device = DeviceId(c.Db(), QStringLiteral("3C39E7A1B2C3"));
    QVERIFY(device > 0);
    // The end of the range does not count: ten seconds from t0 give the samples at 0 to 9 s, not
    // eleven.
    const auto samples = Samples(c.Db(), device, t0, t0 + 10 * Sec);
    QCOMPARE(samples.size(), size_t(10));
    QCOMPARE(samples[1].v[Power], 1001.0);
    QCOMPARE(samples[1].v[VoltageL1], 230.1);
    QCOMPARE(samples[1].v[ImportT1], 10.001);
    // A value that was never measured must read back as absent and not as 0 V.
    QVERIFY(!Has(samples[1].v[VoltageL2]));
    QCOMPARE(samples[1].gasStamp, qint64(240315100000));
    QCOMPARE(samples[1].tariff, 1);

    const auto minutes = PowerLine(c.Db(), device, t0, t0 + 3 * 60 * Sec, LineSource::Minutes);
    QCOMPARE(minutes.size(), size_t(3));
    // The mean of 1000, 1001, up to 1059 is (1000 + 1059) / 2 = 1029.5, and phase L1 holds half of
    // that, 514.75.
    QCOMPARE(minutes[0].power, 1029.5);
    QCOMPARE(minutes[0].min, 1000.0);
    QCOMPARE(minutes[0].max, 1059.0);
    QCOMPARE(minutes[0].phase[0], 514.75);

    const auto hours = EnergyRows(c.Db(), device, t0, t0 + 3600 * Sec, RowTable::Hours);
    QCOMPARE(hours.size(), size_t(1));
    // The delta is the rise of the counter, 10.179 - 10.000. The first sample has nothing before
    // it and adds nothing. The small tolerance takes up the rounding of the sums.
    QVERIFY(qAbs(hours[0].delta[CImportT1] - 0.179) < 1e-9);
    QCOMPARE(hours[0].delta[CImportT2], 0.0);
    // Three minutes from the full hour all fall in its first quarter.
    QCOMPARE(EnergyRows(c.Db(), device, t0, t0 + 3600 * Sec, RowTable::Quarters).size(),
             size_t(1));

    // A later batch in the same minute adds to its row.
    QVERIFY(store.Write({P1(t0 + 179500, 5000, 10.2)}, 0, &error));
    // The new sample lies at 179.5 s, inside the third minute that already has a row. Its 5000 W
    // must become that row's maximum, and the hour grows by 10.2 - 10.179 to 0.2 in total.
    const auto again = PowerLine(c.Db(), device, t0 + 120 * Sec, t0 + 180 * Sec,
                                 LineSource::Minutes);
    QCOMPARE(again[0].max, 5000.0);
    QVERIFY(qAbs(EnergyRows(c.Db(), device, t0, t0 + 3600 * Sec, RowTable::Hours)[0]
                     .delta[CImportT1]
                 - 0.2)
            < 1e-9);
}

// The energy between the last sample of one run and the first of the next must be counted. Each
// run has a new connection and a new Store, so the last counter reading can only come from the
// file.
void TestHistoryStore::counterStateSurvivesReopen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(FileName));
    const qint64 t0 = 1710496800000;
    QString error;
    for (int run = 0; run < 2; ++run) {
        Connection c(QStringLiteral("run%1").arg(run));
        QVERIFY(OpenForWriting(c, path).ok);
        Store store(c.Db());
        // Run 0 writes a reading of 10 and run 1, a minute later in the same hour, one of 11. The
        // hour's delta is 1.0 only if run 1 knows the earlier reading.
        QVERIFY(store.Write({P1(t0 + run * 60 * Sec, 100, 10 + run)}, 0, &error));
        if (run == 1) {
            const auto hours = EnergyRows(c.Db(), 1, t0, t0 + 3600 * Sec, RowTable::Hours);
            QCOMPARE(hours.size(), size_t(1));
            QCOMPARE(hours[0].delta[CImportT1], 1.0);
        }
    }
}

// The five ages lie on both sides of the limits for keeping data: samples of 3 days and older go
// while the one of 47 hours stays, and minutes of 500 days go while those of 399 days stay. Hours
// and quarters are not pruned.
void TestHistoryStore::prune()
{
    QTemporaryDir dir;
    Connection c(QStringLiteral("prune"));
    QVERIFY(OpenForWriting(c, dir.filePath(QLatin1String(FileName))).ok);
    Store store(c.Db());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = 24 * 3600 * Sec;
    std::vector<Sample> batch;
    // Oldest first, so the samples go in by rising time, and far enough apart that each gets its
    // own minute, quarter and hour.
    for (qint64 age : {500 * day, 399 * day, 3 * day, 47 * 3600 * Sec, 60 * Sec})
        batch.push_back(P1(now - age, 100, 1));
    QString error;
    QVERIFY(store.Write(batch, 0, &error));
    QCOMPARE(store.Prune(now, 1, &error), 2); // one of each per step
    // Three samples and one minute are due in all. The first step took one of each, so two samples
    // are left for this one, and the next step finds nothing.
    QCOMPARE(store.Prune(now, 1000, &error), 2);
    QCOMPARE(store.Prune(now, 1000, &error), 0);
    QCOMPARE(Rows(c.Db(), QStringLiteral("samples")), 2);
    QCOMPARE(Rows(c.Db(), QStringLiteral("minutes")), 4);
    QCOMPARE(Rows(c.Db(), QStringLiteral("hours")), 5);
    QCOMPARE(Rows(c.Db(), QStringLiteral("quarters")), 5);
}

// Fifty samples recorded in quick succession must reach the file in one or two commits and not in
// fifty.
void TestHistoryStore::recorderCommitsInBatches()
{
    QTemporaryDir dir;
    Recorder::Options o;
    o.path = dir.filePath(QLatin1String(FileName));
    o.batchMs = 200;
    Recorder recorder(o);
    QSignalSpy problems(&recorder, &Recorder::Problem);
    QSignalSpy commits(&recorder, &Recorder::Committed);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 50; ++i)
        recorder.Record(P1(now - 50 * Sec + i * Sec, 100, 1));
    QTRY_COMPARE(recorder.CommittedCount(), qint64(50));
    // Two commits are allowed because the batch time may run out while the loop is still
    // recording.
    QVERIFY(commits.size() >= 1 && commits.size() <= 2);
    recorder.Record(P1(now, 100, 1));
    QVERIFY(recorder.Flush());
    QCOMPARE(recorder.CommittedCount(), qint64(51));
    QCOMPARE(problems.size(), 0);
}

void TestHistoryStore::recorderResumesAfterUnwritableFolder()
{
    QTemporaryDir dir;
    // The data folder's place is taken by a file: nothing can be created in it.
    const QString folder = dir.filePath(QStringLiteral("data"));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Recorder::Options o;
    o.path = folder + QLatin1Char('/') + QLatin1String(FileName);
    o.batchMs = 50;
    o.retryMs = 100;
    Recorder recorder(o);
    QSignalSpy problems(&recorder, &Recorder::Problem);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Every attempt fails, but the samples must stay queued in memory; the count of five further
    // down depends on it.
    for (int i = 0; i < 5; ++i) {
        recorder.Record(P1(now + i * Sec, 100, 1));
        QVERIFY(!recorder.Flush());
    }
    // Five failed flushes and the retries in between make one report, so the user is not told the
    // same thing over and over.
    QTRY_COMPARE(problems.size(), 1);
    QVERIFY(problems.at(0).at(0).toString().contains(QStringLiteral("hervat")));

    // Takes the blocking file away and puts a real folder in its place. No Record() or Flush()
    // follows: the recorder's own retry has to notice.
    QVERIFY(QFile::remove(folder) && QDir().mkpath(folder));
    QTRY_COMPARE(recorder.CommittedCount(), qint64(5));
    QCOMPARE(problems.size(), 1);
}

void TestHistoryStore::recorderResumesAfterFullDisk()
{
    QTemporaryDir dir;
    Recorder::Options o;
    o.path = dir.filePath(QLatin1String(FileName));
    o.batchMs = 50;
    o.retryMs = 100;
    Recorder recorder(o);
    QSignalSpy problems(&recorder, &Recorder::Problem);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The first sample goes in without a limit, so that the file and its tables exist before
    // growth is stopped.
    recorder.Record(P1(now, 100, 1));
    QVERIFY(recorder.Flush());
    // The file may not grow any more: as good as a full disk.
    recorder.SetPageLimit(1);
    std::vector<Sample> many;
    // Enough samples that they do not fit in the space the file already has.
    for (int i = 1; i <= 3000; ++i)
        recorder.Record(P1(now + i * 100, 100 + i, 1 + i * 0.001));
    QVERIFY(!recorder.Flush());
    // A second failure must not lead to a second report.
    QVERIFY(!recorder.Flush());
    QTRY_COMPARE(problems.size(), 1);
    QVERIFY(problems.at(0).at(0).toString().contains(QStringLiteral("kan niet")));
    // Zero lifts the limit again. The count of 3001 is the first sample plus the 3000 that waited:
    // none lost and none counted twice.
    recorder.SetPageLimit(0);
    QTRY_COMPARE(recorder.CommittedCount(), qint64(3001));
    QCOMPARE(problems.size(), 1);
}

// Runs the tests with a QCoreApplication and no GUI, which gives the waiting checks an event loop
// on machines without a display.
QTEST_GUILESS_MAIN(TestHistoryStore)
#include "test_historystore.moc"
