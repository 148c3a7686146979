// One copy per data folder, the recorder included: a second recorder does not
// start, nor does a recorder beside the window; a window started beside a
// recorder shows but records nothing, so every reading is in the history once.
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "headless/headlessmain.h"
#include "headlessprocess.h"
#include "history/database.h"
#include "simserver.h"
#include "store/singlecopy.h"

namespace {

constexpr int IntervalMs = 250;
const QStringList Serials{QStringLiteral("3c39e7a1b2c3"), QStringLiteral("3c39e7a1b2c4"),
                          QStringLiteral("3c39e7a1b2c5")};

// The window, offscreen, on a data folder.
class WindowProcess
{
public:
    explicit WindowProcess(const QString &dataFolder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WATTWACHT_DATA_DIR"), dataFolder);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A window program on Windows logs to the debugger unless told to
        // write to its error channel.
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { said += QString::fromLocal8Bit(process.readAllStandardError()); });
        process.start(QStringLiteral(WW_PROGRAM), {});
    }
    ~WindowProcess()
    {
        process.kill();
        process.waitForFinished(10000);
    }
    QProcess process;
    QString said;
};

// True when a copy holds the data folder.
bool Held(const QString &dataFolder)
{
    QLocalSocket probe;
    probe.connectToServer(SingleCopyName(dataFolder));
    const bool up = probe.waitForConnected(1000);
    probe.abort();
    return up;
}

} // namespace

class TestHeadlessOneCopy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondRecorderRefused_data();
    void secondRecorderRefused();
    void windowBesideRecorderRecordsNothing();

private:
    std::unique_ptr<SimServer> m_sim;
    SimDevice *m_device = nullptr; // the shown one
    std::vector<SimDevice *> m_devices;
    std::unique_ptr<QTemporaryDir> m_data;
};

// A P1 meter (shown by the window) and two devices the window reads in the
// background, each on its own session.
void TestHeadlessOneCopy::init()
{
    m_sim = std::make_unique<SimServer>();
    const QStringList types{QStringLiteral("HWE-P1"), QStringLiteral("HWE-SKT"), QStringLiteral("HWE-KWH1")};
    std::vector<TAdevice> lines;
    for (int i = 0; i < types.size(); ++i) {
        const QString address = QStringLiteral("127.0.0.%1").arg(2 + i);
        SimDevice *device = m_sim->addDevice(types[i], QHostAddress(address));
        QVERIFY(device);
        TAdevice d;
        d.PType = types[i];
        d.PName = types[i];
        d.MAC = Serials[i];
        lines.push_back(d);
        m_devices.push_back(device);
    }
    QVERIFY(m_sim->start());
    for (size_t i = 0; i < lines.size(); ++i) {
        m_devices[i]->setSerial(Serials[int(i)]);
        lines[i].IP = QStringLiteral("%1:%2").arg(m_devices[i]->address().toString()).arg(m_devices[i]->port());
    }
    m_device = m_devices.front();
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(WriteDevices(m_data->path(), lines, IntervalMs));
}

void TestHeadlessOneCopy::cleanup()
{
    m_devices.clear();
    m_sim.reset();
    m_data.reset();
}

// A recorder, or the window, holds the folder: a recorder started then
// says so and ends at once; the first one goes on recording.
void TestHeadlessOneCopy::secondRecorderRefused_data()
{
    QTest::addColumn<bool>("windowFirst");
    QTest::newRow("two recorders") << false;
    QTest::newRow("recorder beside the window") << true;
}

void TestHeadlessOneCopy::secondRecorderRefused()
{
    QFETCH(bool, windowFirst);
    std::unique_ptr<WindowProcess> window;
    std::unique_ptr<HeadlessProcess> first;
    if (windowFirst) {
        window = std::make_unique<WindowProcess>(m_data->path());
    } else {
        first = std::make_unique<HeadlessProcess>(m_data->path());
        first->Start();
    }
    QTRY_VERIFY_WITH_TIMEOUT(Held(m_data->path()), 20000);

    HeadlessProcess second(m_data->path());
    second.Start();
    QVERIFY(second.Finish());
    QCOMPARE(second.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.Process().exitCode(), int(Headless::FolderTaken));
    QVERIFY2(second.Log().contains(QStringLiteral("er draait al een Wattwacht")), qPrintable(second.Log()));
    QVERIFY(!second.Log().contains(QStringLiteral("gestart")));

    if (first) {
        const int before = m_device->requestCount("GET", "/api/v1/data");
        QTRY_VERIFY_WITH_TIMEOUT(m_device->requestCount("GET", "/api/v1/data") > before + 4, 10000);
        first->Process().terminate();
        QVERIFY(first->Finish());
        QCOMPARE(first->Process().exitCode(), 0);
        // Every reading once.
        QVERIFY2(ReadingsLogged(first->Log()) >= 0, qPrintable(first->Log()));
        QCOMPARE(SampleCount(m_data->path()), ReadingsLogged(first->Log()));
    } else {
        QCOMPARE(window->process.state(), QProcess::Running);
    }
}

// The window beside a running recorder shows the device (it polls it) but
// records nothing: the history holds exactly what the recorder read.
void TestHeadlessOneCopy::windowBesideRecorderRecordsNothing()
{
    HeadlessProcess recorder(m_data->path());
    recorder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(QStringLiteral("gestart")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Held(m_data->path()), 10000);

    WindowProcess window(m_data->path());
    QTRY_VERIFY_WITH_TIMEOUT(window.said.contains(QStringLiteral("Er draait een recorder")), 20000);
    QCOMPARE(window.process.state(), QProcess::Running);
    // Long enough for the window's writer to have committed a batch (every
    // 5 s), had it recorded.
    const int before = m_device->requestCount("GET", "/api/v1/data");
    QTRY_VERIFY_WITH_TIMEOUT(m_device->requestCount("GET", "/api/v1/data") > before + 40, 60000);

    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
    window.process.kill();
    window.process.waitForFinished(10000);
    QVERIFY2(ReadingsLogged(recorder.Log()) >= 0, qPrintable(recorder.Log()));
    QCOMPARE(SampleCount(m_data->path()), ReadingsLogged(recorder.Log()));
    // Every device read (the window's background devices by the recorder alone).
    for (const SimDevice *device : m_devices)
        QVERIFY(device->requestCount("GET", "/api/v1/data") > 4);
}

QTEST_GUILESS_MAIN(TestHeadlessOneCopy)
#include "test_headlessonecopy.moc"
