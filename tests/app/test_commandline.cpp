// The program's command line, run for real without any display server: help
// and the version, mistakes refused in Dutch with a non-zero exit code, and
// the CSV export with its options, to a file and to standard output.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "history/database.h"
#include "history/store.h"

namespace {

// In Amsterdam this is 11:00 with offset +01:00, as summer time has not begun. The export to
// standard output expects that as its first row.
constexpr qint64 T0 = 1710496800000; // 2024-03-15 10:00 UTC

// A data folder with one device's history: an hour of samples.
bool MakeHistory(const QString &folder)
{
    using namespace History;
    // Connection and store are local, so both are gone before the program under test opens the
    // same database.
    Connection c(QStringLiteral("fill"));
    if (!OpenForWriting(c, QDir(folder).filePath(QLatin1String(FileName))).ok)
        return false;
    Store store(c.Db());
    std::vector<Sample> batch;
    // 361 samples, 10 seconds apart. The last, at 360 * 10 s = 3600 s, falls exactly on the next
    // hour, so the export without a resolution counts 2 rows and the one by day counts 1.
    for (int i = 0; i <= 360; ++i) {
        Sample s;
        s.device = QStringLiteral("3c39e7a1b2c3");
        s.type = QStringLiteral("HWE-P1");
        s.utcMs = T0 + i * 10000;
        s.v[Power] = 1234.5;
        // The division is in floating point, so the meter climbs smoothly from 100 to 100 + 360 /
        // 300 = 101.2.
        s.v[ImportT1] = s.v[ImportTotal] = 100 + i / 300.0;
        batch.push_back(s);
    }
    QString error;
    return store.Write(batch, 0, &error);
}

} // namespace

// The history is written once and shared by the rows; each run gets a new working folder.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void run_data();
    void run();

private:
    QTemporaryDir m_data;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(m_data.isValid());
    QVERIFY(MakeHistory(m_data.path()));
}

// Exit code 2 stands for a mistake in the arguments, 1 for an export that was understood but could
// not be done, 0 for success. The pattern "^$" demands an empty stream; patterns without anchors
// may match anywhere. "@data" is a placeholder that run() replaces.
void TestCommandLine::run_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // Patterns the program's standard output and standard error match.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QStringLiteral("^Gebruik: wattwacht .*--minimized.*--headless.*"
                                            "--data-dir <map>.*--export-csv <bestand>")
                          << QStringLiteral("^$");
    QTest::newRow("help, short") << QStringList{QStringLiteral("-h")} << 0
                                 << QStringLiteral("^Gebruik: ") << QStringLiteral("^$");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("^Wattwacht \\d+\\.\\d+\\S*\\n$")
                             << QStringLiteral("^$");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--onbekend")} << 2 << QStringLiteral("^$")
        << QStringLiteral("^wattwacht: onbekende optie: --onbekend\\n");
    // The valid /m comes first, so this fails if checking stops at the first known option.
    QTest::newRow("unknown option after /m")
        << QStringList{QStringLiteral("/m"), QStringLiteral("--minimised")} << 2
        << QStringLiteral("^$") << QStringLiteral("onbekende optie: --minimised");
    QTest::newRow("export without a file")
        << QStringList{QStringLiteral("--export-csv")} << 2 << QStringLiteral("^$")
        << QStringLiteral("--export-csv mist een waarde");
    // The option is not taken as a file named "--from".
    QTest::newRow("an option where the file goes")
        << QStringList{QStringLiteral("--export-csv"), QStringLiteral("--from"),
                       QStringLiteral("2024-03-15")}
        << 2 << QStringLiteral("^$") << QStringLiteral("--export-csv mist een bestandsnaam");
    // A period that ends before it starts is refused as a mistake in the arguments, so uit.csv
    // must not appear.
    QTest::newRow("from after to")
        << QStringList{QStringLiteral("--export-csv"), QStringLiteral("uit.csv"),
                       QStringLiteral("--from"), QStringLiteral("2024-03-16"),
                       QStringLiteral("--to"), QStringLiteral("2024-03-15")}
        << 2 << QStringLiteral("^$") << QStringLiteral("ligt na --to");
    QTest::newRow("an export option without the export")
        << QStringList{QStringLiteral("--from"), QStringLiteral("2024-03-15")} << 2
        << QStringLiteral("^$") << QStringLiteral("--from hoort bij --export-csv");
    QTest::newRow("recorder and export at once")
        << QStringList{QStringLiteral("--headless"), QStringLiteral("--export-csv"),
                       QStringLiteral("uit.csv")}
        << 2 << QStringLiteral("^$") << QStringLiteral("gaan niet samen");
    // Standard output holds the CSV itself, so the row count goes to standard error to keep the
    // data clean. With a file as target, as in the next row, the count goes to standard output.
    QTest::newRow("export to standard output")
        << QStringList{QStringLiteral("--data-dir"), QStringLiteral("@data"),
                       QStringLiteral("--export-csv"), QStringLiteral("-")}
        << 0 << QStringLiteral("^tijd[;,]vermogen_gem_w.*\\r\\n2024-03-15T11:00:00\\+01:00")
        << QStringLiteral("^2 rijen geschreven naar standaarduitvoer\\n$");
    QTest::newRow("export to a file")
        << QStringList{QStringLiteral("--export-csv"), QStringLiteral("uit.csv"),
                       QStringLiteral("--data-dir"), QStringLiteral("@data"),
                       QStringLiteral("--resolution"), QStringLiteral("day")}
        << 0 << QStringLiteral("^1 rijen geschreven naar uit.csv\\n$") << QStringLiteral("^$");
    // The target is the database the export reads from; writing there would destroy the history.
    QTest::newRow("export onto the history")
        << QStringList{QStringLiteral("--data-dir"), QStringLiteral("@data"),
                       QStringLiteral("--export-csv"), QStringLiteral("@data/wwhistory.sqlite")}
        << 1 << QStringLiteral("^$") << QStringLiteral("wwhistory.sqlite wordt niet overschreven");
    // The path is relative to the empty working folder, so the folder is sure to be missing.
    QTest::newRow("export into a missing folder")
        << QStringList{QStringLiteral("--data-dir"), QStringLiteral("@data"),
                       QStringLiteral("--export-csv"), QStringLiteral("nergens/uit.csv")}
        << 1 << QStringLiteral("^$")
        << QStringLiteral("nergens/uit.csv kan niet worden geschreven: de map .*nergens "
                          "bestaat niet");
}

