// The real program asked to stop by the system (a logout or shutdown sends
// SIGTERM or SIGHUP, a terminal's Ctrl-C SIGINT) closes as when the user
// closes the window: it ends normally and writes what was still unsaved.
// Here that is a stored address it brought into its normal form at start,
// which only a close writes back.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "startedform.h"
#include "store/devicefile.h"

using namespace Qt::StringLiterals;

class TestStopSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void stopIsANormalClose_data();
    void stopIsANormalClose();
};

void TestStopSignals::stopIsANormalClose_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestStopSignals::stopIsANormalClose()
{
    QFETCH(int, signalNumber);
    QTemporaryDir data, sockets;
    QVERIFY(data.isValid() && sockets.isValid());
    qputenv("WATTWACHT_DATA_DIR", data.path().toLocal8Bit());
    const QString path = DeviceFilePath(true);
    // Listed, not selected: nothing is asked of the device.
    QVERIFY(WriteFileAtomically(
        path, FormatDeviceFile(-1, u"2000"_s, 0, -1,
                               std::vector<TAdevice>{StartedForm::Device(u"HWE-WTR"_s, u"127.000.0.009"_s)})));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"WATTWACHT_DATA_DIR"_s, data.path());
    env.insert(u"TMPDIR"_s, sockets.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QT_LOGGING_RULES"_s, u"qt.qpa.*=false\nwattwacht.start.info=true"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(WW_PROGRAM), QStringList{});
    QVERIFY(program.waitForStarted(20000));
    QString said;
    QTRY_VERIFY2_WITH_TIMEOUT((said += QString::fromLocal8Bit(program.readAllStandardError()))
                                  .contains(u"started: devices listed: 1"_s),
                              qPrintable(said), 20000);
    // Read, not yet written back.
    QCOMPARE(ReadDeviceFile(path).devices.front().IP, u"127.000.0.009"_s);

    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    const bool ended = program.waitForFinished(20000);
    if (!ended)
        program.kill();
    QVERIFY(ended);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const DeviceFileData kept = ReadDeviceFile(path);
    QCOMPARE(kept.devices.size(), size_t(1));
    QCOMPARE(kept.devices.front().IP, u"127.0.0.9"_s);
}

QTEST_MAIN(TestStopSignals)
#include "test_stopsignals.moc"
