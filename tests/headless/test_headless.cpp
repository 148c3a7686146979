// The program run with --headless against three simulated devices: every
// device recorded, a failure and its recovery logged once each, the
// endpoint showing the simulator's values, everything written out on
// SIGTERM; refused without devices.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "headlessprocess.h"
#include "history/database.h"
#include "simserver.h"
#include "store/devicefile.h"

namespace {

// Runs the recorder as a child process on a temporary data folder and judges it from outside: by
// its log, its /metrics page, its exit code and the history database it leaves. Simulated devices
// on loopback addresses answer it, and a fault can be switched on and off while it runs. The
// simulator starts before the device file is written, since that file carries its ports. Where no
// device is listed, no simulator or signal is needed: the recorder has to end by itself.
const QString Serials[] = {QStringLiteral("3c39e7a1b2c3"), QStringLiteral("3c39e7d4e5f6"),
                           QStringLiteral("3c39e7a7b8c9")};
// Index i ties a type to Serials[i] and to the address 127.0.0.(i + 2), so both arrays must keep
// the same length and order.
const QString Types[] = {QStringLiteral("HWE-P1"), QStringLiteral("HWE-SKT"),
                         QStringLiteral("SDM630-wifi")};
constexpr int IntervalMs = 500;

} // namespace

class TestHeadless : public QObject
{
    Q_OBJECT
private slots:
    void recordsEveryDevice_logsOnce_flushesOnSigterm();
    void stopsCleanlyOnSigint();
    void refusedWithoutDevices_data();
    void refusedWithoutDevices();
};

