// Minimising while a simulated P1 meter on 127.0.0.2:80 is being polled (run
// inside a private network namespace): the live page comes to the front,
// polling goes on, and the mini display and the tray's tooltip follow the
// replies.
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "app/monform.h"
#include "engine/mailbox.h"
#include "fakeplatform.h"
#include "simserver.h"
#include "startedform.h"
#include "testsupport.h"

namespace {
const QString P1Ip = QStringLiteral("127.0.0.2");
} // namespace

// The simulated meter runs for all tests, while each test starts its own form. Connects and Polls
// count requests in the meter's log, so the tests compare them with a figure taken earlier instead
// of expecting fixed totals.
class TestMinimise : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.stop(); }
    void cleanup();

    void minimiseResumesPolling_data();
    void minimiseResumesPolling();
    void trayShowsDeviceAndPower();

private:
    int Connects() const { return m_p1->requestCount("GET", "/api"); }
    int Polls() const { return m_p1->requestCount("GET", "/api/v1/data"); }

    SimServer m_server;
    SimDevice *m_p1 = nullptr;
    std::unique_ptr<StartedForm> m_form;
};

void TestMinimise::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QString error;
    m_p1 = m_server.addDevice(QStringLiteral("HWE-P1"), QHostAddress(P1Ip), 80, &error);
    QVERIFY2(m_p1, qPrintable(error));
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestMinimise::cleanup()
{
    // The form goes first, so that it is still torn down with the fake platform in place.
    m_form.reset();
    SetPlatform(nullptr);
}

void TestMinimise::minimiseResumesPolling_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("from the live page") << 0;
    QTest::newRow("from the start readings page") << 2;
    QTest::newRow("from the settings page") << 3;
}

void TestMinimise::minimiseResumesPolling()
{
    QFETCH(int, page);
    TestSupport::ModalAnswerer answerer;
    TestSupport::TFakePlatform::Install();
    // Requests logged by an earlier row would otherwise satisfy the wait for the first poll at
    // once.
    m_p1->clearLog();

    m_form = std::make_unique<StartedForm>();
    QVERIFY(m_form->WriteDeviceFile(0, -1, {StartedForm::Device(QStringLiteral("HWE-P1"), P1Ip)}));
    QVERIFY(m_form->Start());
    TMainForm &f = m_form->form();
    f.NumberBox11->SetValue(500);
    // The start connects and polls.
    QTRY_VERIFY(Polls() >= 1);

    QSignalSpy pageChanges(f.PageControl1, &QTabWidget::currentChanged);
    if (page != 0) {
        f.PageControl1->setCurrentIndex(page);
        // Leaving the live page stops the timer, so for these rows the polls counted later can
        // only come from polling that minimising started again.
        QVERIFY(!f.Timer1->Enabled());
    }
    // Waits until no request is under way; one that reached the meter after the counts below were
    // taken would be mistaken for an effect of minimising. Clearing the spy likewise drops the
    // page change made by the test itself.
    QTRY_COMPARE(f.BusyState->Value(), 0u);
    pageChanges.clear();
    const int connects = Connects();
    const int polls = Polls();

    f.setWindowState(f.windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(f.MonForm->isVisible());
    QVERIFY(f.isMinimized());
    QCOMPARE(f.PageControl1->currentIndex(), 0);
    // Only a change of page reconnects.
    QCOMPARE(pageChanges.size(), page == 0 ? 0 : 1);

    // Polling goes on, and the mini display shows the power.
    QTRY_VERIFY(Polls() >= polls + 2);
    // Read only after two further polls, when a reconnect has had time to reach the log. With 2
    // connects before, the count stays 2 from the live page and becomes 3 from the other pages.
    QCOMPARE(Connects(), connects + (page == 0 ? 0 : 1));
    QTRY_VERIFY(f.MonForm->Label1->text() != QStringLiteral("Hallo"));
    QVERIFY(f.MonForm->isVisible());
    QVERIFY(answerer.Texts().isEmpty());
}

void TestMinimise::trayShowsDeviceAndPower()
{
    TestSupport::ModalAnswerer answerer;
    TestSupport::TFakePlatform::Install();
    m_form = std::make_unique<StartedForm>();
    const TAdevice p1 = StartedForm::Device(QStringLiteral("HWE-P1"), P1Ip);
    QVERIFY(m_form->WriteDeviceFile(0, -1, {p1}));
    QVERIFY(m_form->Start());
    TMainForm &f = m_form->form();
    f.NumberBox11->SetValue(500);
    QVERIFY(!f.TrayIcon1->icon().isNull());
    // Checked before minimising, so the tooltip must follow the replies without the mini display
    // being in view.
    QTRY_VERIFY(f.TrayIcon1->toolTip().endsWith(QStringLiteral(" W")));

    f.setWindowState(f.windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(f.MonForm->Label1->text() != QStringLiteral("Hallo"));
    // The tooltip says what the mini display says, with the device's name.
    QTRY_COMPARE(f.TrayIcon1->toolTip(), QStringLiteral("Wattwacht\n") + p1.PName
                                             + QStringLiteral(": ") + f.MonForm->Label1->text());
    QVERIFY(answerer.Texts().isEmpty());
}

QTEST_MAIN(TestMinimise)
#include "test_minimise.moc"
