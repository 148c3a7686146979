// The socket page against a simulated socket on 127.0.0.5:80: the commands
// it sends, the brightness debounce, failures and overlapping clicks. Run
// inside a private network namespace (port 80 needs root there).
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "app/controls.h"
#include "engine/mailbox.h"
#include "pageform.h"
#include "simserver.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SimFault)
Q_DECLARE_METATYPE(SimSocketState)

namespace {
const QString SocketIp = QStringLiteral("127.0.0.5");
const QByteArray StatePath = "/api/v1/state";
} // namespace

class TestSocketCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.stop(); }
    void init();
    void cleanup() { m_page.reset(); }

    void pageReadsState();
    void switchSendsCommand_data();
    void switchSendsCommand();
    void sliderDragSendsOneCommand();
    void failedCommand_data();
    void failedCommand();
    void secondClickWhileSending();
    void failedSwitchShowsKnownState_data();
    void failedSwitchShowsKnownState();
    void windowLivesWhileCommandWaits();

private:
    // Shows the socket page and waits for the first state reply to be shown.
    bool ShowPage();
    int Puts() const { return m_socket->requestCount("PUT", StatePath); }
    int StateReads() const { return m_socket->requestCount("GET", StatePath); }

    SimServer m_server;
    SimDevice *m_socket = nullptr;
    std::unique_ptr<PageForm> m_page;
};

void TestSocketCommands::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QString error;
    m_socket = m_server.addDevice(QStringLiteral("HWE-SKT"), QHostAddress(SocketIp), 80, &error);
    QVERIFY2(m_socket, qPrintable(error));
    QVERIFY2(m_server.start(&error), qPrintable(error));
}

void TestSocketCommands::init()
{
    m_socket->setFault(SimFault::None);
    m_socket->setState(SimSocketState{});
    m_socket->clearLog();
    m_page = std::make_unique<PageForm>();
    QVERIFY(m_page->Start());
    m_page->AddDevice(QStringLiteral("HWE-SKT"), SocketIp);
}

bool TestSocketCommands::ShowPage()
{
    TMainForm &f = m_page->form();
    f.PageControl1->setCurrentIndex(TMainForm::SocketPage);
    return QTest::qWaitFor([&f] { return f.ToggleSwitch2->isEnabled() && f.ActieOK; }, 5000);
}

void TestSocketCommands::pageReadsState()
{
    m_socket->setState(SimSocketState{true, false, 128});
    QVERIFY(ShowPage());
    TMainForm &f = m_page->form();
    QVERIFY(f.ToggleSwitch1->IsOn());
    QCOMPARE(f.TrackBar1->value(), 128);
    QCOMPARE(f.Image1->Tag, 1);
    QCOMPARE(f.Timer1Handler, TMainForm::PollHandler::State);
    QCOMPARE(f.Timer1->interval(), 5000);
    QVERIFY(f.Timer1->isActive());
    QCOMPARE(Puts(), 0);
}

void TestSocketCommands::switchSendsCommand_data()
{
    QTest::addColumn<SimSocketState>("before");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("relayEnabledAfter");

    QTest::newRow("relay on") << SimSocketState{false, false, 255} << QStringLiteral("ToggleSwitch1")
                              << QByteArray(R"({"power_on": true})") << true;
    QTest::newRow("relay off") << SimSocketState{true, false, 255} << QStringLiteral("ToggleSwitch1")
                               << QByteArray(R"({"power_on": false})") << true;
    QTest::newRow("lock on") << SimSocketState{false, false, 255} << QStringLiteral("ToggleSwitch2")
                             << QByteArray(R"({"switch_lock": true})") << false;
    QTest::newRow("lock off") << SimSocketState{false, true, 255} << QStringLiteral("ToggleSwitch2")
                              << QByteArray(R"({"switch_lock": false})") << true;
}

void TestSocketCommands::switchSendsCommand()
{
    QFETCH(SimSocketState, before);
    QFETCH(QString, control);
    QFETCH(QByteArray, body);
    QFETCH(bool, relayEnabledAfter);
    m_socket->setState(before);
    QVERIFY(ShowPage());
    TMainForm &f = m_page->form();
    auto *sw = f.findChild<TToggleSwitch *>(control);
    QVERIFY(sw);
    const int readsBefore = StateReads();

    QTest::mouseClick(sw, Qt::LeftButton);

    QCOMPARE(Puts(), 1);
    QCOMPARE(m_socket->lastPutBody(StatePath), body);
    // The state is read back and shown (the read is handled once the
    // engine is idle again: the click itself has moved the switch already).
    QTRY_VERIFY(StateReads() > readsBefore);
    QTRY_COMPARE(f.BusyState->Value(), 0u);
    QTRY_COMPARE(f.ToggleSwitch1->IsOn(), m_socket->state().powerOn);
    QTRY_COMPARE(f.ToggleSwitch2->IsOn(), m_socket->state().switchLock);
    QCOMPARE(f.ToggleSwitch1->isEnabled(), relayEnabledAfter);
    QCOMPARE(f.Image1->Tag, m_socket->state().powerOn ? 1 : 0);
    QVERIFY(f.ActieOK);
    QVERIFY(f.Timer1->isActive());
}

