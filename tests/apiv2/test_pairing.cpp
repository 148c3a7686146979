// Pairing with a device on the second API: the user name, the reading of
// the device's answers, and the session against the simulator over TLS
// (refused until the button is pressed, cancel, time up, a bad certificate).
#include "apiv2/devicelist.h"
#include "apiv2/pairing.h"
#include "engine/httpclient.h"
#include "simpairing.h"
#include "simserver.h"
#include "testcertificates.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using SecondApi::TPairingAnswer;
using SecondApi::TPairingSession;
using TestSupport::TTestCertificates;

// Lets the answers table hold the nested enum as a column and QFETCH read it back.
Q_DECLARE_METATYPE(TPairingAnswer::Kind)

namespace {

// The certificates are issued for this name and the sessions expect it, so both sides must use the
// same constant. Its last part is the serial in lower case, as deviceList() requires.
const QString kName = u"appliance/p1dongle/5c2fafabcdef"_s;

} // namespace

class TestPairing : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before everything and init before each test and each data
    // row; neither is a test itself.
    void initTestCase();
    void init();

    void userName_data();
    void userName();
    void answers_data();
    void answers();
    void deviceList();

    void tokenAfterThePress();
    void cancelStopsAsking();
    void timeUp();
    void refusedCertificateEndsAtOnce();

private:
    std::unique_ptr<TPairingSession> session(SimDevice *device);

    // Members are destroyed in reverse order, so the server goes before the certificates it was
    // set up with. The device pointers come from the server and are never deleted here.
    TTestCertificates m_certs;
    SimServer m_server;
    SimDevice *m_device = nullptr;
    SimDevice *m_expired = nullptr;
};

void TestPairing::initTestCase()
{
    // A failed check in this slot makes QtTest skip all the tests, which would otherwise fail one
    // by one for the same reason.
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error()));
    // Set before the first session connects, so that certificates signed by the test's own
    // authority can be accepted.
    qputenv(SecondApi::TestCaVariable, m_certs.caFile().toLocal8Bit());
    m_device = m_server.addDevice(u"HWE-P1"_s, QHostAddress(u"127.0.0.80"_s));
    m_expired = m_server.addDevice(u"HWE-P1"_s, QHostAddress(u"127.0.0.81"_s));
    QVERIFY(m_device && m_expired);
    m_device->setTls(m_certs.serverConfiguration(kName));
    // Same name and same signer as the other device; only the validity differs, so a refusal can
    // have no other cause.
    m_expired->setTls(m_certs.serverConfiguration(kName, TTestCertificates::Signer::TestCa, true));
    QVERIFY(m_device->secure() && m_expired->secure());
    QVERIFY(m_server.start());
}

void TestPairing::init()
{
    // Tokens, an open pairing and the request log would otherwise carry over. cancelStopsAsking,
    // for one, presses the button without anybody pairing, and the next test would get a token at
    // once.
    for (SimDevice *device : m_server.devices()) {
        device->revokeTokens();
        device->closePairing();
        device->clearLog();
    }
}

void TestPairing::userName_data()
{
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"DESKTOP-7QK2"_s << u"local/wattwacht-DESKTOP-7QK2"_s;
    QTest::newRow("dots and accents dropped") << u"büro.thuis.lan"_s << u"local/wattwacht-brothuislan"_s;
    QTest::newRow("blanks kept, squeezed") << u"  Jan  zijn pc "_s << u"local/wattwacht-Jan zijn pc"_s;
    // When no usable character remains, the hyphen goes as well.
    QTest::newRow("nothing left") << u"ëëë..."_s << u"local/wattwacht"_s;
    QTest::newRow("empty") << QString() << u"local/wattwacht"_s;
    // The forty characters count from after "local/": "wattwacht-" takes 10, which leaves 30 for
    // the computer name.
    QTest::newRow("cut to forty")
        << u"a-very-long-computer-name-that-goes-on-and-on"_s << u"local/wattwacht-a-very-long-computer-name-that"_s;
    // The 29 characters before the blank and the blank itself fill the 30 places, so the cut would
    // end on a blank; it is removed after cutting.
    QTest::newRow("no blank left at the cut") << u"abcdefghijklmnopqrstuvwxyz123 tail"_s
                                              << u"local/wattwacht-abcdefghijklmnopqrstuvwxyz123"_s;
}

