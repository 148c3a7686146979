// The dump buttons against simulated devices on loopback port 80 (run inside
// a private network namespace): what each writes into the memo, the
// "Basis info" road when the device lacks a path or does not answer, the
// identify report, and opening the page while a request is in flight.
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "engine/mailbox.h"
#include "engine/requests.h"
#include "fakeplatform.h"
#include "nosystemdevice.h"
#include "simserver.h"
#include "startedform.h"
#include "testsupport.h"

// Lets a SimFault travel in a QVariant, which the fault columns and QFETCH rely on.
Q_DECLARE_METATYPE(SimFault)

namespace {

// The devices share port 80, so each needs a loopback address of its own.
const QString P1Ip = QStringLiteral("127.0.0.2");
const QString SocketIp = QStringLiteral("127.0.0.3");
const QString NoSystemIp = QStringLiteral("127.0.0.4");
const QString SilentIp = QStringLiteral("127.0.0.7"); // nothing listens there

const QString Header = QStringLiteral("\nWattwacht versie 0.92\nDoor: Wattwacht team!\n\n");
// The leading newline follows the one that ends IpLine, which gives the empty line between the
// address and the first key.
const QString P1BasicLines = QStringLiteral("\nproduct_type: HWE-P1\nproduct_name: P1 Meter\n"
                                            "serial: 3c39e7aabbcc\nfirmware_version: 2.11\n"
                                            "api_version: v1");

QString IpLine(const QString &ip)
{
    return QStringLiteral("IPv4 adres: ") + ip + QLatin1Char('\n');
}

} // namespace

class TestDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.stop(); }
    void init();
    void cleanup();

    void basisInfo_data();
    void basisInfo();
    void dataDumpOnSocket_data();
    void dataDumpOnSocket();
    void socketStateDump();
    void telegramDump();
    void identify_data();
    void identify();
    void openingPageDropsRequest();

private:
    // Dereferences m_form, so it is valid only between init and cleanup.
    TMainForm &F() { return m_form->form(); }
    // Adds the device, selects it and prepares the page as the user sees it.
    void Use(const QString &type, const QString &ip);

    SimServer m_server;
    SimDevice *m_p1 = nullptr;
    SimDevice *m_socket = nullptr;
    NoSystemDevice m_noSystem;
    std::unique_ptr<StartedForm> m_form;
};

// The devices are set up once and serve the whole run. A failed check here, such as a port that
// cannot be bound, keeps the test functions from running at all.
void TestDiagnostics::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QString error;
    m_p1 = m_server.addDevice(QStringLiteral("HWE-P1"), QHostAddress(P1Ip), 80, &error);
    QVERIFY2(m_p1, qPrintable(error));
    m_socket = m_server.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(SocketIp), 80, &error);
    QVERIFY2(m_socket, qPrintable(error));
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_noSystem.Listen(QHostAddress(NoSystemIp), 80));
}

void TestDiagnostics::init()
{
    // The devices outlive each test, so a fault or a request log would carry over. The counts of
    // exactly one in the tests below depend on the cleared log.
    for (SimDevice *d : {m_p1, m_socket}) {
        d->setFault(SimFault::None);
        d->clearLog();
    }
    TestSupport::TFakePlatform::Install();
    m_form = std::make_unique<StartedForm>();
    QVERIFY(m_form->Start());
    // The tests compare the whole memo, so nothing from the start may remain in it.
    F().Memo1->clear();
}

void TestDiagnostics::cleanup()
{
    // The window goes first, so that its teardown still finds the platform it was started with.
    m_form.reset();
    SetPlatform(nullptr);
}

// The device has to be selected before the page is prepared, because the preparation enables the
// dump buttons by the kind of the selected device.
void TestDiagnostics::Use(const QString &type, const QString &ip)
{
    m_form->AddDevice(type, ip);
    F().InstellingenShow();
}

// lastResult belongs to the last request of the run. In the first two rows that is the second
// request, so its code and not the one for the basic info is expected at the end.
void TestDiagnostics::basisInfo_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<quint32>("lastResult");
    QTest::addColumn<bool>("notice");
    QTest::newRow("basic info and system")
        << P1Ip << Header + IpLine(P1Ip) + P1BasicLines + QStringLiteral("\n\ncloud_enabled: true")
        << quint32(ResultCode::System) << false;
    // The second request fails with 404: no notice, nothing more in the memo.
    QTest::newRow("device without system path")
        << NoSystemIp << Header + IpLine(NoSystemIp) + P1BasicLines << quint32(ResultCode::HttpFailure) << false;
    // The address line is expected although no reply comes, and this is the one row in which the
    // user gets a notice.
    QTest::newRow("no answer") << SilentIp
                               << Header + IpLine(SilentIp) + QStringLiteral("Geen response !")
                               << quint32(ResultCode::NoAnswer) << true;
}

