// One copy of the program per data folder, and the device file kept whole
// around it: later starts of the real program hand over to the running one
// (also after a copy crashed, never across folders); two windows on one
// folder keep each other's devices; a start clears what killed saves left;
// a failed save says why in Dutch.
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "store/singlecopy.h"
#include "startedform.h"
#include "store/devicefile.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace {

// A copy of the program, offscreen, on a data folder; its local sockets go
// to a folder of the test's own.
class TCopy
{
public:
    TCopy(const QString &dataFolder, const QString &socketFolder, const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"WATTWACHT_DATA_DIR"_s, dataFolder);
        env.insert(u"TMPDIR"_s, socketFolder);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // A window program on Windows logs to the debugger unless told to
        // write to its error channel.
        env.insert(u"QT_FORCE_STDERR_LOGGING"_s, u"1"_s);
        env.insert(u"QT_LOGGING_RULES"_s, u"qt.qpa.*=false\nwattwacht.start.info=true"_s);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(WW_PROGRAM), arguments);
    }
    ~TCopy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    bool Running() const { return process.state() == QProcess::Running; }
    // What it has written to its error channel so far.
    QString Said()
    {
        said += QString::fromLocal8Bit(process.readAllStandardError());
        return said;
    }

    QProcess process;
    QString said;
};

// Where a copy on the data folder listens: a socket in the test's own
// folder, or on Windows a named pipe (whose names are not in any folder).
QString SocketPath(const QString &socketFolder, const QString &dataFolder)
{
#ifdef WW_LOCAL_SOCKETS_ARE_PIPES
    Q_UNUSED(socketFolder);
    return SingleCopyName(dataFolder);
#else
    return QDir(socketFolder).filePath(SingleCopyName(dataFolder));
#endif
}

// True when something listens on the folder's socket.
bool Listening(const QString &socketFolder, const QString &dataFolder)
{
    QLocalSocket probe;
    probe.connectToServer(SocketPath(socketFolder, dataFolder));
    const bool up = probe.waitForConnected(1000);
    probe.abort();
    return up;
}

QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestOneCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void startRequest_data();
    void startRequest();
    void socketName();
    void laterStartHandsOver_data();
    void laterStartHandsOver();
    void crashedCopyNeverBlocks();
    void otherFolderRunsBeside();
    void twoWindowsKeepEachOthersDevices();
    void startClearsStaleSaveFiles();
    void failedSaveSaysWhy();
};

void TestOneCopy::startRequest_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("minimise");

    QTest::newRow("none") << QStringList{u"wattwacht"_s} << false;
    QTest::newRow("/m") << QStringList{u"wattwacht"_s, u"/m"_s} << true;
    QTest::newRow("/m, more after it") << QStringList{u"wattwacht"_s, u"/m"_s, u"x"_s} << true;
    QTest::newRow("/M") << QStringList{u"wattwacht"_s, u"/M"_s} << false;
    QTest::newRow("/m second") << QStringList{u"wattwacht"_s, u"x"_s, u"/m"_s} << false;
}

void TestOneCopy::startRequest()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, minimise);
    QCOMPARE(StartRequestOf(arguments) == TStartRequest::Minimise, minimise);
}

void TestOneCopy::socketName()
{
    QTemporaryDir a, b;
    QVERIFY(a.isValid() && b.isValid());
    QVERIFY(QDir(a.path()).mkdir(u"sub"_s));
    QCOMPARE(SingleCopyName(a.path()), SingleCopyName(a.path() + u"/"_s));
    QCOMPARE(SingleCopyName(a.path()), SingleCopyName(a.path() + u"/sub/.."_s));
    QVERIFY(SingleCopyName(a.path()) != SingleCopyName(b.path()));
    QVERIFY(SingleCopyName(a.path()).size() < 64); // room in a socket's path
}

void TestOneCopy::laterStartHandsOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("to the front") << QStringList{} << u"window brought to the front"_s;
    QTest::newRow("/m: to the mini display")
        << QStringList{u"/m"_s} << u"minimised to the mini display"_s;
    QTest::newRow("--minimized: to the mini display")
        << QStringList{u"--minimized"_s} << u"minimised to the mini display"_s;
}

void TestOneCopy::laterStartHandsOver()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outcome);
    QTemporaryDir data, sockets;
    QVERIFY(data.isValid() && sockets.isValid());
    // A device listed but not selected: nothing is requested.
    qputenv("WATTWACHT_DATA_DIR", data.path().toLocal8Bit());
    QVERIFY(WriteFileAtomically(
        DeviceFilePath(true),
        FormatDeviceFile(-1, u"2000"_s, 0, -1,
                         std::vector<TAdevice>{StartedForm::Device(u"HWE-WTR"_s, u"127.0.0.9"_s)})));

    TCopy first(data.path(), sockets.path());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(sockets.path(), data.path()), 20000);

    TCopy second(data.path(), sockets.path(), arguments);
    QVERIFY(second.process.waitForFinished(20000));
    QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process.exitCode(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(first.Said().contains(u"another start: "_s + outcome), qPrintable(first.said),
                              10000);
    QVERIFY(first.Running());
}

