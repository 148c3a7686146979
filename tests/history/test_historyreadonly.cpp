// A healthy history in a folder that cannot be written: it is read (the
// history page, the export) but never recorded into, and the recorder says
// the folder is read-only. The test runs itself again in a mount namespace
// of its own where the folder is mounted read-only, which holds for root
// too.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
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

// Runs in two roles, and this environment variable decides which. Without it the program is the
// parent: it writes a small history, then starts itself through unshare with the variable set to
// the folder. With it the program is the child, which finds the folder mounted read-only and
// checks reading, exporting and recording there. The child's exit code and output carry its
// verdict back to the parent. The mount exists in the child's namespace, so the parent can still
// remove the folder afterwards.
const char ChildVariable[] = "WW_READONLY_FOLDER";
constexpr qint64 T0 = 1710496800000; // 2024-03-15 10:00 UTC

// Fills in the few fields these checks need; the import goes into T1 and the total alike.
Sample Reading(qint64 ms, double import)
{
    Sample s;
    s.device = QStringLiteral("3c39e7a1b2c3");
    s.type = QStringLiteral("HWE-P1");
    s.utcMs = ms;
    s.v[Power] = 500;
    s.v[ImportT1] = import;
    s.v[ImportTotal] = import;
    return s;
}

QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Runs inside the namespace, on the read-only folder.
class ReadOnlyChecks : public QObject
{
    Q_OBJECT

private slots:
    // Takes the contents of the history before any check touches it; an empty result would mean a
    // wrong path or an unreadable file. The probe then shows that the mount took effect, without
    // which the later checks would prove nothing.
    void initTestCase()
    {
        m_folder = qEnvironmentVariable(ChildVariable);
        m_path = QDir(m_folder).filePath(QLatin1String(FileName));
        m_before = Contents(m_path);
        QVERIFY(!m_before.isEmpty());
        QFile probe(QDir(m_folder).filePath(QStringLiteral("probe")));
        QVERIFY2(!probe.open(QIODevice::WriteOnly), "the folder is writable after all");
    }
    void readForTheHistoryPage()
    {
        Connection c(QStringLiteral("page"));
        // Starts at a value other than the expected one, so the comparison with None shows that
        // the call really set it.
        Trouble why = Trouble::Other;
        QVERIFY(OpenForReading(c, m_path, &why));
        QCOMPARE(why, Trouble::None);
        QCOMPARE(Devices(c.Db()).size(), 1);
        // The samples are a minute apart from T0 to T0 + 3600 s, both included, which makes 61.
        // The range ends a second later so that the last one is inside it.
        QCOMPARE(Samples(c.Db(), 1, T0, T0 + 3601 * 1000).size(), size_t(61));
    }
    void exported()
    {
        // The export needs a place it can write to: just the history's folder is mounted
        // read-only, not the temporary folder around it.
        QTemporaryDir out(QDir::tempPath() + QStringLiteral("/ww-readonly-XXXXXX"));
        QVERIFY(out.isValid());
        const QString file = out.filePath(QStringLiteral("uit.csv"));
        QString messages;
        QCOMPARE(ExportFromCommandLine({QStringLiteral("--export-csv"), file,
                                        QStringLiteral("--resolution"), QStringLiteral("minute")},
                                       m_path, &messages),
                 int(Exported));
        QVERIFY2(messages.startsWith(QStringLiteral("61 rijen")), qPrintable(messages));
    }
    // Short batch and retry times keep the wait brief. Flush() has to report that the reading was
    // not stored, and the signal may come later, hence the waiting comparison.
    void recorderSaysReadOnly()
    {
        Recorder::Options o;
        o.path = m_path;
        o.batchMs = 50;
        o.retryMs = 100;
        Recorder recorder(o);
        QSignalSpy problems(&recorder, &Recorder::Problem);
        recorder.Record(Reading(QDateTime::currentMSecsSinceEpoch(), 200));
        QVERIFY(!recorder.Flush());
        QTRY_COMPARE(problems.size(), 1);
        const QString text = problems.at(0).at(0).toString();
        QVERIFY2(text.contains(QStringLiteral("alleen-lezen")) && text.contains(m_folder),
                 qPrintable(text));
    }
    // Runs after the checks: they may have left no journal or other file beside the history, and
    // not a byte of it may differ.
    void cleanupTestCase()
    {
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{QLatin1String(FileName)});
        QVERIFY(Contents(m_path) == m_before);
    }

private:
    QString m_folder;
    QString m_path;
    QByteArray m_before;
};

class TestHistoryReadOnly : public QObject
{
    Q_OBJECT

private slots:
    void readOnlyFolder();
};

void TestHistoryReadOnly::readOnlyFolder()
{
    QProcess probe;
    // Tries the namespace with a command that does nothing. A missing unshare and a refusal for
    // lack of rights both end in a skip, not in a failure.
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        QSKIP("needs a mount namespace of its own (unshare -m)");

    QTemporaryDir dir;
    {
        // A recorder's history, closed again: in WAL mode, without its
        // journal files.
        Connection c(QStringLiteral("fill"));
        QVERIFY(OpenForWriting(c, dir.filePath(QLatin1String(FileName))).ok);
        Store store(c.Db());
        std::vector<Sample> batch;
        for (int i = 0; i <= 60; ++i)
            batch.push_back(Reading(T0 + i * 60 * 1000, 100 + i / 60.0));
        QString error;
        QVERIFY2(store.Write(batch, 0, &error), qPrintable(error));
    }
    // The child's last check expects this same single file, so a journal left here would make it
    // fail there.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QLatin1String(FileName)});

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(ChildVariable), dir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // In the script "$0" is this program and "$1" the folder. Binding the folder to itself makes
    // it a mount point, which can then be remounted read-only without touching the rest of the
    // file system. exec puts the test in the shell's place, so its exit code is the one the parent
    // sees.
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" "
                                "&& exec \"$0\""),
                 QCoreApplication::applicationFilePath(), dir.path()});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
}

// The application object comes first in both roles; the parent asks it for the program's own path
// to start the child.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        ReadOnlyChecks checks;
        return QTest::qExec(&checks, argc, argv);
    }
    TestHistoryReadOnly test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_historyreadonly.moc"