void TestDiagnostics::basisInfo()
{
    QFETCH(QString, ip);
    QFETCH(QString, memo);
    QFETCH(quint32, lastResult);
    QFETCH(bool, notice);
    // Has to exist before the click, so that a notice raised during the run ends up in Texts().
    TestSupport::ModalAnswerer answerer;
    Use(QStringLiteral("HWE-P1"), ip);
    const int systemAsked = m_p1->requestCount("GET", "/api/v1/system");
    // The path log of this device is not cleared in init, so only the paths added after this point
    // are compared.
    const int noSystemAsked = int(m_noSystem.Paths().size());

    F().Button1->click();
    QTRY_COMPARE(F().Memo1->toPlainText(), memo);
    // The memo can hold its final text too early to stop: without a system path it is complete
    // after the first reply, while the second request is still under way. Waiting for the idle
    // state and a result keeps LastResult from being read too soon.
    QTRY_VERIFY(F().BusyState->Value() == 0 && F().LastResult != ResultCode::None);
    QCOMPARE(F().LastResult, lastResult);
    QCOMPARE(!answerer.Texts().isEmpty(), notice);
    if (ip == P1Ip)
        QCOMPARE(m_p1->requestCount("GET", "/api/v1/system"), systemAsked + 1);
    if (ip == NoSystemIp) {
        // An exact list: one request each, the basic info first, and no second try after the 404.
        QCOMPARE(m_noSystem.Paths().mid(noSystemAsked),
                 (QList<QByteArray>{"/api", "/api/v1/system"}));
    }
    // The dump shows nothing on the live page.
    QCOMPARE(F().PageControl1->currentIndex(), 3);
}

void TestDiagnostics::dataDumpOnSocket_data()
{
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QStringList>("lines");
    const QStringList inOrder{QStringLiteral("wifi_ssid: My Wi-Fi"),
                              QStringLiteral("wifi_strength: 100"),
                              QStringLiteral("total_power_import_t1_kwh: 10830.511"),
                              QStringLiteral("total_power_export_t1_kwh: 2948.827"),
                              QStringLiteral("active_power_w: 123"),
                              QStringLiteral("active_power_l1_w: 123")};
    QStringList reversed = inOrder;
    // The memo follows the order of the reply and not a fixed list of keys, so reversed members
    // give reversed lines, from active_power_l1_w down to wifi_ssid.
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("recorded order") << SimFault::None << inOrder;
    QTest::newRow("members reordered") << SimFault::Reorder << reversed;
}

void TestDiagnostics::dataDumpOnSocket()
{
    QFETCH(SimFault, fault);
    QFETCH(QStringList, lines);
    Use(QStringLiteral("HWE-SKT"), SocketIp);
    m_socket->setFault(fault);
    QVERIFY(F().Button3->isEnabled());
    F().Button3->click();
    // Values as the device wrote them, strings without their quotes.
    QTRY_COMPARE(F().Memo1->toPlainText(), QStringLiteral("\n") + lines.join(u'\n'));
    QCOMPARE(F().LastResult, quint32(ResultCode::Data));
    // A handled result leaves the mailbox empty for the next one.
    QCOMPARE(F().ResultMailbox->Tag(), ResultCode::None);
    // A diagnostic data request does not turn the activity indicator.
    QVERIFY(!F().IndicatieTimer->Enabled());
}

void TestDiagnostics::socketStateDump()
{
    // The three values return in the memo in this order, as power_on, switch_lock and brightness.
    m_socket->setState(SimSocketState{true, false, 128});
    Use(QStringLiteral("HWE-SKT"), SocketIp);
    // Text that is already there shows that this dump appends after an empty line, where the
    // telegram dump replaces.
    F().Memo1->setPlainText(QStringLiteral("eerder"));
    QVERIFY(F().Button2->isEnabled());
    F().Button2->click();
    QTRY_COMPARE(F().Memo1->toPlainText(),
                 QStringLiteral("eerder\n\npower_on: true\nswitch_lock: false\nbrightness: 128"));
    QCOMPARE(m_socket->requestCount("GET", "/api/v1/state"), 1);
    // The busy state may be released after the memo is filled, hence the waiting compare.
    QTRY_COMPARE(F().BusyState->Value(), 0u);
}

