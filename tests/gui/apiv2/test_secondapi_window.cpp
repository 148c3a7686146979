// A device on the second API in the real main window, against the simulator
// over TLS and a keyring of the test's own: adding and pairing it (the
// button pressed after a few refusals, cancel, time up), its token in the
// keyring and nowhere else, the token at the next start, a withdrawn token
// (pairing offered once), certificates that fail, and removing the device.
#include "secondapiwindow.h"

#include "../devices/devicewindow.h"

#include "apiv2/devicelist.h"
#include "gui/apiv2/pairingdialog.h"
#include "engine/httpclient.h"
#include "secrets/keyring.h"
#include "store/device.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace SecondApiTest;
using DeviceTest::TTitleAnswerer;
using TestSupport::TTestCertificates;

namespace {

// Looked up in the list of box texts, so it must equal the whole text of a box, not a part of it.
const QString Paired = u"Apparaat gekoppeld"_s;
const QString RepairTitle = u"Opnieuw koppelen"_s;

// The token the keyring holds for the device, or empty.
QString KeyringToken()
{
    // The keyring answers through a callback, so the event loop is run until the answer lands. A
    // keyring that stays silent gives a text of its own instead of an empty one: a test that
    // expects no token then fails rather than passing by accident.
    Secrets::Keyring keyring;
    bool done = false;
    QString token;
    keyring.read(Secrets::DeviceTokenKey(Serial), [&](bool found, const QString &secret) {
        done = true;
        token = found ? secret : QString();
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return u"(no answer)"_s;
    return token;
}

int Measurements(const SimDevice *device)
{
    return device->requestCount("GET", "/api/measurement");
}

} // namespace

// Each case builds its own window, folder and simulator, while the keyring is shared. Most cases
// pair first through the add button, then change one thing and compare the window, the device's
// request counts and the keyring.
class TestSecondApiWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row as well, so no row sees the device or
    // the files of the row before.
    void init();
    void cleanup();

    void pairAndShow();
    void cancelAndTimeUp_data();
    void cancelAndTimeUp();
    void tokenFromKeyringAtNextStart();
    void withdrawnTokenOffersPairingOnce_data();
    void withdrawnTokenOffersPairingOnce();
    void refusedCertificates_data();
    void refusedCertificates();
    void removingForgetsTheToken();

private:
    // Pairs the device through the add button; false when it failed.
    bool pair(TTitleAnswerer &answerer);
    // Held by pointer so that init() can make a new one and cleanup() can end it while the test
    // object lives on.
    std::unique_ptr<TSecondApiWindow> w;
};

void TestSecondApiWindow::init()
{
    // One keyring serves every case: each starts without the token.
    {
        Secrets::Keyring keyring;
        bool done = false;
        // The result is ignored, as having nothing to remove is just as good. Only the answer is
        // awaited, so that a late removal can't take away the token this case is going to store.
        keyring.remove(Secrets::DeviceTokenKey(Serial), [&](bool) { done = true; });
        QTRY_VERIFY(done);
    }
    w = std::make_unique<TSecondApiWindow>();
    const QString error = w->setUp();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestSecondApiWindow::cleanup()
{
    w.reset();
}

// Needs a window from start(). The notice alone is not enough: idle() also waits until the box is
// closed and the request is done, and user.acted rules out a pairing that went through without the
// button. The driver ends with this call and presses nothing later.
bool TestSecondApiWindow::pair(TTitleAnswerer &answerer)
{
    TPairingDriver user(w->device(), TPairingDriver::Action::Press);
    w->addByAddress(w->address());
    return QTest::qWaitFor([&] { return answerer.Texts().contains(Paired) && w->idle(); }, 20000) && user.acted;
}

void TestSecondApiWindow::pairAndShow()
{
    TMainForm &f = w->start();
    TTitleAnswerer answerer;
    // Built here instead of through pair(), as the texts the driver kept are compared below.
    TPairingDriver user(w->device(), TPairingDriver::Action::Press);
    w->addByAddress(w->address());
    // The device refused three times, then the button was pressed.
    QTRY_VERIFY_WITH_TIMEOUT(answerer.Texts().contains(Paired) && w->idle(), 20000);
    QVERIFY(user.acted);
    QCOMPARE(user.instruction, u"Druk op de knop van het apparaat."_s);
    QVERIFY2(user.countdown.startsWith(u"Wacht op de knop ... nog "_s), qPrintable(user.countdown));
    QCOMPARE(answerer.Texts().first(), Paired); // no failure notice before it
    // The driver presses once it counts 3 requests. It looks every 10 ms and the window asks every
    // 50 ms, so the press falls before the next request: 3 refused and 1 granted make 4.
    QCOMPARE(w->device()->requestCount("POST", "/api/user"), 4);

    QCOMPARE(f.DeviceCount(), 1);
    const TAdevice *device = f.ActiveDevice();
    QCOMPARE(device->MAC, Serial);
    QCOMPARE(device->PType, u"HWE-P1"_s);
    QCOMPARE(device->IP, w->address());
    QVERIFY(f.IsSecondApiDevice(device));

    // The token works on the device, lives in the keyring, and in no file.
    const QString token = KeyringToken();
    QVERIFY(w->device()->knowsToken(token));
    // Saved first, so that the search through the folder below covers the stored device list as
    // well.
    f.SaveDevices();
    QCOMPARE(SecondApi::ReadDeviceList(SecondApi::DeviceListPath(false)).value(Serial), CertName);
    // Without this the next check would also pass on a folder where nothing was written.
    QVERIFY(!w->folderBytes().isEmpty());
    QVERIFY(!w->folderBytes().contains(token.toLatin1()));

    // Readings come in: the power of the recorded measurement.
    f.PageControl1->setCurrentIndex(TMainForm::LivePage);
    f.PowerShow();
    QTRY_VERIFY_WITH_TIMEOUT(f.Label2->text().contains(u"543"_s), 10000);
}

void TestSecondApiWindow::cancelAndTimeUp_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("notice");
    // An empty notice means that no box may appear at all: the user who cancels is told nothing.
    QTest::newRow("cancel") << true << QString();
    QTest::newRow("time up") << false << u"Koppelen mislukt. De tijd is om"_s;
}

void TestSecondApiWindow::cancelAndTimeUp()
{
    QFETCH(bool, cancel);
    QFETCH(QString, notice);
    TMainForm &f = w->start();
    // At one request per 50 ms, 700 ms leaves room for about 14, well over the 2 expected below.
    // The cancel row gets 20 seconds, so that its time can't run out before the click.
    f.PairingDurationMs = cancel ? 20000 : 700;
    TTitleAnswerer answerer;
    TPairingDriver user(w->device(), cancel ? TPairingDriver::Action::Cancel : TPairingDriver::Action::Wait, 2);
    w->addByAddress(w->address());
    // user.seen comes first: before the dialog opens there is no dialog either, and the wait could
    // end too early.
    QTRY_VERIFY_WITH_TIMEOUT(user.seen && !TSecondApiWindow::pairingDialog() && w->idle(), 20000);
    QVERIFY(w->device()->requestCount("POST", "/api/user") >= 2);
    if (notice.isEmpty()) {
        QVERIFY2(answerer.Texts().isEmpty(), qPrintable(answerer.Texts().join(u" | "_s)));
    } else {
        QTRY_VERIFY(!answerer.Texts().isEmpty());
        QVERIFY2(answerer.Texts().first().startsWith(notice), qPrintable(answerer.Texts().first()));
    }
    // No more asking, no device, no token.
    const int asked = w->device()->requestCount("POST", "/api/user");
    // The button is pressed after the end on purpose: if the window were still asking, its next
    // request would now be granted and show up as a user. The 300 ms wait spans six asking
    // intervals.
    w->device()->pressButton();
    QTest::qWait(300);
    QCOMPARE(w->device()->requestCount("POST", "/api/user"), asked);
    QCOMPARE(f.DeviceCount(), 0);
    QCOMPARE(w->device()->userCount(), 0);
    QCOMPARE(KeyringToken(), QString());
}

void TestSecondApiWindow::tokenFromKeyringAtNextStart()
{
    {
        w->start();
        TTitleAnswerer answerer;
        QVERIFY(pair(answerer));
        // The first window is closed before the second starts, so only the data folder and the
        // keyring carry the pairing over.
        w->stop();
    }
    const int before = w->device()->userCount();
    TMainForm &f = w->start();
    // A new answerer starts with empty lists, so the titles checked below belong to this start
    // alone.
    TTitleAnswerer answerer;
    QCOMPARE(f.DeviceCount(), 1);
    QVERIFY(f.IsSecondApiDevice(f.ActiveDevice()));
    f.PageControl1->setCurrentIndex(TMainForm::LivePage);
    f.PowerShow();
    QTRY_VERIFY_WITH_TIMEOUT(f.Label2->text().contains(u"543"_s), 10000);
    // No second pairing, no refusal.
    QCOMPARE(w->device()->userCount(), before);
    QVERIFY(!TSecondApiWindow::pairingDialog());
    QVERIFY(!answerer.Titles().contains(RepairTitle));
}

void TestSecondApiWindow::withdrawnTokenOffersPairingOnce_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("declined") << false;
    QTest::newRow("paired again") << true;
}

