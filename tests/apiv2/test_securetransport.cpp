// The second API's transport against the simulator over TLS: which
// certificates the program accepts, the headers it sends, the token, and
// the pairing request.
#include "apiv2/deviceaccess.h"
#include "engine/httpclient.h"
#include "simserver.h"
#include "testcertificates.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::TTestCertificates;

namespace {

const QString kSerial = u"5c2fafabcdef"_s;
const QString kName = u"appliance/p1dongle/5c2fafabcdef"_s;
// Contains capital letters, so toLower() in tokenChecked_data() really gives a different token.
const QString kToken = u"0123456789ABCDEF0123456789ABCDEF"_s;

} // namespace

// The devices are made once and looked up by a key that the rows of certificates_data() repeat in
// their "device" column. A key changed in one place must change in the other.
class TestSecureTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void certificates_data();
    void certificates();
    void tokenChecked_data();
    void tokenChecked();
    void replyCapHolds();
    void pairingRequest();
    void putCarriesTheSameChecks();

private:
    // A TLS device on its own address, with the given server settings.
    SimDevice *addDevice(const QString &address, const QSslConfiguration &tls);
    THttpResult get(SimDevice *device, const QString &path, const QString &peerName, const QString &token);

    TTestCertificates m_certs;
    SimServer m_server;
    SimDevice *m_good = nullptr;
    QHash<QString, SimDevice *> m_devices;
};

// Serial, user and token are the same for each device, so the certificate is what makes the
// outcomes differ.
SimDevice *TestSecureTransport::addDevice(const QString &address, const QSslConfiguration &tls)
{
    SimDevice *device = m_server.addDevice(u"HWE-P1"_s, QHostAddress(address));
    if (device) {
        device->setTls(tls);
        device->setSerial(kSerial);
        device->addUser(u"local/test"_s, kToken);
    }
    return device;
}

void TestSecureTransport::initTestCase()
{
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error()));
    // The path of the test CA has to be in the environment before the first client connects.
    qputenv(SecondApi::TestCaVariable, m_certs.caFile().toLocal8Bit());
    // A failed check leaves only this lambda, not initTestCase(). The failure is still recorded,
    // and Qt Test then runs none of the tests.
    const auto add = [&](const char *key, const QString &address, const QSslConfiguration &tls) {
        QVERIFY2(!tls.isNull(), qPrintable(m_certs.error()));
        SimDevice *device = addDevice(address, tls);
        QVERIFY(device);
        m_devices.insert(QLatin1String(key), device);
    };
    // Each of the other devices departs from this one in a single respect: the signer, the serial
    // in the name, the expiry or the form of the name. That ties each refusal to one cause.
    add("good", u"127.0.0.70"_s, m_certs.serverConfiguration(kName));
    add("other CA", u"127.0.0.71"_s, m_certs.serverConfiguration(kName, TTestCertificates::Signer::OtherCa));
    add("other device", u"127.0.0.72"_s, m_certs.serverConfiguration(u"appliance/p1dongle/5c2faf000001"_s));
    add("expired", u"127.0.0.73"_s, m_certs.serverConfiguration(kName, TTestCertificates::Signer::TestCa, true));
    add("not a device name", u"127.0.0.74"_s, m_certs.serverConfiguration(u"127.0.0.74"_s));
    m_good = m_devices.value(u"good"_s);
    QVERIFY(m_server.start());
}

// Several tests compare totalRequests() with 0 on devices that earlier tests may have called, so
// the log is emptied before each test. A fault left by replyCapHolds() goes too.
void TestSecureTransport::init()
{
    for (SimDevice *device : m_server.devices()) {
        device->setFault(SimFault::None);
        device->clearLog();
    }
}

// Makes a new client for each call, so no access settings linger from an earlier one. The path is
// put straight after the base URL, so callers leave out the leading slash.
THttpResult TestSecureTransport::get(SimDevice *device, const QString &path, const QString &peerName,
                                     const QString &token)
{
    THttpClient client;
    client.SetSecureAccess({peerName, token});
    return client.Get(device->baseUrl() + path);
}

void TestSecureTransport::certificates_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("peerName"); // what the program expects; empty: a device added by address
    QTest::addColumn<QString>("refusal");  // empty: accepted

    QTest::newRow("the device itself") << u"good"_s << kName << QString();
    // Names are compared without regard to case.
    QTest::newRow("name in capitals") << u"good"_s << kName.toUpper() << QString();
    // With no expected name, a certificate from the right CA that carries a device name is enough.
    QTest::newRow("first contact by address") << u"good"_s << QString() << QString();
    QTest::newRow("another CA") << u"other CA"_s << kName << u"niet ondertekend door HomeWizard"_s;
    QTest::newRow("another CA, first contact") << u"other CA"_s << QString() << u"niet ondertekend door HomeWizard"_s;
    // The message quotes the name found in the certificate, so the user can see which device
    // answered.
    QTest::newRow("another device's name") << u"other device"_s << kName
                                           << u"hoort bij een ander apparaat (naam appliance/p1dongle/5c2faf000001)"_s;
    QTest::newRow("expired") << u"expired"_s << kName << u"het is verlopen"_s;
    // No name is expected here, so the refusal comes from the form of the name and not from a
    // mismatch.
    QTest::newRow("not a device name") << u"not a device name"_s << QString() << u"de naam 127.0.0.74 is geen"_s;
}

