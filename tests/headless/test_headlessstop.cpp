// Stopping the recorder: SIGHUP (the end of a terminal session) stops it as
// cleanly as SIGTERM, with the history written out; and a recorder polling
// many devices stops as it would with one.
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "headlessprocess.h"
#include "history/database.h"
#include "simserver.h"

namespace {

constexpr int IntervalMs = 500;
const QString Serial = QStringLiteral("3c39e7d4e5f6");

} // namespace

class TestHeadlessStop : public QObject
{
    Q_OBJECT
private slots:
    void sighupStopsCleanly();
    void manyDevicesStop();
};

void TestHeadlessStop::sighupStopsCleanly()
{
    SimServer sim;
    SimDevice *d = sim.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(d && sim.start());
    d->setSerial(Serial);
    TAdevice device;
    device.PType = QStringLiteral("HWE-SKT");
    device.PName = QStringLiteral("Wasmachine");
    device.IP = QStringLiteral("127.0.0.2:%1").arg(d->port());
    device.MAC = Serial;
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(), {device}, IntervalMs));
    HeadlessProcess recorder(data.path());
    recorder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(d->requestCount("GET", "/api/v1/data") >= 3, 10000);
    ::kill(recorder.Process().processId(), SIGHUP);
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(recorder.Process().exitCode(), 0);
    QVERIFY2(recorder.Log().contains(QStringLiteral("stoppen (SIGHUP)")), qPrintable(recorder.Log()));
    // Every reading is in the file, the last seconds too.
    const qint64 read = ReadingsLogged(recorder.Log());
    QVERIFY(read > 0);
    QCOMPARE(SampleCount(data.path()), read);
}

// Addresses where nothing listens: each request is refused at once, and
// every device has a poller of its own all the same.
void TestHeadlessStop::manyDevicesStop()
{
    constexpr int Count = 1000;
    std::vector<TAdevice> devices;
    for (int i = 0; i < Count; ++i) {
        TAdevice d;
        d.PType = QStringLiteral("HWE-SKT");
        d.PName = QStringLiteral("Stopcontact %1").arg(i);
        d.IP = QStringLiteral("127.1.%1.%2:9").arg(i / 250).arg(i % 250 + 1);
        d.MAC = QStringLiteral("3c39e7%1").arg(i, 6, 16, QLatin1Char('0'));
        devices.push_back(d);
    }
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(), devices, IntervalMs));
    HeadlessProcess recorder(data.path());
    recorder.Start();
    // Every poller has asked its device at least once.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Count(QStringLiteral("onbereikbaar")) == Count, 60000);
    recorder.Process().terminate();
    // The stop waits for all pollers side by side, not one after another.
    QVERIFY2(recorder.Finish(30000), "the recorder did not stop");
    QCOMPARE(recorder.Process().exitCode(), 0);
    QVERIFY(recorder.Log().contains(QStringLiteral("gestopt: 0 metingen")));
}

QTEST_GUILESS_MAIN(TestHeadlessStop)
#include "test_headlessstop.moc"