// A copy killed outright leaves its socket behind (on Linux); the next start takes
// its place, and a start after that hands over to the new one.
void TestOneCopy::crashedCopyNeverBlocks()
{
    QTemporaryDir data, sockets;
    QVERIFY(data.isValid() && sockets.isValid());
    {
        TCopy crashed(data.path(), sockets.path());
        QTRY_VERIFY_WITH_TIMEOUT(Listening(sockets.path(), data.path()), 20000);
        crashed.process.kill();
        QVERIFY(crashed.process.waitForFinished(10000));
    }
#ifndef WW_LOCAL_SOCKETS_ARE_PIPES // a pipe goes with its last handle
    QVERIFY(QFile::exists(SocketPath(sockets.path(), data.path())));
#endif
    QVERIFY(!Listening(sockets.path(), data.path()));

    TCopy next(data.path(), sockets.path());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(sockets.path(), data.path()), 20000);
    QVERIFY(next.Running());
    TCopy later(data.path(), sockets.path());
    QVERIFY(later.process.waitForFinished(20000));
    QCOMPARE(later.process.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(next.Said().contains(u"another start"_s), 10000);
}

void TestOneCopy::otherFolderRunsBeside()
{
    QTemporaryDir dataA, dataB, sockets;
    QVERIFY(dataA.isValid() && dataB.isValid() && sockets.isValid());
    TCopy a(dataA.path(), sockets.path());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(sockets.path(), dataA.path()), 20000);
    TCopy b(dataB.path(), sockets.path());
    QTRY_VERIFY_WITH_TIMEOUT(Listening(sockets.path(), dataB.path()), 20000);
    QVERIFY(a.Running() && b.Running());
    QVERIFY(!a.Said().contains(u"another start"_s));
}

// Two windows on one folder (another program beside this one): a device
// added and saved by the first survives the second's save, which changed
// only the daily reference.
void TestOneCopy::twoWindowsKeepEachOthersDevices()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    qputenv("WATTWACHT_DATA_DIR", data.path().toLocal8Bit());
    const auto start = [](TMainForm &f) {
        f.WaitRounds = 20;
        f.NotifyTimeoutMs = 300;
        f.show();
        return QTest::qWaitForWindowExposed(&f) && QTest::qWaitFor([&f] { return !f.FirstRun; }, 5000);
    };
    auto first = std::make_unique<TMainForm>();
    auto second = std::make_unique<TMainForm>();
    QVERIFY(start(*first));
    QVERIFY(start(*second));

    const TAdevice added = StartedForm::Device(u"HWE-WTR"_s, u"127.0.0.9"_s);
    first->AddDeviceItem(added.PName + u";"_s + added.MAC_Net(), new TAdevice(added));
    first->SaveParam = true;
    first->close();
    const QString path = DeviceFilePath(false);
    QCOMPARE(ReadDeviceFile(path).devices.size(), size_t(1));

    second->SaveParam = true; // the daily reference, say
    second->close();
    const DeviceFileData kept = ReadDeviceFile(path);
    QCOMPARE(kept.devices.size(), size_t(1));
    QCOMPARE(kept.devices.front().MAC, added.MAC);
    QCOMPARE(kept.devices.front().IP, u"127.0.0.9"_s);
}

// Stored addresses come back in their normal form, and temporary files of
// killed saves are cleared at the start.
void TestOneCopy::startClearsStaleSaveFiles()
{
    StartedForm f;
    QVERIFY(f.WriteDeviceFile(-1, -1, {StartedForm::Device(u"HWE-WTR"_s, u"127.000.0.009"_s)}));
    const QDir dir(f.DataPath());
    for (const QString &name : {u"wwdevices.cfg.Ab12Cd"_s, u"wwdevices.cfg.bak"_s})
        QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));
    QVERIFY(f.Start());
    QVERIFY(!dir.exists(u"wwdevices.cfg.Ab12Cd"_s));
    QVERIFY(dir.exists(u"wwdevices.cfg.bak"_s));
    QCOMPARE(f->DeviceAt(0)->IP, u"127.0.0.9"_s);
    f->close();
    QVERIFY(Contents(dir.filePath(DeviceFileBaseName())).contains("\r\n127.0.0.9;"));
}

void TestOneCopy::failedSaveSaysWhy()
{
    StartedForm f;
    QVERIFY(f.Start());
    f.AddDevice(u"HWE-WTR"_s, u"127.0.0.9"_s);
    f->SaveParam = true;
    // The data folder has become a plain file.
    const QString folder = f.DataPath() + u"/gone"_s;
    QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
    qputenv("WATTWACHT_DATA_DIR", folder.toLocal8Bit());
    QStringList texts;
    {
        TestSupport::ModalAnswerer answerer;
        f->SaveDevices();
        texts = answerer.Texts();
    }
    qputenv("WATTWACHT_DATA_DIR", f.DataPath().toLocal8Bit());
    f->SaveParam = false;
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.constFirst().startsWith(
                 u"De instellingen konden niet bewaard worden:\nDe gegevensmap is geen map.\n("_s),
             qPrintable(texts.constFirst()));
}

QTEST_MAIN(TestOneCopy)
#include "test_onecopy.moc"
