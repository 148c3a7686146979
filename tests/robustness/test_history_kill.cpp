// The history killed at random moments while it records and prunes: a helper
// records continuously and is killed (SIGKILL) at a random moment, again and
// again. Every time the file must open without being moved aside, pass
// SQLite's integrity check, hold every sample the helper saw committed, and
// hold them without holes: at most the batch under way is lost.
// WW_HISTORY_KILLS sets the number of kills (the test suite takes fewer than
// `make history-kill`, which takes 1,000).
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

#include "history/database.h"

namespace {

constexpr int DefaultKills = 1000;

qint64 LastReported(const QByteArray &output, qint64 fallback)
{
    qint64 last = fallback;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("committed "))
            last = line.mid(10).toLongLong();
    return last;
}

} // namespace

class TestHistoryKill : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileRecording();
};

void TestHistoryKill::killedWhileRecording()
{
    const int kills = qEnvironmentVariableIsSet("WW_HISTORY_KILLS")
                          ? qEnvironmentVariableIntValue("WW_HISTORY_KILLS")
                          : DefaultKills;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QLatin1String(History::FileName));
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("%d kills, moments from seed %u", kills, seed);
    QRandomGenerator random(seed);

    qint64 held = -1; // the highest sample the file holds
    // Recent moments, so that pruning keeps them.
    const QString base = QString::number(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000);
    for (int kill = 0; kill < kills; ++kill) {
        QProcess recorder;
        recorder.start(QStringLiteral(WW_RECORDER), {path, QString::number(held + 1), base});
        QVERIFY2(recorder.waitForStarted(10000), qPrintable(recorder.errorString()));
        QVERIFY(recorder.waitForReadyRead(10000)); // "go"
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(120000)));
        recorder.kill();
        QVERIFY(recorder.waitForFinished(10000));
        QVERIFY2(recorder.exitStatus() == QProcess::CrashExit,
                 recorder.readAllStandardError().constData());
        const qint64 reported = LastReported(recorder.readAllStandardOutput(), held);

        History::Connection c(QStringLiteral("check"));
        const History::OpenResult r = History::OpenForWriting(c, path);
        QVERIFY2(r.ok && r.movedAside.isEmpty(),
                 qPrintable(QStringLiteral("kill %1: %2").arg(kill).arg(r.error)));
        QSqlQuery q(c.Db());
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        QVERIFY(q.exec(QStringLiteral("SELECT count(*), coalesce(max(imp_t1),-1000) FROM samples"))
                && q.next());
        const qint64 count = q.value(0).toLongLong();
        const qint64 highest = q.value(1).toLongLong() / 1000;
        if (highest < reported)
            QFAIL(qPrintable(QStringLiteral("kill %1: samples up to %2 were committed, the file "
                                            "holds up to %3")
                                 .arg(kill)
                                 .arg(reported)
                                 .arg(highest)));
        QCOMPARE(count, highest + 1); // no holes
        QVERIFY(highest >= held);
        held = highest;
    }
    qInfo("%d kills, %lld samples kept", kills, held + 1);
}

QTEST_GUILESS_MAIN(TestHistoryKill)
#include "test_history_kill.moc"
