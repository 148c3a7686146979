// The recorder's /metrics endpoint under a slow-client flood: waves of
// connections that send half a request and hold it open, more than the
// recorder may have open files. Polling the device goes on: its readings are
// recorded every interval through the flood, and a scrape is still answered.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include "headlessprocess.h"
#include "history/database.h"
#include "simserver.h"

namespace {

constexpr int IntervalMs = 300;
// The recorder's open files; each wave holds more connections than that.
constexpr int OpenFiles = 256;
constexpr int WaveConnections = 2 * OpenFiles;
constexpr int Waves = 2;
// Readings the device must give during each wave.
constexpr int ReadingsPerWave = 8;
// The longest pause between two recorded readings that still counts as
// "every interval" on a busy machine (the flood itself lasts longer).
constexpr qint64 LongestGapMs = 10 * IntervalMs;

} // namespace

class TestHeadlessFlood : public QObject
{
    Q_OBJECT
private slots:
    void slowClientsDoNotStopPolling();
};

void TestHeadlessFlood::slowClientsDoNotStopPolling()
{
    SimServer sim;
    SimDevice *p1 = sim.addDevice(QStringLiteral("HWE-P1"), QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(p1 && sim.start());
    // The recorder checks who answers: the device says the serial its file gives.
    p1->setSerial(QStringLiteral("3c39e7a1b2c3"));
    TAdevice device;
    device.PType = QStringLiteral("HWE-P1");
    device.PName = QStringLiteral("Meterkast");
    device.IP = QStringLiteral("127.0.0.2:%1").arg(p1->port());
    device.MAC = QStringLiteral("3c39e7a1b2c3");
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(), {device}, IntervalMs));
    const quint16 port = EnableMetrics(data.path());
    QVERIFY(port != 0);

    HeadlessProcess recorder(data.path());
    recorder.LimitOpenFiles(OpenFiles);
    recorder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!MetricsPage(port).isEmpty(), 15000);

    const auto requests = [p1] { return p1->requestCount("GET", "/api/v1/data"); };
    const qint64 floodStart = QDateTime::currentMSecsSinceEpoch();
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int wave = 0; wave < Waves; ++wave) {
        for (int i = 0; i < WaveConnections; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket *raw = socket.get();
            connect(raw, &QTcpSocket::connected, raw,
                    [raw] { raw->write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n"); });
            raw->connectToHost(QHostAddress::LocalHost, port);
            flood.push_back(std::move(socket));
        }
        // The device is still asked, and answers are recorded, while the
        // half-sent requests are held open.
        const int before = requests();
        QTRY_VERIFY_WITH_TIMEOUT(requests() >= before + ReadingsPerWave,
                                 ReadingsPerWave * IntervalMs * 10);
        QVERIFY2(!MetricsPage(port).isEmpty(), "a scrape during the flood is not answered");
    }
    const qint64 floodEnd = QDateTime::currentMSecsSinceEpoch();
    flood.clear();

    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);

    // Every interval through the flood has its reading in the history.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("flood"));
        db.setDatabaseName(data.filePath(QLatin1String(History::FileName)));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT t FROM samples ORDER BY t")));
        QList<qint64> moments;
        while (q.next())
            moments << q.value(0).toLongLong();
        qint64 previous = floodStart;
        qint64 longest = 0;
        for (qint64 t : std::as_const(moments)) {
            if (t < floodStart || t > floodEnd)
                continue;
            longest = std::max(longest, t - previous);
            previous = t;
        }
        longest = std::max(longest, floodEnd - previous);
        QVERIFY2(longest <= LongestGapMs,
                 qPrintable(QStringLiteral("no reading for %1 ms during the flood").arg(longest)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("flood"));
}

QTEST_GUILESS_MAIN(TestHeadlessFlood)
#include "test_headlessflood.moc"