void TestSocketCommands::sliderDragSendsOneCommand()
{
    QVERIFY(ShowPage());
    TMainForm &f = m_page->form();
    QSlider *slider = f.TrackBar1;
    QVERIFY(slider->isEnabled());

    // The user drags for about a second, then lets go.
    const QList<int> positions{230, 200, 170, 140, 110, 80, 64};
    QElapsedTimer clock;
    qint64 lastMove = -1;
    qint64 firstPut = -1;
    int putsWhileDragging = 0;
    qsizetype step = 0;
    QTimer drag;
    drag.setInterval(150);
    QObject::connect(&drag, &QTimer::timeout, &drag, [&] {
        putsWhileDragging += Puts();
        if (step < positions.size()) {
            slider->setSliderDown(true);
            slider->setSliderPosition(positions[step++]);
            lastMove = clock.elapsed();
        } else {
            slider->setSliderDown(false);
            drag.stop();
        }
    });
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (firstPut < 0 && Puts() > 0)
            firstPut = clock.elapsed();
    });
    clock.start();
    drag.start();
    watch.start();

    QTRY_VERIFY_WITH_TIMEOUT(!drag.isActive() && firstPut >= 0, 5000);
    QCOMPARE(putsWhileDragging, 0);
    QCOMPARE(f.Label7->text(), QStringLiteral("Satus lampje helderheid 25 %"));
    QVERIFY2(firstPut - lastMove >= 300, qPrintable(QString::number(firstPut - lastMove)));
    // After the command the state is read again; still one command in all.
    const int reads = StateReads();
    QTRY_VERIFY(StateReads() > reads);
    QTRY_VERIFY(f.ActieOK);
    QCOMPARE(Puts(), 1);
    QCOMPARE(m_socket->lastPutBody(StatePath), QByteArray(R"({"brightness": 64})"));
    QCOMPARE(m_socket->state().brightness, 64);
}

void TestSocketCommands::failedCommand_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QString>("notice");

    QTest::newRow("relay, status 500") << QStringLiteral("ToggleSwitch1") << SimFault::Http500
                                       << QStringLiteral("Schakel opdracht mislukt!");
    QTest::newRow("relay, refused") << QStringLiteral("ToggleSwitch1") << SimFault::Refuse
                                    << QStringLiteral("Schakel opdracht mislukt!");
    QTest::newRow("brightness, status 500") << QStringLiteral("TrackBar1") << SimFault::Http500
                                            << QStringLiteral("Opdracht mislukt!");
}

void TestSocketCommands::failedCommand()
{
    QFETCH(QString, control);
    QFETCH(SimFault, fault);
    QFETCH(QString, notice);
    QVERIFY(ShowPage());
    TMainForm &f = m_page->form();
    const bool brightness = control == QStringLiteral("TrackBar1");
    auto act = [&] {
        if (brightness) {
            f.TrackBar1->setSliderDown(true);
            f.TrackBar1->setSliderPosition(f.TrackBar1->value() - 10);
            f.TrackBar1->setSliderDown(false);
        } else {
            QTest::mouseClick(f.ToggleSwitch1, Qt::LeftButton);
        }
    };

    {
        TestSupport::ModalAnswerer answerer;
        m_socket->setFault(fault);
        act();
        QTRY_VERIFY(answerer.Texts().contains(notice));
        QTRY_VERIFY(f.ActieOK);
    }
    // Nothing is retried, the page is free for the next command and polling
    // goes on.
    QVERIFY(f.Timer1->isActive());
    m_socket->setFault(SimFault::None);
    const int puts = Puts();
    act();
    QTRY_COMPARE(Puts(), puts + 1);
    QTRY_VERIFY(f.ActieOK);
}