void TestPairing::userName()
{
    QFETCH(QString, computer);
    QFETCH(QString, expected);
    const QString name = SecondApi::PairingUserName(computer);
    QCOMPARE(name, expected);
    // What the device accepts, by the simulator's own rule.
    QVERIFY(SimPairing::ValidName(name));
}

void TestPairing::answers_data()
{
    // The final column tells whether asking again is pointless. It is separate from the kind,
    // since a failure can be of either sort.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<TPairingAnswer::Kind>("kind");
    QTest::addColumn<bool>("final");
    QTest::addColumn<QString>("text"); // the token, or a part of the message

    QTest::newRow("token") << true << 200 << QByteArray(R"({"token":"A1B2C3","name":"local/x"})")
                           << TPairingAnswer::Kind::Token << true << u"A1B2C3"_s;
    // The one refusal that is expected while waiting. The empty text is contained in every
    // message, so this row leaves the message unchecked.
    QTest::newRow("button not pressed") << true << 403 << QByteArray(R"({"error":"user:creation-not-enabled"})")
                                        << TPairingAnswer::Kind::NotYet << false << QString();
    // Status 200 alone does not make a token: one holding a line break is refused with the same
    // message as a reply without any token.
    QTest::newRow("token with a line break")
        << true << 200 << QByteArray(R"({"token":"AB\r\nX-Evil: 1"})") << TPairingAnswer::Kind::Failed << true
        << u"geen bruikbare sleutel"_s;
    QTest::newRow("no token") << true << 200 << QByteArray("{}") << TPairingAnswer::Kind::Failed << true
                              << u"geen bruikbare sleutel"_s;
    QTest::newRow("bad name") << true << 400 << QByteArray(R"({"error":"json:parameter-invalid-value:name"})")
                              << TPairingAnswer::Kind::Failed << true << u"json:parameter-invalid-value:name"_s;
    // A code without wording of its own still appears in the message, so the user has something to
    // go by.
    QTest::newRow("unknown code") << true << 418 << QByteArray(R"({"error":"teapot:brewing"})")
                                  << TPairingAnswer::Kind::Failed << true << u"teapot:brewing"_s;
    // A connection that fails may work the next time, so this failure is not final.
    QTest::newRow("no connection") << false << 0 << QByteArray() << TPairingAnswer::Kind::Failed << false
                                   << u"Verbinding geweigerd"_s;
}

void TestPairing::answers()
{
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(TPairingAnswer::Kind, kind);
    QFETCH(bool, final);
    QFETCH(QString, text);
    // The result is filled in by hand, so the reading of answers is tested without any network.
    THttpResult result;
    result.ok = ok;
    result.status = status;
    result.statusText = u"HTTP/1.1 %1"_s.arg(status);
    result.body = body;
    result.error = ok ? QString() : u"Verbinding geweigerd"_s;
    const TPairingAnswer answer = SecondApi::ReadPairingAnswer(result);
    QCOMPARE(answer.kind, kind);
    QCOMPARE(answer.final, final);
    if (kind == TPairingAnswer::Kind::Token)
        QCOMPARE(answer.token, text);
    else
        QVERIFY2(answer.message.contains(text), qPrintable(answer.message));
}

void TestPairing::deviceList()
{
    // Lines of another form, or whose name is not the serial's, are skipped.
    const QByteArray bytes = "5C2FAFABCDEF;appliance/p1dongle/5c2fafabcdef\r\n"
                             "aabbccddeeff;appliance/p1dongle/112233445566\r\n"
                             "garbage\n"
                             "112233445566;appliance/energymeter/112233445566\n";
    // Capital letters in the serial and both kinds of line end are accepted. Of the four lines two
    // remain, the first under its serial in lower case.
    const SecondApi::TDeviceNames names = SecondApi::ParseDeviceList(bytes);
    QCOMPARE(names.size(), 2);
    QCOMPARE(names.value(u"5c2fafabcdef"_s), kName);
    // Written out in the order of the serials and with CR LF throughout, whatever the input looked
    // like, so equal lists give equal bytes.
    QCOMPARE(SecondApi::FormatDeviceList(names),
             QByteArray("112233445566;appliance/energymeter/112233445566\r\n"
                        "5c2fafabcdef;appliance/p1dongle/5c2fafabcdef\r\n"));
    QCOMPARE(SecondApi::ParseDeviceList(SecondApi::FormatDeviceList(names)), names);
}

