// The recorder on a server without a keyring (the test has no session bus):
// the broker's password and a device's token from a credential file, named
// in the integrations file or handed over by systemd, and a file that others
// may read refused and left unused.
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "apiv2/deviceaccess.h"
#include "apiv2/devicelist.h"
#include "broker.h"
#include "headlessprocess.h"
#include "mqtt/settings.h"
#include "secrets/credentialfile.h"
#include "secrets/keyring.h"
#include "simserver.h"
#include "testcertificates.h"

using namespace Qt::StringLiterals;
using namespace TestSupport;

namespace {

// Checks that the recorder takes its secrets from a credential file that only the owner can read,
// and that it turns down one open to others and asks the keyring instead. Each test writes
// key=value lines to a file outside the data folder, and HandOver has to point the recorder to it
// before the start. The outcome is read from messages at a broker, the /metrics page, the
// simulated meter's request count and the log, in which the secret itself must not appear.
constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

enum class Handover { IntegrationsFile, SystemdCredential };

// Sets the permissions last, after the content is written and the file closed, so that a read-only
// mode cannot stand in the way of the writing.
bool WriteSecrets(const QString &path, const QByteArray &lines, QFileDevice::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(lines);
    file.close();
    return file.setPermissions(permissions);
}

// Hands the file over as asked: its name in the integrations file, or the
// folder of systemd's credentials in the recorder's environment.
void HandOver(Handover how, const QString &dataFolder, const QString &secrets,
              HeadlessProcess &recorder)
{
    if (how == Handover::IntegrationsFile) {
        QSettings links(Mqtt::LinksFileName(dataFolder), QSettings::IniFormat);
        links.setValue(u"secrets/file"_s, secrets);
        return;
    }
    // Adds to the environment the process already has instead of replacing it, so its other
    // variables survive.
    QProcessEnvironment env = recorder.Process().processEnvironment();
    // Only the folder is passed, so the file in it must bear the name Secrets::CredentialName, as
    // the tests give it.
    env.insert(QLatin1String(Secrets::CredentialsDirectoryVariable),
               QFileInfo(secrets).absolutePath());
    recorder.Process().setProcessEnvironment(env);
}

} // namespace

// Lets the type travel in QtTest's data columns; the macro has to stand outside the namespace and
// ahead of the first use.
Q_DECLARE_METATYPE(Handover)
Q_DECLARE_METATYPE(QFileDevice::Permissions)

class TestHeadlessCredentials : public QObject
{
    Q_OBJECT
private slots:
    void brokerPassword_data();
    void brokerPassword();
    void deviceToken();
};

void TestHeadlessCredentials::brokerPassword_data()
{
    QTest::addColumn<Handover>("how");
    QTest::addColumn<QFileDevice::Permissions>("permissions");
    QTest::addColumn<bool>("used");
    QTest::newRow("named, owner only") << Handover::IntegrationsFile << OwnerOnly << true;
    // ReadOwner alone is a plain enum value; the conversion to Permissions gives the cell the type
    // of its column, which QtTest requires.
    QTest::newRow("systemd credential") << Handover::SystemdCredential
                                        << QFileDevice::Permissions(QFileDevice::ReadOwner) << true;
    QTest::newRow("named, others read") << Handover::IntegrationsFile
                                        << (OwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther)
                                        << false;
    // One extra bit is enough: read access for the group alone must lead to refusal, also when the
    // folder comes through systemd's variable.
    QTest::newRow("systemd credential, group reads") << Handover::SystemdCredential
                                                     << (OwnerOnly | QFileDevice::ReadGroup) << false;
}