// An empty refusal takes the accepted path and returns early; other rows must fail with the fixed
// opening text and their own reason.
void TestSecureTransport::certificates()
{
    QFETCH(QString, device);
    QFETCH(QString, peerName);
    QFETCH(QString, refusal);
    SimDevice *sim = m_devices.value(device);
    const THttpResult result = get(sim, u"api"_s, peerName, kToken);
    if (refusal.isEmpty()) {
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.status, 200);
        // The name as the certificate spells it, even if the caller gave capitals or nothing. This
        // is how a first contact by address learns the name.
        QCOMPARE(result.peerName, kName);
        QCOMPARE(QJsonDocument::fromJson(result.body).object().value("serial"_L1).toString(), kSerial);
        return;
    }
    QVERIFY(!result.ok);
    // Sets a refused certificate apart from other failures, such as the oversized reply in
    // replyCapHolds().
    QVERIFY(result.certificateRefused);
    QVERIFY2(result.error.startsWith(u"Certificaat van het apparaat geweigerd: "_s), qPrintable(result.error));
    QVERIFY2(result.error.contains(refusal), qPrintable(result.error));
    // Not a byte of the request reached the device.
    QCOMPARE(sim->totalRequests(), 0);
}

void TestSecureTransport::tokenChecked_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("status");
    QTest::newRow("its token") << kToken << 200;
    QTest::newRow("no token") << QString() << 401;
    QTest::newRow("a wrong token") << u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"_s << 401;
    // Unlike the device name, the token is compared with regard to case.
    QTest::newRow("the token in lower case") << kToken.toLower() << 401;
}

void TestSecureTransport::tokenChecked()
{
    QFETCH(QString, token);
    QFETCH(int, status);
    // GET /api/user wants the version header and the token, as every route
    // but /api does.
    const THttpResult result = get(m_good, u"api/user"_s, kName, token);
    // A 401 still counts as ok: that flag says a reply came in, and status says what the device
    // thought of the request.
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.status, status);
    if (status == 401)
        QCOMPARE(QJsonDocument::fromJson(result.body).object().value("error"_L1).toString(), u"user:unauthorized"_s);
}

void TestSecureTransport::replyCapHolds()
{
    m_good->setFault(SimFault::Huge);
    // Uses its own client because get() sets no cap. The cap must be set before the request goes
    // out.
    THttpClient client;
    client.SetSecureAccess({kName, kToken});
    client.SetMaxReplyBytes(1024 * 1024);
    const THttpResult result = client.Get(m_good->baseUrl() + u"api"_s);
    QVERIFY(!result.ok);
    QVERIFY(!result.certificateRefused);
    QVERIFY2(!result.error.isEmpty(), "a reply over the cap fails with a message");
}

void TestSecureTransport::pairingRequest()
{
    THttpClient client;
    // Pairing starts without a token, since the reply is what supplies one. The name is known, so
    // the certificate check stays strict.
    client.SetSecureAccess({kName, QString()});
    const QString url = m_good->baseUrl() + u"api/user"_s;
    const QByteArray body = R"({"name":"local/wattwacht-test"})";

    const THttpResult before = client.Send("POST", url, body);
    QVERIFY2(before.ok, qPrintable(before.error));
    // Until the button is pressed the device refuses to create a user.
    QCOMPARE(before.status, 403);
    QCOMPARE(QJsonDocument::fromJson(before.body).object().value("error"_L1).toString(),
             u"user:creation-not-enabled"_s);

    m_good->pressButton();
    const THttpResult first = client.Send("POST", url, body);
    QCOMPARE(first.status, 200);
    const QString token = QJsonDocument::fromJson(first.body).object().value("token"_L1).toString();
    // Exactly 32 hexadecimal digits, with capitals only.
    QVERIFY(QRegularExpression(u"^[0-9A-F]{32}$"_s).match(token).hasMatch());
    QCOMPARE(get(m_good, u"api/user"_s, kName, token).status, 200);

    // The same name again: a new token, and the old one is withdrawn.
    const THttpResult second = client.Send("POST", url, body);
    // This request succeeds without a second press of the button. The two calls below show which
    // token still counts.
    const QString newer = QJsonDocument::fromJson(second.body).object().value("token"_L1).toString();
    QVERIFY(newer != token);
    QCOMPARE(get(m_good, u"api/user"_s, kName, token).status, 401);
    QCOMPARE(get(m_good, u"api/user"_s, kName, newer).status, 200);
}

void TestSecureTransport::putCarriesTheSameChecks()
{
    THttpClient client;
    client.SetSecureAccess({kName, kToken});
    client.SetPutTimeout(5000);
    // A PUT changes something on the device, so it must be stopped by the certificate before its
    // body is sent, just as a GET is.
    const THttpResult refused = client.Put(m_devices.value(u"expired"_s)->baseUrl() + u"api/system"_s, "{}");
    QVERIFY(refused.certificateRefused);
    QVERIFY(refused.error.contains(u"verlopen"_s));
    QCOMPARE(m_devices.value(u"expired"_s)->totalRequests(), 0);

    // Without the access an HTTPS address is not even tried.
    THttpClient plain;
    // This client never had SetSecureAccess() called, so the address itself is rejected as an
    // invalid URL.
    const THttpResult invalid = plain.Get(m_good->baseUrl() + u"api"_s);
    QVERIFY(!invalid.ok);
    QVERIFY(invalid.error.startsWith(u"Ongeldige URL"_s));
    // init() emptied the count, so 0 shows that this test sent the good device nothing.
    QCOMPARE(m_good->totalRequests(), 0);
}

QTEST_GUILESS_MAIN(TestSecureTransport)
#include "test_securetransport.moc"