std::unique_ptr<TPairingSession> TestPairing::session(SimDevice *device)
{
    // The token in the access is left empty because pairing is what provides it.
    auto s = std::make_unique<TPairingSession>(device->baseUrl() + u"api/user"_s, SecondApi::TAccess{kName, {}},
                                               u"local/wattwacht-test"_s);
    // A short interval keeps the tests quick, while 20 seconds is longer than the waits in the
    // tests, so that time runs out only where timeUp() shortens it.
    s->setIntervalMs(50);
    s->setDurationMs(20000);
    return s;
}

void TestPairing::tokenAfterThePress()
{
    auto s = session(m_device);
    // The spies are connected before start(), so that no early signal is missed.
    QSignalSpy paired(s.get(), &TPairingSession::paired);
    QSignalSpy ticks(s.get(), &TPairingSession::tick);
    s->start();
    // Several refused requests prove that the session goes on asking by itself. The macro runs the
    // event loop while it waits, which the session and the simulator need.
    QTRY_VERIFY(m_device->requestCount("POST", "/api/user") >= 3);
    QVERIFY(paired.isEmpty());
    QVERIFY(!ticks.isEmpty());
    // The tick carries the seconds left, which cannot exceed the 20000 ms set in session().
    QVERIFY(ticks.first().first().toInt() <= 20);
    m_device->pressButton();
    QVERIFY(paired.wait(5000));
    QVERIFY(!s->running());
    const QString token = paired.first().first().toString();
    // Exactly one user: the session must not ask again once it has its token.
    QCOMPARE(m_device->userCount(), 1);
    THttpClient client;
    // The token counts only if the device accepts it, so a separate client uses it together with
    // the same device name.
    client.SetSecureAccess({kName, token});
    QCOMPARE(client.Get(m_device->baseUrl() + u"api/user"_s).status, 200);
}

void TestPairing::cancelStopsAsking()
{
    auto s = session(m_device);
    QSignalSpy failed(s.get(), &TPairingSession::failed);
    s->start();
    QTRY_VERIFY(m_device->requestCount("POST", "/api/user") >= 2);
    s->cancel();
    QVERIFY(!s->running());
    // A request under way may still land; nothing after it.
    QTest::qWait(100);
    // Counted only after the pause, so a request already on its way is included and cannot upset
    // the comparison.
    const int asked = m_device->requestCount("POST", "/api/user");
    // With the button pressed, any further request would create a user. The 300 ms that follow
    // leave room for about six more at the 50 ms interval.
    m_device->pressButton();
    QTest::qWait(300);
    QCOMPARE(m_device->requestCount("POST", "/api/user"), asked);
    QCOMPARE(m_device->userCount(), 0);
    // Cancelling is the user's own choice and must not be reported as a failure.
    QVERIFY(failed.isEmpty());
}

void TestPairing::timeUp()
{
    auto s = session(m_device);
    // Replaces the 20 seconds before the start: long enough for several requests, short enough to
    // wait for.
    s->setDurationMs(600);
    QSignalSpy failed(s.get(), &TPairingSession::failed);
    s->start();
    QVERIFY(failed.wait(5000));
    // The second argument tells time running out (true) from other failures; the refused
    // certificate below gives false.
    QCOMPARE(failed.first().at(1).toBool(), true);
    QVERIFY(failed.first().first().toString().contains(u"tijd is om"_s));
    QVERIFY(m_device->requestCount("POST", "/api/user") >= 2);
    QCOMPARE(s->secondsLeft(), 0);
}

void TestPairing::refusedCertificateEndsAtOnce()
{
    auto s = session(m_expired);
    QSignalSpy failed(s.get(), &TPairingSession::failed);
    s->start();
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.first().at(1).toBool(), false);
    QVERIFY(failed.first().first().toString().contains(u"verlopen"_s));
    // One attempt only: unlike a button not yet pressed, an expired certificate does not improve
    // by asking again.
    QCOMPARE(s->attempts(), 1);
    // The connection must break off during the TLS handshake, before any HTTP request reaches the
    // device.
    QCOMPARE(m_expired->totalRequests(), 0);
}

// Needs no display, but still provides the application object that timers and sockets depend on.
QTEST_GUILESS_MAIN(TestPairing)
#include "test_pairing.moc"