void TestHeadlessCredentials::brokerPassword()
{
    QFETCH(Handover, how);
    QFETCH(QFileDevice::Permissions, permissions);
    QFETCH(bool, used);
    Broker broker;
    QVERIFY(broker.Start());
    SimServer sim;
    SimDevice *p1 = sim.addDevice(u"HWE-P1"_s, QHostAddress(u"127.0.0.2"_s));
    QVERIFY(p1 && sim.start());
    // The recorder checks who answers: the device says the serial its file gives.
    p1->setSerial(QStringLiteral("3c39e7a1b2c3"));
    TAdevice device;
    device.PType = u"HWE-P1"_s;
    device.PName = u"Meterkast"_s;
    device.IP = u"127.0.0.2:%1"_s.arg(p1->port());
    device.MAC = u"3c39e7a1b2c3"_s;
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(), {device}, 500));
    {
        // The end of the block destroys the QSettings object and so puts the file on disk;
        // HandOver may open the same file later to add its own key.
        QSettings links(Mqtt::LinksFileName(data.path()), QSettings::IniFormat);
        Mqtt::Settings s;
        s.enabled = true;
        s.host = u"127.0.0.1"_s;
        s.port = broker.Port();
        s.user = QString::fromLatin1(Broker::User);
        Mqtt::SaveSettings(links, s);
    }
    QTemporaryDir secretsDir;
    const QString secrets = secretsDir.filePath(QLatin1String(Secrets::CredentialName));
    // The key is made from host, port and user, so these have to equal the broker settings saved
    // above, or the recorder would look for another key.
    const QString key = Secrets::BrokerPasswordKey(u"127.0.0.1"_s, broker.Port(),
                                                   QString::fromLatin1(Broker::User));
    QVERIFY(WriteSecrets(secrets, key.toUtf8() + '=' + Broker::Password + '\n', permissions));

    // Subscribed before the recorder starts, so that a missing state message below cannot be one
    // that came too early to be seen.
    Subscriber sub(broker.Port(), u"wattwacht/#"_s);
    QVERIFY(sub.WaitConnected());
    HeadlessProcess recorder(data.path());
    HandOver(how, data.path(), secrets, recorder);
    recorder.Start();
    const QString state = u"wattwacht/3c39e7a1b2c3/state"_s;
    if (used) {
        QTRY_VERIFY_WITH_TIMEOUT(sub.Has(state), 15000);
        QTRY_VERIFY(recorder.Log().contains(u"MQTT: Verbonden met 127.0.0.1:"_s));
        QVERIFY2(recorder.Log().contains(u"geheimen uit "_s + secrets), qPrintable(recorder.Log()));
        // The keyring was never needed.
        QVERIFY(!recorder.Log().contains(u"sleutelbos"_s));
    } else {
        // Refused, and the password asked of the keyring instead, which is not there.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.Log().contains(u"MQTT: geen sleutelbos gevonden"_s), 15000);
        // Not retried: the refusal has to be in the log by the time the keyring is reported
        // missing.
        QVERIFY2(recorder.Log().contains(u"het geheimenbestand "_s + secrets + u" is geweigerd"_s),
                 qPrintable(recorder.Log()));
        QCOMPARE(recorder.Count(u"geweigerd"_s), 1);
        QVERIFY(!sub.Has(state));
    }
    // A missing password must not end the recorder, so it gets the signal in both cases and has to
    // exit with 0.
    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
    QVERIFY(!recorder.Log().contains(QString::fromLatin1(Broker::Password)));
}

void TestHeadlessCredentials::deviceToken()
{
    TTestCertificates certs;
    QVERIFY2(certs.isValid(), qPrintable(certs.error()));
    // Set before the recorder is started, since a child process gets its environment at that
    // moment.
    qputenv(SecondApi::TestCaVariable, QFile::encodeName(certs.caFile()));
    const QString serial = u"5c2faf000084"_s;
    const QString name = u"appliance/p1dongle/"_s + serial;
    const QString token = u"00112233445566778899AABBCCDDEEFF"_s;

    SimServer sim;
    QString error;
    SimDevice *meter = sim.addDevice(u"HWE-P1"_s, QHostAddress(u"127.0.0.84"_s), SecondApi::Port,
                                     &error, SimApi::V2);
    QVERIFY2(meter, qPrintable(error));
    meter->setSerial(serial);
    meter->setTls(certs.serverConfiguration(name));
    meter->addUser(u"local/wattwacht"_s, token);
    QVERIFY2(sim.start(&error), qPrintable(error));
    QVERIFY2(meter->isOpen(), "port 443 is not open (root and a private namespace?)");

    TAdevice d;
    d.PType = u"HWE-P1"_s;
    d.PName = u"Tweede API"_s;
    d.IP = u"127.0.0.84"_s;
    d.MAC = serial;
    QTemporaryDir data;
    QVERIFY(WriteDevices(data.path(), {d}, 500));
    QVERIFY(SecondApi::SaveDeviceList(data.filePath(SecondApi::DeviceListBaseName()),
                                      {{serial, name}}));
    const quint16 metricsPort = EnableMetrics(data.path());
    QVERIFY(metricsPort != 0);
    QTemporaryDir secretsDir;
    const QString secrets = secretsDir.filePath(QLatin1String(Secrets::CredentialName));
    // The serial in capitals, as a user may copy it from the device.
    QVERIFY(WriteSecrets(secrets, "device-token/" + serial.toUpper().toLatin1() + " = "
                                      + token.toLatin1() + "\n",
                         QFileDevice::ReadOwner));

    HeadlessProcess recorder(data.path());
    HandOver(Handover::SystemdCredential, data.path(), secrets, recorder);
    recorder.Start();
    // In lower case, though the credential file has the serial in capitals: the recorder must
    // match the two regardless of case.
    const QByteArray series = "wattwacht_power_watts{serial=\"" + serial.toLatin1() + '"';
    QTRY_VERIFY_WITH_TIMEOUT(MetricsPage(metricsPort).contains(series), 15000);
    QVERIFY(meter->requestCount("GET", "/api/measurement") >= 1);
    recorder.Process().terminate();
    QVERIFY(recorder.Finish());
    QCOMPARE(recorder.Process().exitCode(), 0);
    QVERIFY(!recorder.Log().contains(u"sleutelbos"_s));
    // Compared without regard to case, so that a token logged in lower case would be found too.
    QVERIFY(!recorder.Log().contains(token, Qt::CaseInsensitive));
}

QTEST_GUILESS_MAIN(TestHeadlessCredentials)
#include "test_headlesscredentials.moc"
