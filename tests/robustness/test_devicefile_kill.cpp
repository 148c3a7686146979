// The program killed at any moment while it saves its device file: a
// helper saves over and over and is killed (SIGKILL) a thousand times, each
// time after a random 0 to 3 ms. Every time the file must be exactly the last
// save that finished or the one under way, whole, and never an older one.
#include "savecontent.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

namespace {

// A Windows program starts slowly under Wine: there it is killed a hundred
// times (the build says how many).
#ifdef WW_KILLS
constexpr int Kills = WW_KILLS;
#else
constexpr int Kills = 1000;
#endif

QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The number of the last save the helper reported finished, or fallback.
qint64 LastReported(const QByteArray &output, qint64 fallback)
{
    qint64 last = fallback;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("saved "))
            last = line.mid(6).toLongLong();
    return last;
}

} // namespace

class TestDeviceFileKill : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileSaving();
};

void TestDeviceFileKill::killedWhileSaving()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(DeviceFileBaseName());
    QString error;
    QVERIFY2(WriteSave(path, 0, &error), qPrintable(error));

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u", seed);
    QRandomGenerator random(seed);

    qint64 held = 0; // the save the file holds
    int midSave = 0; // kills that found a save under way, not yet reported
    for (int kill = 0; kill < Kills; ++kill) {
        QProcess saver;
        saver.start(QStringLiteral(WW_SAVER), {dir.path(), QString::number(held + 1)});
        QVERIFY2(saver.waitForStarted(10000), qPrintable(saver.errorString()));
        QVERIFY(saver.waitForReadyRead(10000)); // "go": the saving starts now
        // The moment of the kill: somewhere in the next 0 to 3 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(3000)));
        saver.kill();
        QVERIFY(saver.waitForFinished(10000));
        QVERIFY2(saver.exitStatus() == QProcess::CrashExit,
                 saver.readAllStandardError().constData()); // a failed save ends it early

        const qint64 reported = LastReported(saver.readAllStandardOutput(), held);
        const QByteArray bytes = Contents(path);
        const qint64 k = SaveNumberOf(ParseDeviceFile(bytes));
        if (k != reported && k != reported + 1)
            QFAIL(qPrintable(QStringLiteral("kill %1: the file holds save %2, the last finished "
                                            "was %3")
                                 .arg(kill)
                                 .arg(k)
                                 .arg(reported)));
        QVERIFY2(bytes == FileOfSave(k),
                 qPrintable(QStringLiteral("kill %1: save %2 is not whole").arg(kill).arg(k)));
        midSave += k == reported + 1;
        held = k;
    }

    // What a killed save may leave beside the file: its temporary file, and
    // nothing that could be taken for the device file.
    QStringList others = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QVERIFY(others.removeOne(DeviceFileBaseName()));
    for (const QString &name : others)
        QVERIFY2(name.startsWith(DeviceFileBaseName() + QLatin1Char('.')), qPrintable(name));
    qInfo("%d kills, %lld saves, %d kills between a save's rename and its report, "
          "%lld temporary files left %s",
          Kills, held, midSave, qint64(others.size()), qPrintable(others.join(u' ')));
}

QTEST_GUILESS_MAIN(TestDeviceFileKill)
#include "test_devicefile_kill.moc"
