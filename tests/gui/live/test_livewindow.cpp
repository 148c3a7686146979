// The window keeps every device of its list read, whatever page it shows:
// each reading of every device goes into the history and to the endpoint,
// and the shown device is asked by the window's engine alone while that
// reads it.
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTest>

#include "engine/httpclient.h"
#include "household/monitor.h"
#include "live/devicesessions.h"
#include "metrics/endpoint.h"
#include "metrics/settings.h"
#include "simdevice.h"
#include "simwindow.h"
#include "testsupport.h"

using namespace TestSupport;

namespace {

const QStringList Serials{QStringLiteral("3c39e7aabb10"), QStringLiteral("3c39e7aabb11"),
                          QStringLiteral("3c39e7aabb12")};

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The endpoint switched on in the integrations file, before the window starts.
quint16 EnableMetrics()
{
    Metrics::Settings s;
    s.enabled = true;
    s.address = QStringLiteral("127.0.0.1");
    s.port = FreePort();
    Metrics::SaveSettings(Metrics::IntegrationsFilePath(), s);
    return s.port;
}

QByteArray MetricsPage(quint16 port)
{
    THttpClient client;
    return client.Get(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port)).body;
}

bool ServesAll(const QByteArray &page)
{
    for (const QString &serial : Serials) {
        const QByteArray label = "serial=\"" + serial.toLatin1() + '"';
        bool found = false;
        for (const QByteArray &line : page.split('\n'))
            found = found || (line.startsWith("wattwacht_power_watts{") && line.contains(label));
        if (!found)
            return false;
    }
    return true;
}

int DataRequests(SimWindow &w, int device)
{
    return w.Device(device)->requestCount("GET", "/api/v1/data");
}

// Samples per device key recorded after `sinceMs` (UTC).
QHash<QString, int> RecordedSince(const QString &path, qint64 sinceMs)
{
    QHash<QString, int> counts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT d.key, COUNT(*) FROM samples s JOIN devices d ON d.id = "
                                     "s.device WHERE s.t >= ? GROUP BY d.key"));
            q.addBindValue(sinceMs);
            q.exec();
            while (q.next())
                counts.insert(q.value(0).toString(), q.value(1).toInt());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return counts;
}

// Per device key: the lowest and highest import counter recorded (kWh).
QHash<QString, QPair<double, double>> ImportRanges(const QString &path)
{
    QHash<QString, QPair<double, double>> ranges;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT d.key, MIN(s.imp), MAX(s.imp) FROM samples s JOIN devices d "
                                  "ON d.id = s.device GROUP BY d.key"));
            while (q.next())
                ranges.insert(q.value(0).toString(),
                              {q.value(1).toDouble() / 1000, q.value(2).toDouble() / 1000});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return ranges;
}

} // namespace

class TestLiveWindow : public QObject
{
    Q_OBJECT
private slots:
    void everyDeviceRecordedAndServedOnEveryPage();
    void sessionsFollowTheList();
    void removedDeviceLeavesEveryReceiver();
    void shownDeviceSwappedIsNotRecordedWrong();
    void quitsSoonWithAThousandDevices();
};

void TestLiveWindow::everyDeviceRecordedAndServedOnEveryPage()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")},
                 {QStringLiteral("HWE-SKT"), QStringLiteral("127.0.0.3")},
                 {QStringLiteral("HWE-KWH1"), QStringLiteral("127.0.0.4")}});
    const quint16 port = EnableMetrics();
    TMainForm &f = w.Start();
    QCOMPARE(f.PageControl1->currentIndex(), int(TMainForm::LivePage));
    QTRY_COMPARE(f.LiveSessions()->SessionCount(), 3);

    // All three served while the P1 meter is shown.
    QByteArray page;
    QTRY_VERIFY2_WITH_TIMEOUT(ServesAll(page = MetricsPage(port)), page.constData(), 15000);

    // The shown device is not asked twice: over the same stretch it gets
    // about as many data requests as a device read by its session alone.
    const int shownBefore = DataRequests(w, 0);
    const int otherBefore = DataRequests(w, 1);
    QTRY_VERIFY_WITH_TIMEOUT(DataRequests(w, 1) >= otherBefore + 8, 20000);
    const int shownGot = DataRequests(w, 0) - shownBefore;
    const int otherGot = DataRequests(w, 1) - otherBefore;
    QVERIFY2(shownGot <= otherGot + 3, qPrintable(QStringLiteral("shown %1, other %2")
                                                      .arg(shownGot)
                                                      .arg(otherGot)));

    // The settings page stops the engine; the shown device's session reads it.
    // It trusts who answered the engine: no second question at the address.
    const int asked = w.Device(0)->requestCount("GET", "/api");
    f.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    const qint64 settingsShown = QDateTime::currentMSecsSinceEpoch();
    const int shownAtSettings = DataRequests(w, 0);
    QTRY_VERIFY_WITH_TIMEOUT(DataRequests(w, 0) >= shownAtSettings + 4, 20000);
    QCOMPARE(w.Device(0)->requestCount("GET", "/api"), asked);
    QTRY_VERIFY_WITH_TIMEOUT(DataRequests(w, 2) >= 4, 20000);

    f.StopRecording(); // every sample on disk
    const QHash<QString, int> recorded = RecordedSince(f.HistoryFileName(), settingsShown);
    for (const QString &serial : Serials)
        QVERIFY2(recorded.value(serial) > 0, qPrintable(serial));
}