void TestSecondApiWindow::withdrawnTokenOffersPairingOnce()
{
    QFETCH(bool, accept);
    TMainForm &f = w->start();
    {
        // This answerer ends with its block. It has no answer for the repair question and would
        // click the escape button, competing with the one made below.
        TTitleAnswerer answerer;
        QVERIFY(pair(answerer));
    }
    w->device()->closePairing();
    const QString oldToken = KeyringToken();
    TTitleAnswerer answerer({{RepairTitle, accept ? QMessageBox::Yes : QMessageBox::No}});
    // The total already holds the requests of the first pairing. If that took 4, the driver acts
    // at 6, so after two requests of the new pairing.
    TPairingDriver user(w->device(), TPairingDriver::Action::Press,
                        w->device()->requestCount("POST", "/api/user") + 2);
    f.PageControl1->setCurrentIndex(TMainForm::LivePage);
    w->device()->setPushFault(SimPushFault::Refuse); // polling only, so each refusal is a 401
    // Revoked before the live page starts asking, so that its first request already meets the
    // refusal.
    w->device()->revokeTokens();
    f.PowerShow();
    QTRY_VERIFY_WITH_TIMEOUT(answerer.Count(RepairTitle) == 1 && w->idle(), 15000);
    if (!accept) {
        // Polling stops; the question is not asked again.
        const int polled = Measurements(w->device());
        // Five polling intervals of 300 ms: polling that still ran would raise the count, and a
        // repeated question would be counted too.
        QTest::qWait(1500);
        QCOMPARE(answerer.Count(RepairTitle), 1);
        QCOMPARE(Measurements(w->device()), polled);
        QVERIFY(!user.seen);
        return;
    }
    // The count of one is the new user alone, as the revoked one no longer counts. The message
    // carries seen, acted, the user count and the box texts, to show how far the pairing got.
    QTRY_VERIFY2_WITH_TIMEOUT(user.acted && w->device()->userCount() == 1,
                              qPrintable(u"%1 %2 %3 %4"_s.arg(user.seen).arg(user.acted).arg(w->device()->userCount())
                                             .arg(answerer.Texts().join(u" | "_s))),
                              15000);
    // Two more polls after the pairing show that the window resumed by itself, without a restart.
    const int polled = Measurements(w->device());
    QTRY_VERIFY_WITH_TIMEOUT(Measurements(w->device()) >= polled + 2, 10000);
    QTRY_VERIFY(f.Label2->text().contains(u"543"_s));
    const QString newToken = KeyringToken();
    QVERIFY(newToken != oldToken);
    QVERIFY(w->device()->knowsToken(newToken));
    QCOMPARE(answerer.Count(RepairTitle), 1);
}