void TestHeadless::recordsEveryDevice_logsOnce_flushesOnSigterm()
{
    SimServer sim;
    std::vector<TAdevice> devices;
    QList<SimDevice *> simulated;
    for (int i = 0; i < 3; ++i) {
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(i + 2));
        SimDevice *d = sim.addDevice(Types[i], address);
        QVERIFY(d);
        d->setSerial(Serials[i]); // who the device file says it is
        simulated.append(d);
    }
    QVERIFY(sim.start());
    for (int i = 0; i < 3; ++i) {
        TAdevice d;
        d.PType = Types[i].toUpper();
        d.PName = QStringLiteral("Apparaat %1").arg(i + 1);
        d.IP = QStringLiteral("127.0.0.%1:%2").arg(i + 2).arg(simulated[i]->port());
        d.MAC = Serials[i];
        devices.push_back(d);
    }
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(), devices, IntervalMs));
    const quint16 metricsPort = EnableMetrics(data.path());
    QVERIFY(metricsPort != 0);

    HeadlessProcess recorder(data.path());
    recorder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(QStringLiteral("gestart: 3 apparaten")), 10000);

    // Every device on the endpoint, with the simulator's recorded values.
    QByteArray page;
    // The assignment inside the condition keeps the page last fetched, so the checks below read
    // one page and not a new one each.
    QTRY_VERIFY_WITH_TIMEOUT(
        (page = MetricsPage(metricsPort)).count("wattwacht_power_watts{") == 3, 10000);
    QVERIFY(page.contains("wattwacht_power_watts{serial=\"3c39e7a1b2c3\",product_type=\"HWE-P1\"} "
                          "-543\n"));
    // The counter is in joules: 13779.338 kWh times 3,600,000 is 49605616800.
    QVERIFY(page.contains("wattwacht_import_energy_joules_total{serial=\"3c39e7a1b2c3\","
                          "product_type=\"HWE-P1\"} 49605616800\n"));
    QVERIFY(page.contains("wattwacht_gas_cubic_meters_total{serial=\"3c39e7a1b2c3\","
                          "product_type=\"HWE-P1\"} 2569.646\n"));
    QVERIFY(page.contains("wattwacht_device_info{serial=\"3c39e7a1b2c3\",product_type=\"HWE-P1\","
                          "name=\"Apparaat 1\"} 1\n"));
    // Ends just before the value, so that a 1 or a 0 with the line end can be added for up or
    // down.
    const QByteArray socketUp = "wattwacht_device_up{serial=\"3c39e7d4e5f6\",product_type=\"HWE-SKT\"} ";
    const QByteArray socketPower = "wattwacht_power_watts{serial=\"3c39e7d4e5f6\"";
    QVERIFY(page.contains(QByteArray(socketUp + "1\n")));

    // The socket goes away: logged once, its figures drop off the endpoint
    // and it is down there.
    simulated[1]->setFault(SimFault::Refuse);
    // The failure has to be in the log before the fault is lifted, or a short outage could pass
    // unseen between two polls.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(QStringLiteral("onbereikbaar")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!MetricsPage(metricsPort).contains(socketPower), 10000);
    // Not retried: once the power series is gone, the page must already say 0.
    QVERIFY(MetricsPage(metricsPort).contains(QByteArray(socketUp + "0\n")));
    // It comes back.
    simulated[1]->setFault(SimFault::None);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(QStringLiteral("weer bereikbaar")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(MetricsPage(metricsPort).contains(socketPower), 10000);
    QVERIFY(MetricsPage(metricsPort).contains(QByteArray(socketUp + "1\n")));

    recorder.Process().terminate(); // SIGTERM
    QVERIFY(recorder.Finish());
    // An exit code means something only after a normal exit; a process killed by the signal itself
    // would show as CrashExit.
    QCOMPARE(recorder.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(recorder.Process().exitCode(), 0);
    const QString log = recorder.Log();
    // Counted after the end, so that lines written during the stop count too. "onbereikbaar" does
    // not occur in "weer bereikbaar", so the two counts stay apart.
    QCOMPARE(recorder.Count(QStringLiteral("onbereikbaar")), 1);
    QCOMPARE(recorder.Count(QStringLiteral("weer bereikbaar")), 1);
    QVERIFY2(log.contains(QStringLiteral("apparaat Apparaat 2 (3c39e7d4e5f6, 127.0.0.3:")
                          ), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("stoppen (SIGTERM)")));

    // Everything read was written out: the count in the last line, per device in the file.
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("gestopt: (\\d+) metingen")).match(log);
    QVERIFY2(m.hasMatch(), qPrintable(log));
    const qint64 read = m.captured(1).toLongLong();
    {
        // The connection and the query live in this block because removeDatabase below must find
        // no object still using the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(data.filePath(QLatin1String(History::FileName)));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // One row per device. The inner join leaves out samples whose device has no row, which
        // would make the total fall short of the logged count.
        QVERIFY(q.exec(QStringLiteral(
            "SELECT d.key, COUNT(*) FROM samples s JOIN devices d ON d.id = s.device GROUP BY d.key")));
        qint64 total = 0;
        QStringList keys;
        while (q.next()) {
            keys.append(q.value(0).toString());
            QVERIFY(q.value(1).toLongLong() > 0);
            total += q.value(1).toLongLong();
        }
        keys.sort();
        // Sorted as text, the serials run a1b2c3, a7b8c9, d4e5f6 after their common start, hence
        // 0, 2, 1.
        QCOMPARE(keys, (QStringList{Serials[0], Serials[2], Serials[1]}));
        QCOMPARE(total, read);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void TestHeadless::stopsCleanlyOnSigint()
{
    SimServer sim;
    SimDevice *d = sim.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(d && sim.start());
    d->setSerial(Serials[1]);
    TAdevice device;
    device.PType = QStringLiteral("HWE-SKT");
    device.PName = QStringLiteral("Wasmachine");
    device.IP = QStringLiteral("127.0.0.2:%1").arg(d->port());
    device.MAC = Serials[1];
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(), {device}, IntervalMs));
    HeadlessProcess recorder(data.path());
    recorder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(QStringLiteral("gestart: 1 apparaten")), 10000);
    // Waits for a first request, so that the signal arrives once the recorder is polling and not
    // during its start.
    QTRY_VERIFY_WITH_TIMEOUT(d->requestCount("GET", "/api/v1/data") > 0,
                             10000);
    ::kill(recorder.Process().processId(), SIGINT);
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
    QVERIFY(recorder.Log().contains(QStringLiteral("stoppen (SIGINT)")));
    QVERIFY(recorder.Log().contains(QStringLiteral("Prometheus: uit"))); // off unless turned on
    // Stopping amid the polling must not be logged as a device that failed.
    QVERIFY(!recorder.Log().contains(QStringLiteral("onbereikbaar")));
}

void TestHeadless::refusedWithoutDevices_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // The column "present" tells a missing file from an empty one: both have empty content, but
    // the recorder must give a different reason.
    QTest::newRow("no device file") << false << QByteArray() << QStringLiteral("bestaat niet");
    QTest::newRow("empty file") << true << QByteArray() << QStringLiteral("noemt geen apparaten");
    QTest::newRow("settings without devices")
        << true << QByteArray("0;4;1000;0;230\r\n") << QStringLiteral("noemt geen apparaten");
}

void TestHeadless::refusedWithoutDevices()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir data;
    const QString file = data.filePath(DeviceFileBaseName());
    // The file object closes at the end of this block, so the content is written out before the
    // recorder starts.
    if (present) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    HeadlessProcess recorder(data.path());
    recorder.Start();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 1);
    QVERIFY2(recorder.Log().contains(reason), qPrintable(recorder.Log()));
    QVERIFY(recorder.Log().contains(file));
    // The refusal must come before the history is created, so the folder stays without a database.
    QVERIFY(!QFile::exists(data.filePath(QLatin1String(History::FileName))));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "test_headless.moc"