void TestSocketCommands::secondClickWhileSending()
{
    QVERIFY(ShowPage());
    TMainForm &f = m_page->form();
    bool secondClickSawBusy = false;
    // The lock switch is clicked while the relay command waits to be sent.
    QTimer::singleShot(30, &f, [&f, &secondClickSawBusy] {
        secondClickSawBusy = !f.ActieOK;
        QTest::mouseClick(f.ToggleSwitch2, Qt::LeftButton);
    });

    QTest::mouseClick(f.ToggleSwitch1, Qt::LeftButton);

    QVERIFY(secondClickSawBusy);
    QCOMPARE(Puts(), 1);
    QCOMPARE(m_socket->lastPutBody(StatePath), QByteArray(R"({"power_on": true})"));
    QVERIFY(!m_socket->state().switchLock);
    // The ignored click leaves the lock switch as the device has it.
    QVERIFY(!f.ToggleSwitch2->IsOn());
    QTRY_VERIFY(f.ToggleSwitch1->IsOn() && f.ActieOK);
}

// A command that fails puts the switch back to the state the socket is in
// at once, not at the next state read some seconds later.
void TestSocketCommands::failedSwitchShowsKnownState_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<bool>("lockedMeanwhile"); // locked after the page read it

    QTest::newRow("relay, locked meanwhile: 403") << u"ToggleSwitch1"_s << SimFault::None << true;
    QTest::newRow("relay, status 500") << u"ToggleSwitch1"_s << SimFault::Http500 << false;
    QTest::newRow("relay, refused") << u"ToggleSwitch1"_s << SimFault::Refuse << false;
    QTest::newRow("lock, status 503") << u"ToggleSwitch2"_s << SimFault::Http503 << false;
}

void TestSocketCommands::failedSwitchShowsKnownState()
{
    QFETCH(QString, control);
    QFETCH(SimFault, fault);
    QFETCH(bool, lockedMeanwhile);
    QVERIFY(ShowPage());
    TMainForm &f = m_page->form();
    auto *sw = f.findChild<TToggleSwitch *>(control);
    QVERIFY(sw);
    QVERIFY(!sw->IsOn());
    if (lockedMeanwhile) {
        SimSocketState locked = m_socket->state();
        locked.switchLock = true;
        m_socket->setState(locked);
    }
    m_socket->setFault(fault);
    const int reads = StateReads();

    TestSupport::ModalAnswerer answerer;
    QTest::mouseClick(sw, Qt::LeftButton); // returns once the command has failed

    QVERIFY(answerer.Texts().contains(u"Schakel opdracht mislukt!"_s));
    QVERIFY(!sw->IsOn());
    QCOMPARE(StateReads(), reads); // not the next state read: the failure itself
    QCOMPARE(m_socket->state().powerOn, false);
    QCOMPARE(m_socket->state().switchLock, lockedMeanwhile);
    QVERIFY(f.ActieOK);
}

// A socket that takes the command and never answers: the window goes on
// (its timers fire, it repaints) while the command waits, and the command
// is given up after 5 s with the usual notices.
void TestSocketCommands::windowLivesWhileCommandWaits()
{
    QVERIFY(ShowPage());
    TMainForm &f = m_page->form();
    QCOMPARE(f.CommandTimeoutMs, 5000);
    m_socket->setFault(SimFault::Hang);
    const int puts = Puts();

    // Ticks of a timer in the window, timed from the moment the socket has
    // the command.
    QElapsedTimer sinceSent;
    QList<qint64> ticks;
    QTimer tick(&f);
    tick.setInterval(50);
    connect(&tick, &QTimer::timeout, &f, [&] {
        if (Puts() == puts)
            return;
        if (!sinceSent.isValid())
            sinceSent.start();
        ticks.append(sinceSent.elapsed());
    });
    tick.start();

    TestSupport::ModalAnswerer answerer;
    QTest::mouseClick(f.ToggleSwitch1, Qt::LeftButton); // returns once it has been given up
    tick.stop();

    QCOMPARE(Puts(), puts + 1);
    // Well inside the wait, nothing but the wait itself can be running.
    const auto inWait = std::count_if(ticks.cbegin(), ticks.cend(),
                                      [](qint64 ms) { return ms >= 1000 && ms <= 4000; });
    QVERIFY2(inWait >= 20, qPrintable(u"%1 ticks while waiting"_s.arg(inWait)));
    QCOMPARE(answerer.Texts(), (QStringList{u"Geen antwoord van het apparaat binnen 5 s"_s,
                                            u"Schakel opdracht mislukt!"_s}));
    QVERIFY(!f.ToggleSwitch1->IsOn());
    QVERIFY(f.ActieOK);
}

QTEST_MAIN(TestSocketCommands)
#include "test_socketcommands.moc"