void TestDiagnostics::telegramDump()
{
    Use(QStringLiteral("HWE-P1"), P1Ip);
    F().Memo1->setPlainText(QStringLiteral("eerder"));
    QVERIFY(F().Button6->isEnabled());
    F().Button6->click();
    // The expected text is built from the fixture, with its lines joined by bare line feeds as the
    // memo returns them. The three summary lines keep trailing spaces of an ID, and a record
    // without text still gets its label.
    const QString telegram = QString::fromLatin1(
        TestSupport::Fixture(QStringLiteral("HWE-P1"), QStringLiteral("telegram.txt")));
    // The telegram replaces what the memo held.
    const QString expected = SplitLines(telegram).join(u'\n')
                             + QStringLiteral("\n\nEquipment ID (0-0:96.1.1) = 13615026        \n"
                                              "Gas equip ID (0-1:96.1.0) = G0039001700460117\n"
                                              "Txt Message (0-0:96.13.0) = ");
    QTRY_COMPARE(F().Memo1->toPlainText(), expected);
    QCOMPARE(F().LastResult, quint32(ResultCode::Telegram));
}

void TestDiagnostics::identify_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QString>("memo");
    // The report follows what the memo held.
    const QString before = QStringLiteral("eerder");
    // The report is the status line and then the member of the reply, each after an empty line.
    // The quotes stay here, while the other dumps drop them.
    const QString report = before + QStringLiteral("\n\nHTTP/1.1 200 OK\n\n\"identify\":\"ok\"");
    QTest::newRow("socket") << QStringLiteral("HWE-SKT") << SimFault::None << report;
    QTest::newRow("P1 meter") << QStringLiteral("HWE-P1") << SimFault::None << report;
    // Another status than 200 adds nothing.
    QTest::newRow("status 500") << QStringLiteral("HWE-SKT") << SimFault::Http500 << before;
}

void TestDiagnostics::identify()
{
    QFETCH(QString, type);
    QFETCH(SimFault, fault);
    QFETCH(QString, memo);
    TestSupport::ModalAnswerer answerer;
    // Every type other than the P1 meter is served by the simulated socket.
    SimDevice *device = type == QStringLiteral("HWE-P1") ? m_p1 : m_socket;
    device->setFault(fault);
    Use(type, device->address().toString());
    F().Memo1->setPlainText(QStringLiteral("eerder"));
    QVERIFY(F().Button8->isEnabled());
    F().Button8->click(); // synchronous
    // Compared without waiting, since the exchange is finished and the busy state released when
    // the click returns.
    QCOMPARE(F().Memo1->toPlainText(), memo);
    QCOMPARE(device->requestCount("PUT", "/api/v1/identify"), 1);
    // The request must carry no payload.
    QCOMPARE(device->lastPutBody("/api/v1/identify"), QByteArray());
    QCOMPARE(F().BusyState->Value(), 0u);
    QVERIFY(answerer.Texts().isEmpty());
}

void TestDiagnostics::openingPageDropsRequest()
{
    TestSupport::ModalAnswerer answerer;
    m_form->AddDevice(QStringLiteral("HWE-P1"), P1Ip);
    {
        // Without the blocker the page change would run its handler; here just the request below
        // should be in flight.
        const QSignalBlocker quiet(F().PageControl1);
        F().PageControl1->setCurrentIndex(TMainForm::LivePage);
    }
    // The 400 ms leave room to switch pages before the answer comes; the wait of 1200 ms further
    // down is three times as long.
    m_p1->setSlowDelay(400);
    m_p1->setFault(SimFault::Slow);
    // The false result is no refusal, as the next check sees the request arrive. HTTP_IP() has to
    // end in a slash, because the path is appended without one.
    QVERIFY(!F().GetInfo(F().ActiveDevice()->HTTP_IP() + QStringLiteral("api/v1/data"), CallType::Data, 0));
    // The request must have reached the device before the page changes, or the test would only
    // cover one that was never sent.
    QTRY_COMPARE(m_p1->requestCount("GET", "/api/v1/data"), 1);

    QSignalSpy dispatched(F().TimerDataAfhandel, &QTimer::timeout);
    // Signals are on again, so this runs the show handler. The request has to be gone as soon as
    // the call returns, which is why the next two checks do not wait.
    F().PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    QCOMPARE(F().BusyState->Value(), 0u);
    QVERIFY(F().TheHttp.isNull());
    // Well past the moment the device answers: nothing is dispatched.
    QVERIFY(!dispatched.wait(1200));
    QCOMPARE(F().LastResult, quint32(ResultCode::None));
    QVERIFY(answerer.Texts().isEmpty());
    QVERIFY(!F().Timer1->Enabled());
}

QTEST_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"
