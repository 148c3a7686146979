// The program run with --headless beside devices on the second API, over TLS
// with a throwaway CA and certificates, the tokens in a keyring of the
// test's own: a paired device is recorded with the same figures a first-API
// device gives; one without a token, and one whose token the device
// refuses, are each logged once and the other devices go on being recorded.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "apiv2/deviceaccess.h"
#include "apiv2/devicelist.h"
#include "headlessprocess.h"
#include "history/database.h"
#include "plainsupport.h"
#include "secrets/keyring.h"
#include "simserver.h"
#include "testcertificates.h"

using namespace Qt::StringLiterals;
using TestSupport::TTestCertificates;

namespace {

constexpr int IntervalMs = 500;
const QString FirstApiSerial = QStringLiteral("3c39e7a1b2c3");
const QString PairedToken = QStringLiteral("00112233445566778899AABBCCDDEEFF");
const QString StaleToken = QStringLiteral("FFEEDDCCBBAA99887766554433221100");
const QString DeviceOnlyToken = QStringLiteral("0F1E2D3C4B5A69788796A5B4C3D2E1F0");

// A P1 meter on the second API, on port 443 of its own address.
struct SecondApiMeter
{
    const char *role;
    QString address;
    QString serial;
    QString keyringToken; // empty: none in the keyring
    QString deviceToken;  // the one the device accepts
    SimDevice *sim = nullptr;
    QString Name() const { return QStringLiteral("appliance/p1dongle/") + serial; }
};

// The value of a series of the endpoint for one serial; empty when absent.
QByteArray SeriesValue(const QByteArray &page, const QByteArray &name, const QString &serial)
{
    const QByteArray lead = name + "{serial=\"" + serial.toLatin1() + "\"";
    for (const QByteArray &line : page.split('\n')) {
        if (line.startsWith(lead))
            return line.mid(line.lastIndexOf(' ') + 1);
    }
    return {};
}

} // namespace

class TestHeadlessSecondApi : public QObject
{
    Q_OBJECT
private slots:
    void recordsPairedDevices_logsTokenTroubleOnce();
};