void TestSecondApiWindow::refusedCertificates_data()
{
    QTest::addColumn<QString>("address");
    // The signer travels as an int and is cast back to the enum in the test.
    QTest::addColumn<int>("signer");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("notice");
    QTest::newRow("another CA") << u"127.0.0.91"_s << int(TTestCertificates::Signer::OtherCa) << false << CertName
                                << u"niet ondertekend door HomeWizard"_s;
    QTest::newRow("expired") << u"127.0.0.92"_s << int(TTestCertificates::Signer::TestCa) << true << CertName
                             << u"het is verlopen"_s;
    // Signed by the right CA and still valid, so the name is the one thing left to refuse.
    QTest::newRow("another device's name")
        << u"127.0.0.93"_s << int(TTestCertificates::Signer::TestCa) << false << u"appliance/p1dongle/5c2faf000001"_s
        << u"de naam appliance/p1dongle/5c2faf000001 is geen HomeWizard-apparaat"_s;
}

void TestSecondApiWindow::refusedCertificates()
{
    QFETCH(QString, address);
    QFETCH(int, signer);
    QFETCH(bool, expired);
    QFETCH(QString, commonName);
    QFETCH(QString, notice);
    // setUp() left the simulator running. It is stopped so that the new device has its serial and
    // certificate before start() serves it.
    w->sim.stop();
    SimDevice *device = w->addRefusedDevice(address, TTestCertificates::Signer(signer), expired, commonName);
    QVERIFY(device && device->secure());
    QVERIFY(w->sim.start());
    TMainForm &f = w->start();
    TTitleAnswerer answerer;
    w->addByAddress(address);
    QTRY_VERIFY_WITH_TIMEOUT(!answerer.Texts().isEmpty() && w->idle(), 15000);
    // The reason stands somewhere after the fixed opening that the next line checks, hence
    // contains() here and startsWith() there.
    QVERIFY2(answerer.Texts().first().contains(notice), qPrintable(answerer.Texts().join(u" | "_s)));
    QVERIFY(answerer.Texts().first().startsWith(u"Certificaat van het apparaat geweigerd: "_s));
    QVERIFY(!TSecondApiWindow::pairingDialog());
    QCOMPARE(f.DeviceCount(), 0);
    // The device named by its certificate (another serial) answers GET /api,
    // the rest not a single request.
    QCOMPARE(device->requestCount("POST", "/api/user"), 0);
    if (commonName == CertName)
        QCOMPARE(device->totalRequests(), 0);
}

void TestSecondApiWindow::removingForgetsTheToken()
{
    TMainForm &f = w->start();
    {
        // Kept to its own block, as it would answer the removal question with the escape button
        // and the device would stay.
        TTitleAnswerer answerer;
        QVERIFY(pair(answerer));
    }
    QVERIFY(!KeyringToken().isEmpty());
    TTitleAnswerer answerer({{u"Apparaat verwijderen"_s, QMessageBox::Yes}});
    f.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    f.SpeedButton4Click();
    QTRY_VERIFY_WITH_TIMEOUT(f.DeviceCount() == 0 && w->idle(), 10000);
    // Waited for separately: the keyring answers through callbacks, so the token may go a little
    // later than the device.
    QTRY_COMPARE(KeyringToken(), QString());
    QVERIFY(!SecondApi::ReadDeviceList(SecondApi::DeviceListPath(false)).contains(Serial));
}

QTEST_MAIN(TestSecondApiWindow)
#include "test_secondapi_window.moc"