void TestLiveWindow::sessionsFollowTheList()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")},
                 {QStringLiteral("HWE-SKT"), QStringLiteral("127.0.0.3")}});
    TMainForm &f = w.Start();
    QTRY_COMPARE(f.LiveSessions()->SessionCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(DataRequests(w, 1) >= 2, 15000);

    // The socket removed from the list: its session ends at once.
    f.RemoveDeviceItem(1);
    QTRY_COMPARE(f.LiveSessions()->SessionCount(), 1);
    const int afterRemoval = DataRequests(w, 1);
    // The P1 meter still read meanwhile, the socket no more.
    const int p1 = DataRequests(w, 0);
    QTRY_VERIFY_WITH_TIMEOUT(DataRequests(w, 0) >= p1 + 4, 15000);
    QCOMPARE(DataRequests(w, 1), afterRemoval);
}

void TestLiveWindow::removedDeviceLeavesEveryReceiver()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")},
                 {QStringLiteral("HWE-SKT"), QStringLiteral("127.0.0.3")}},
                1);
    const quint16 port = EnableMetrics();
    TMainForm &f = w.Start();
    QTRY_COMPARE(f.LiveSessions()->SessionCount(), 2);
    const QByteArray meter = "serial=\"" + Serials[0].toLatin1() + '"';
    const QByteArray socket = "serial=\"" + Serials[1].toLatin1() + '"';
    QByteArray page;
    QTRY_VERIFY2_WITH_TIMEOUT((page = MetricsPage(port)).contains(socket) && page.contains(meter),
                              page.constData(), 15000);
    const auto householdHas = [&f](const QString &serial) {
        return f.HouseholdMonitor()->StateOf(serial, QDateTime::currentMSecsSinceEpoch(), 0).latest
               .has_value();
    };
    QTRY_VERIFY(householdHas(Serials[1]));

    // The user removes the socket: no line of it stays on /metrics (not even
    // its "up" as 0), and the household forgets it; the meter stays.
    QCOMPARE(f.ComboBox1->currentIndex(), 1);
    ModalAnswerer answers({QMessageBox::Yes});
    f.SpeedButton4Click();
    QCOMPARE(f.DeviceCount(), 1);
    QTRY_VERIFY2_WITH_TIMEOUT(!(page = MetricsPage(port)).contains(socket) && page.contains(meter),
                              page.constData(), 10000);
    QTRY_VERIFY(!householdHas(Serials[1]));
    // Nor does it come back with a reading still on its way.
    const int meterRead = DataRequests(w, 0);
    QTRY_VERIFY_WITH_TIMEOUT(DataRequests(w, 0) >= meterRead + 3, 15000);
    QVERIFY2(!MetricsPage(port).contains(socket), MetricsPage(port).constData());
}

void TestLiveWindow::shownDeviceSwappedIsNotRecordedWrong()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")},
                 {QStringLiteral("HWE-SKT"), QStringLiteral("127.0.0.3")}});
    TMainForm &f = w.Start();
    QCOMPARE(f.PageControl1->currentIndex(), int(TMainForm::LivePage));
    QTRY_COMPARE(f.LiveSessions()->SessionCount(), 2);
    SimDevice *meter = w.Device(0);
    SimDevice *socket = w.Device(1);
    QTRY_VERIFY_WITH_TIMEOUT(DataRequests(w, 0) >= 4 && DataRequests(w, 1) >= 4, 15000);

    // The meter is shown, read by the window's engine, when DHCP hands the
    // two addresses out the other way round: the engine now gets the
    // socket's replies at the meter's address.
    QString error;
    QVERIFY2(w.sim.swapAddresses(meter, socket, &error), qPrintable(error));
    const int socketAsked = socket->requestCount("GET", "/api");
    const int socketRead = DataRequests(w, 1);
    // (The engine waits 20 s after the failed request the swap causes.)
    QTRY_VERIFY_WITH_TIMEOUT(socket->requestCount("GET", "/api") > socketAsked
                                 && DataRequests(w, 1) >= socketRead + 6,
                             45000);

    // The meter's counter never leaves its 13,779 kWh, the socket's never its
    // 10,830 kWh.
    f.StopRecording();
    const auto ranges = ImportRanges(f.HistoryFileName());
    const auto m = ranges.value(Serials[0]);
    const auto s = ranges.value(Serials[1]);
    QVERIFY2(m.first > 13000 && m.second < 14000, qPrintable(QString::number(m.first)));
    QVERIFY2(s.first > 10000 && s.second < 11000, qPrintable(QString::number(s.second)));
}

void TestLiveWindow::quitsSoonWithAThousandDevices()
{
    SimWindow w({});
    // A thousand devices at addresses where nothing answers.
    QByteArray file = "0;4;1000;0;128\r\n";
    for (int i = 0; i < 1000; ++i) {
        file += "HWE-SKT;Energy Socket\r\n";
        file += "127.0." + QByteArray::number(10 + i / 200) + '.' + QByteArray::number(1 + i % 200)
                + ":9;" + QByteArray("3c39e7") + QByteArray::number(100000 + i) + "\r\n";
        file += "0\r\n" + QByteArray("0;").repeated(19) + "\r\n";
    }
    QFile out(w.DataFolder() + QStringLiteral("/wwdevices.cfg"));
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();

    TMainForm &f = w.Start();
    QTRY_COMPARE_WITH_TIMEOUT(f.LiveSessions()->SessionCount(), 1000, 30000);
    QElapsedTimer quitting;
    quitting.start();
    f.close();
    w.form.reset();
    // "Within a few seconds": a thread per device took minutes here.
    QVERIFY2(quitting.elapsed() < 10000, qPrintable(QString::number(quitting.elapsed())));
}

QTEST_MAIN(TestLiveWindow)
#include "test_livewindow.moc"
