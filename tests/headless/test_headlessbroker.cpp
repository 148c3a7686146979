// The headless recorder and a real Mosquitto broker: the broker's password
// from the keyring, every reading as a state message, the broker's going
// away and coming back logged once each, the device "offline" while it does
// not answer, and "offline" once the recorder stops.
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "broker.h"
#include "headlessprocess.h"
#include "mqtt/settings.h"
#include "secrets/keyring.h"
#include "simserver.h"

using namespace TestSupport;

class TestHeadlessBroker : public QObject
{
    Q_OBJECT
private slots:
    void publishes_logsTheBrokerOnce();
};

void TestHeadlessBroker::publishes_logsTheBrokerOnce()
{
    Broker broker;
    QVERIFY(broker.Start());
    // The password is in the keyring only.
    Secrets::Keyring keyring;
    bool written = false;
    keyring.write(Secrets::BrokerPasswordKey(QStringLiteral("127.0.0.1"), broker.Port(),
                                             QString::fromLatin1(Broker::User)),
                  QString::fromLatin1(Broker::Password), [&](bool ok) { written = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(written, 10000);
    QVERIFY(!keyring.inMemoryOnly());

    SimServer sim;
    SimDevice *p1 = sim.addDevice(QStringLiteral("HWE-P1"), QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(p1 && sim.start());
    p1->setSerial(QStringLiteral("3c39e7a1b2c3"));
    TAdevice device;
    device.PType = QStringLiteral("HWE-P1");
    device.PName = QStringLiteral("Meterkast");
    device.IP = QStringLiteral("127.0.0.2:%1").arg(p1->port());
    device.MAC = QStringLiteral("3c39e7a1b2c3");
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(), {device}, 500));
    {
        QSettings links(Mqtt::LinksFileName(data.path()), QSettings::IniFormat);
        Mqtt::Settings s;
        s.enabled = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = broker.Port();
        s.user = QString::fromLatin1(Broker::User);
        Mqtt::SaveSettings(links, s);
    }
    QFile links(Mqtt::LinksFileName(data.path()));
    QVERIFY(links.open(QIODevice::ReadOnly));
    QVERIFY(links.readAll().contains(Broker::User));
    links.seek(0);
    QVERIFY(!links.readAll().contains(Broker::Password));
    // Closed before the settings below go into the same file: Windows does
    // not replace a file another handle holds open.
    links.close();

    const quint16 metricsPort = EnableMetrics(data.path());
    QVERIFY(metricsPort != 0);
    Subscriber sub(broker.Port(), QStringLiteral("wattwacht/#"));
    QVERIFY(sub.WaitConnected());
    HeadlessProcess recorder(data.path());
    recorder.Start();
    const QString state = QStringLiteral("wattwacht/3c39e7a1b2c3/state");
    const QString availability = QStringLiteral("wattwacht/3c39e7a1b2c3/availability");
    QTRY_VERIFY_WITH_TIMEOUT(sub.Has(state), 15000);
    QVERIFY2(sub.Last(state).contains("\"power_w\":-543"), sub.Last(state).constData());
    QCOMPARE(sub.Last(availability), QByteArray("online"));
    QTRY_VERIFY(recorder.Log().contains(QStringLiteral("MQTT: Verbonden met 127.0.0.1:")));

    // The device stops answering: "offline" at the broker and down on the
    // endpoint, while the recorder goes on; then back.
    const QByteArray up = "wattwacht_device_up{serial=\"3c39e7a1b2c3\",product_type=\"HWE-P1\"} ";
    QTRY_VERIFY_WITH_TIMEOUT(MetricsPage(metricsPort).contains(QByteArray(up + "1\n")), 10000);
    p1->setFault(SimFault::Refuse);
    QTRY_COMPARE_WITH_TIMEOUT(sub.Last(availability), QByteArray("offline"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(MetricsPage(metricsPort).contains(QByteArray(up + "0\n")), 10000);
    p1->setFault(SimFault::None);
    QTRY_COMPARE_WITH_TIMEOUT(sub.Last(availability), QByteArray("online"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(MetricsPage(metricsPort).contains(QByteArray(up + "1\n")), 10000);

    broker.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(QStringLiteral("broker onbereikbaar")), 15000);
    QVERIFY(broker.Start());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(QStringLiteral("broker weer bereikbaar")), 30000);

    Subscriber after(broker.Port(), QStringLiteral("wattwacht/#"));
    QVERIFY(after.WaitConnected());
    QTRY_VERIFY_WITH_TIMEOUT(after.Has(state), 15000);
    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(after.Last(availability), QByteArray("offline"), 10000);
    QCOMPARE(recorder.Count(QStringLiteral("broker onbereikbaar")), 1);
    QCOMPARE(recorder.Count(QStringLiteral("broker weer bereikbaar")), 1);
    QVERIFY(!recorder.Log().contains(QString::fromLatin1(Broker::Password)));
}

QTEST_GUILESS_MAIN(TestHeadlessBroker)
#include "test_headlessbroker.moc"