void TestCommandLine::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // Replaces within each argument, so "@data/wwhistory.sqlite" becomes a full path too.
    arguments.replaceInStrings(QStringLiteral("@data"), m_data.path());
    // Run in a folder of its own: a stray file the program writes shows.
    QTemporaryDir work;
    QProcess program;
    program.setWorkingDirectory(work.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without the display variables the program must manage with no screen. The data folder
    // variable goes as well, so that only --data-dir decides where the history is.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WATTWACHT_DATA_DIR"})
        env.remove(QLatin1String(name));
    // Fixes the zone, so the expected +01:00 does not depend on the machine.
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Amsterdam"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(WW_PROGRAM), arguments);
    // Also false when the program could not be started at all.
    QVERIFY(program.waitForFinished(30000));
    const QString standardOutput = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString standardError = QString::fromLocal8Bit(program.readAllStandardError());
    // The two texts go in with one arg() call, so a "%3" in the program's own output is not taken
    // for a place to fill.
    const QString report = QStringLiteral("exit %1\n--- out:\n%2\n--- err:\n%3")
                               .arg(program.exitCode())
                               .arg(standardOutput, standardError);
    // Checked first, because the exit code means nothing after a crash.
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(report));
    QVERIFY2(program.exitCode() == exitCode, qPrintable(report));
    // Lets ".*" run across line ends, which the help and CSV patterns rely on.
    const auto options = QRegularExpression::DotMatchesEverythingOption;
    QVERIFY2(QRegularExpression(out, options).match(standardOutput).hasMatch(), qPrintable(report));
    QVERIFY2(QRegularExpression(err, options).match(standardError).hasMatch(), qPrintable(report));
    // Hidden files are listed too, so a leftover temporary file with a leading dot shows up.
    const QStringList written = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
    // Only a successful export to uit.csv may leave a file. Refused runs that name uit.csv must
    // leave the folder empty.
    QCOMPARE(written, exitCode == 0 && arguments.contains(QStringLiteral("uit.csv"))
                          ? QStringList{QStringLiteral("uit.csv")}
                          : QStringList());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
