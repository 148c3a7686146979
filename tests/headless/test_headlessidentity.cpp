// Who answers at a device's address: two simulated devices that swap
// addresses are each recorded under their own serial only (and found again
// at the other's address), and a device line without a serial is recorded,
// served and written back under the serial the device reports.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "headlessprocess.h"
#include "history/database.h"
#include "simserver.h"
#include "store/devicefile.h"

namespace {

constexpr int IntervalMs = 300;
const QString MeterSerial = QStringLiteral("3c39e7000002");
const QString SocketSerial = QStringLiteral("3c39e7000003");

TAdevice Line(const QString &type, const QString &name, const SimDevice *sim, const QString &serial)
{
    TAdevice d;
    d.PType = type;
    d.PName = name;
    d.IP = QStringLiteral("%1:%2").arg(sim->address().toString()).arg(sim->port());
    d.MAC = serial;
    return d;
}

// Per device key of the history: the samples, and the lowest and highest
// import counter among them (kWh).
struct Recorded
{
    qint64 samples = 0;
    double lowestImport = 0;
    double highestImport = 0;
    double countedImport = 0; // the hour rows' import
};

QHash<QString, Recorded> ReadHistory(const QString &folder)
{
    QHash<QString, Recorded> out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QDir(folder).filePath(QLatin1String(History::FileName)));
        if (!db.open())
            return out;
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT d.key, COUNT(*), MIN(s.imp), MAX(s.imp) FROM samples s "
                              "JOIN devices d ON d.id = s.device GROUP BY d.key"));
        while (q.next()) {
            Recorded &r = out[q.value(0).toString()];
            r.samples = q.value(1).toLongLong();
            r.lowestImport = q.value(2).toDouble() / 1000;
            r.highestImport = q.value(3).toDouble() / 1000;
        }
        q.exec(QStringLiteral("SELECT d.key, SUM(h.d_imp) FROM hours h JOIN devices d ON d.id = h.device "
                              "GROUP BY d.key"));
        while (q.next())
            out[q.value(0).toString()].countedImport = q.value(1).toDouble();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return out;
}

} // namespace

class TestHeadlessIdentity : public QObject
{
    Q_OBJECT
private slots:
    void swappedAddressesRecordNothingWrong();
    void lineWithoutSerialTakesTheDevicesSerial();
};

void TestHeadlessIdentity::swappedAddressesRecordNothingWrong()
{
    SimServer sim;
    SimDevice *meter = sim.addDevice(QStringLiteral("HWE-P1"), QHostAddress(QStringLiteral("127.0.0.2")));
    SimDevice *socket = sim.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(QStringLiteral("127.0.0.3")));
    QVERIFY(meter && socket && sim.start());
    meter->setSerial(MeterSerial);
    socket->setSerial(SocketSerial);
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(),
                         {Line(QStringLiteral("HWE-P1"), QStringLiteral("Meterkast"), meter, MeterSerial),
                          Line(QStringLiteral("HWE-SKT"), QStringLiteral("Wasmachine"), socket, SocketSerial)},
                         IntervalMs));

    HeadlessProcess recorder(data.path());
    recorder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(meter->requestCount("GET", "/api/v1/data") >= 3
                                 && socket->requestCount("GET", "/api/v1/data") >= 3,
                             10000);

    // DHCP hands the two addresses out the other way round.
    QString error;
    QVERIFY2(sim.swapAddresses(meter, socket, &error), qPrintable(error));
    const int meterBefore = meter->requestCount("GET", "/api/v1/data");
    const int socketBefore = socket->requestCount("GET", "/api/v1/data");
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Count(QStringLiteral("antwoordt een ander apparaat")) == 2, 10000);
    // Each is found at the other's address and recorded there on.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Count(QStringLiteral("gevonden op")) == 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(meter->requestCount("GET", "/api/v1/data") >= meterBefore + 5
                                 && socket->requestCount("GET", "/api/v1/data") >= socketBefore + 5,
                             10000);

    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
    const QString log = recorder.Log();
    QCOMPARE(recorder.Count(QStringLiteral("antwoordt een ander apparaat")), 2);

    // The socket's counter never leaves the socket's 10,830 kWh, the meter's
    // never its 13,779 kWh; and nothing phantom was counted in the hours.
    const QHash<QString, Recorded> history = ReadHistory(data.path());
    QCOMPARE(history.size(), 2);
    const Recorded &m = history.value(MeterSerial);
    const Recorded &s = history.value(SocketSerial);
    QVERIFY2(m.samples > 0 && s.samples > 0, qPrintable(log));
    QVERIFY2(m.lowestImport > 13000 && m.highestImport < 14000, qPrintable(QString::number(m.lowestImport)));
    QVERIFY2(s.lowestImport > 10000 && s.highestImport < 11000, qPrintable(QString::number(s.highestImport)));
    QVERIFY2(m.countedImport < 1 && s.countedImport < 1, qPrintable(QString::number(s.countedImport)));

    // The device file names each at its new address.
    const DeviceFileData file = ReadDeviceFile(data.filePath(DeviceFileBaseName()));
    QCOMPARE(int(file.devices.size()), 2);
    QCOMPARE(file.devices[0].MAC, MeterSerial);
    QCOMPARE(file.devices[0].IP, QStringLiteral("%1:%2").arg(meter->address().toString()).arg(meter->port()));
    QCOMPARE(file.devices[1].IP, QStringLiteral("%1:%2").arg(socket->address().toString()).arg(socket->port()));
}

void TestHeadlessIdentity::lineWithoutSerialTakesTheDevicesSerial()
{
    SimServer sim;
    SimDevice *socket = sim.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(socket && sim.start());
    socket->setSerial(SocketSerial);
    QTemporaryDir data;
    const TAdevice line = Line(QStringLiteral("HWE-SKT"), QStringLiteral("Wasmachine"), socket, QString());
    QVERIFY(WriteDevices(data.path(), {line}, IntervalMs));
    const quint16 metricsPort = EnableMetrics(data.path());
    QVERIFY(metricsPort != 0);

    HeadlessProcess recorder(data.path());
    recorder.Start();
    QByteArray page;
    QTRY_VERIFY_WITH_TIMEOUT((page = MetricsPage(metricsPort)).contains("wattwacht_power_watts{"), 10000);
    const QByteArray series = "wattwacht_power_watts{serial=\"" + SocketSerial.toLatin1() + '"';
    QVERIFY2(page.contains(series), page.constData());
    QVERIFY(!page.contains(line.IP.toLatin1()));

    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
    const QHash<QString, Recorded> history = ReadHistory(data.path());
    QCOMPARE(history.keys(), QList<QString>{SocketSerial});

    // Written into the device file as the window does: the same line with the serial.
    const DeviceFileData file = ReadDeviceFile(data.filePath(DeviceFileBaseName()));
    QCOMPARE(int(file.devices.size()), 1);
    QCOMPARE(file.devices[0].MAC, SocketSerial);
    QCOMPARE(file.devices[0].IP, line.IP);
    QCOMPARE(file.devices[0].PName, line.PName);
    QCOMPARE(file.interval, IntervalMs);
}

QTEST_GUILESS_MAIN(TestHeadlessIdentity)
#include "test_headlessidentity.moc"