void TestHeadlessSecondApi::recordsPairedDevices_logsTokenTroubleOnce()
{
    TTestCertificates certs;
    QVERIFY2(certs.isValid(), qPrintable(certs.error()));
    qputenv(SecondApi::TestCaVariable, QFile::encodeName(certs.caFile()));

    SecondApiMeter meters[] = {
        {"paired", u"127.0.0.81"_s, u"5c2faf000081"_s, PairedToken, PairedToken},
        {"not paired here", u"127.0.0.82"_s, u"5c2faf000082"_s, QString(), PairedToken},
        {"token withdrawn", u"127.0.0.83"_s, u"5c2faf000083"_s, StaleToken, DeviceOnlyToken},
    };
    SecondApiMeter &paired = meters[0];
    SecondApiMeter &unpaired = meters[1];
    SecondApiMeter &withdrawn = meters[2];

    SimServer sim;
    QString error;
    SimDevice *firstApi = sim.addDevice(u"HWE-P1"_s, QHostAddress(u"127.0.0.2"_s));
    QVERIFY(firstApi);
    firstApi->setSerial(FirstApiSerial);
    for (SecondApiMeter &m : meters) {
        m.sim = sim.addDevice(u"HWE-P1"_s, QHostAddress(m.address), SecondApi::Port, &error,
                              SimApi::V2);
        QVERIFY2(m.sim, qPrintable(error));
        m.sim->setSerial(m.serial);
        m.sim->setTls(certs.serverConfiguration(m.Name()));
        QVERIFY2(m.sim->secure(), qPrintable(certs.error()));
        m.sim->addUser(u"local/wattwacht"_s, m.deviceToken);
    }
    QVERIFY2(sim.start(&error), qPrintable(error));
    QVERIFY2(paired.sim->isOpen(), "port 443 is not open (root and a private namespace?)");

    Secrets::Keyring keyring;
    int written = 0;
    for (const SecondApiMeter &m : meters) {
        if (m.keyringToken.isEmpty())
            continue;
        keyring.write(Secrets::DeviceTokenKey(m.serial), m.keyringToken,
                      [&](bool ok) { written += ok; });
    }
    QTRY_COMPARE_WITH_TIMEOUT(written, 2, 10000);
    QVERIFY(!keyring.inMemoryOnly());

    std::vector<TAdevice> devices;
    TAdevice d;
    d.PType = QStringLiteral("HWE-P1");
    d.PName = QStringLiteral("Eerste API");
    d.IP = QStringLiteral("127.0.0.2:%1").arg(firstApi->port());
    d.MAC = FirstApiSerial;
    devices.push_back(d);
    SecondApi::TDeviceNames names;
    for (const SecondApiMeter &m : meters) {
        d.PName = QString::fromLatin1(m.role);
        d.IP = m.address;
        d.MAC = m.serial;
        devices.push_back(d);
        names.insert(m.serial, m.Name());
    }
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(), devices, IntervalMs));
    QVERIFY(SecondApi::SaveDeviceList(data.filePath(SecondApi::DeviceListBaseName()), names));
    const quint16 metricsPort = EnableMetrics(data.path());
    QVERIFY(metricsPort != 0);

    HeadlessProcess recorder(data.path());
    recorder.Start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(u"gestart: 4 apparaten"_s), 10000);

    // The paired device on the endpoint with the figures of the same
    // recorded meter on the first API.
    QByteArray page;
    const auto bothShown = [&] {
        page = MetricsPage(metricsPort);
        return !SeriesValue(page, "wattwacht_power_watts", paired.serial).isEmpty()
               && !SeriesValue(page, "wattwacht_power_watts", FirstApiSerial).isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(bothShown(), 15000);
    for (const QByteArray &series : {QByteArray("wattwacht_power_watts"),
                                    QByteArray("wattwacht_import_energy_joules_total"),
                                    QByteArray("wattwacht_export_energy_joules_total"),
                                    QByteArray("wattwacht_gas_cubic_meters_total")}) {
        const QByteArray second = SeriesValue(page, series, paired.serial);
        QVERIFY2(!second.isEmpty(), series.constData());
        QCOMPARE(second, SeriesValue(page, series, FirstApiSerial));
    }
    QVERIFY(page.contains("name=\"paired\""));
    QVERIFY(!page.contains(unpaired.serial.toLatin1()));
    QVERIFY(!page.contains(withdrawn.serial.toLatin1()));

    // The refused token is logged; the device is not asked again while the
    // others are polled several times over.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(QStringLiteral("weigert het token")), 10000);
    const auto measured = [](const SecondApiMeter &m) {
        return m.sim->requestCount("GET", "/api/measurement");
    };
    const int pairedBefore = measured(paired);
    QTRY_VERIFY_WITH_TIMEOUT(measured(paired) >= pairedBefore + 4, 10000);
    QCOMPARE(measured(withdrawn), 1);
    QCOMPARE(unpaired.sim->totalRequests(), 0);
    // The system reply is asked too, for the WiFi figures.
    QVERIFY(paired.sim->requestCount("GET", "/api/system") >= 1);

    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
    const QString log = recorder.Log();
    QCOMPARE(recorder.Count(QStringLiteral("geen token in de sleutelbos")), 1);
    QVERIFY2(log.contains(u"apparaat not paired here (5c2faf000082, 127.0.0.82) overgeslagen"_s),
             qPrintable(log));
    QCOMPARE(recorder.Count(QStringLiteral("weigert het token")), 1);
    QVERIFY2(log.contains(u"apparaat token withdrawn (5c2faf000083, 127.0.0.83): "_s),
             qPrintable(log));
    QCOMPARE(recorder.Count(QStringLiteral("koppel het")), 2);
    QVERIFY(!log.contains(QStringLiteral("onbereikbaar")));
    for (const QString &token : {PairedToken, StaleToken, DeviceOnlyToken})
        QVERIFY(!log.contains(token, Qt::CaseInsensitive));

    // Both answering devices recorded, nothing of the others.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
        db.setDatabaseName(data.filePath(QLatin1String(History::FileName)));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(u"SELECT d.key, COUNT(*) FROM samples s JOIN devices d ON d.id = s.device "
                       "GROUP BY d.key"_s));
        QStringList keys;
        while (q.next()) {
            keys.append(q.value(0).toString());
            QVERIFY(q.value(1).toLongLong() > 0);
        }
        keys.sort();
        QCOMPARE(keys, (QStringList{FirstApiSerial, paired.serial}));
    }
    QSqlDatabase::removeDatabase(u"check"_s);
}

QTEST_GUILESS_MAIN(TestHeadlessSecondApi)
#include "test_headlesssecondapi.moc"
