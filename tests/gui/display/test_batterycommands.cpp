// Commands to second-API devices against the simulator on 127.0.0.85/86:80:
// the battery group's mode after the user's confirmation (shown as the meter
// answers), its failures, and identify. Run inside a private network
// namespace (port 80 needs root there).
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "gui/display/batterygroupdialog.h"
#include "displayform.h"
#include "simserver.h"
#include "store/catalogue.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;
using TestSupport::FixtureV2;

// Lets SimFault be stored in a QVariant, which the test data column and QFETCH rely on.
Q_DECLARE_METATYPE(SimFault)

namespace {
const QString MeterIp = u"127.0.0.85"_s;
const QString BatteryIp = u"127.0.0.86"_s;
const QByteArray BatteriesPath = "/api/batteries";
} // namespace

// The simulator and its two devices serve the whole run, while the window is made anew for each
// data row. What a row changes on the meter is therefore put back in init.
class TestBatteryCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_server.stop(); }
    void init();
    void cleanup() { f.reset(); }

    void modeAfterConfirmation_data();
    void modeAfterConfirmation();
    void failedMode_data();
    void failedMode();
    void identify();

private:
    void ShowMeter(quint32 optie = DefaultOptie(Kind::P1));
    SimServer m_server;
    SimDevice *m_meter = nullptr;
    SimDevice *m_battery = nullptr;
    // The battery group as the simulator starts with it, kept so that init can restore it after a
    // row has changed the mode.
    SimBatteries m_recorded;
    std::unique_ptr<DisplayForm> f;
};

void TestBatteryCommands::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QString error;
    m_meter = m_server.addDevice(u"HWE-P1"_s, QHostAddress(MeterIp), 80, &error, SimApi::V2);
    QVERIFY2(m_meter, qPrintable(error));
    m_battery = m_server.addDevice(u"HWE-BAT"_s, QHostAddress(BatteryIp), 80, &error, SimApi::V2);
    QVERIFY2(m_battery, qPrintable(error));
    QVERIFY2(m_server.start(&error), qPrintable(error));
    m_recorded = m_meter->batteries();
}

// Qt Test calls this before every data row. A fault, mode or request log left by the previous row
// would otherwise upset the counts and the expected "Nul op de meter".
void TestBatteryCommands::init()
{
    m_meter->setFault(SimFault::None);
    m_meter->setBatteries(m_recorded);
    m_meter->clearLog();
    f = std::make_unique<DisplayForm>();
    QVERIFY(f->Start());
}

// The meter's page with its battery group as the meter reports it.
void TestBatteryCommands::ShowMeter(quint32 optie)
{
    // The device comes first, then its basic info, then the group. All of it comes from recorded
    // replies, so showing the page sends no request that the tests would count.
    f->AddDevice(u"HWE-P1"_s, optie, MeterIp);
    f->Reply(1, FixtureV2(u"HWE-P1"_s, u"device.json"_s));
    f->form().ShowBasicInfo();
    f->form().ShowBatteryGroup(FixtureV2(u"HWE-P1"_s, u"batteries.json"_s));
}

void TestBatteryCommands::modeAfterConfirmation_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QByteArray>("body"); // empty: nothing sent
    QTest::addColumn<QString>("shown");
    QTest::addColumn<uint>("optie"); // with gas and tariff 2 the group is in its dialog

    const uint inBox = DefaultOptie(Kind::P1);
    QTest::newRow("to full, yes") << u"Volladen"_s << QMessageBox::Yes << QByteArray(R"({"mode":"to_full"})")
                                  << u"Volladen"_s << inBox;
    QTest::newRow("standby, yes") << u"Stand-by"_s << QMessageBox::Yes << QByteArray(R"({"mode":"standby"})")
                                  << u"Stand-by"_s << inBox;
    // After "No" the group must still show "Nul op de meter", the mode of the recorded reply.
    QTest::newRow("to full, no") << u"Volladen"_s << QMessageBox::No << QByteArray()
                                 << u"Nul op de meter"_s << inBox;
    // The gas bit on top of the default options moves the group from the page into the dialog, so
    // these rows take the other route to the same command.
    const uint inDialog = inBox | OptionBits::P1Gas;
    QTest::newRow("dialog: to full, yes") << u"Volladen"_s << QMessageBox::Yes
                                          << QByteArray(R"({"mode":"to_full"})") << u"Volladen"_s << inDialog;
    QTest::newRow("dialog: standby, no") << u"Stand-by"_s << QMessageBox::No << QByteArray()
                                         << u"Nul op de meter"_s << inDialog;
}

void TestBatteryCommands::modeAfterConfirmation()
{
    QFETCH(QString, mode);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(uint, optie);
    ShowMeter(optie);
    const TBatteryPanels &b = f->form().Battery;
    const bool inDialog = optie & OptionBits::P1Gas;
    QCOMPARE(Shown(b.group), !inDialog);
    QComboBox *choice = b.mode;
    QPushButton *apply = b.apply;
    // The dialog has its own choice and button. From here on the steps are the same for both
    // routes.
    if (inDialog) {
        b.more->click();
        QTRY_VERIFY(b.dialog->isVisible());
        choice = b.dialog->modeChoice();
        apply = b.dialog->applyButton();
    }
    choice->setCurrentText(mode);
    // Must exist before the click, because the confirmation is modal and would otherwise wait for
    // a user.
    TestSupport::ModalAnswerer answerer({answer});
    apply->click();
    QTRY_COMPARE(answerer.Count(), 1);
    QCOMPARE(answerer.Texts().value(0), u"De batterijen in de modus \"%1\" zetten?"_s.arg(mode));
    if (body.isEmpty()) {
        // An absent request cannot be waited for, so a PUT sent in spite of "No" gets 300 ms to
        // arrive before the count is taken.
        QTest::qWait(300);
        QCOMPARE(m_meter->requestCount("PUT", BatteriesPath), 0);
    } else {
        // The request runs through the event loop, so its arrival and the new text are both
        // polled. Exactly one PUT may come from one click.
        QTRY_COMPARE(m_meter->requestCount("PUT", BatteriesPath), 1);
        QCOMPARE(m_meter->lastPutBody(BatteriesPath), body);
        // The group as the meter answered.
        QTRY_COMPARE(b.groupLines[0]->text(), shown);
    }
    QCOMPARE(b.groupLines[0]->text(), shown);
    QCOMPARE(answerer.Count(), 1);
    QVERIFY(f->form().ActieOK);
    if (inDialog) {
        // The dialog stays open with the group as the meter answered.
        QVERIFY(b.dialog->isVisible());
        QCOMPARE(b.dialog->findChild<QLabel *>(u"BatteryDialogLine1"_s)->text(), shown);
    }
}

void TestBatteryCommands::failedMode_data()
{
    QTest::addColumn<SimFault>("fault");
    // An HTTP 500 gives the question and the closing notice, so 2. A refused connection adds an
    // error report between them, so 3.
    QTest::addColumn<int>("boxes"); // the question, any error report, the notice
    QTest::newRow("device error") << SimFault::Http500 << 2;
    QTest::newRow("no connection") << SimFault::Refuse << 3;
}

void TestBatteryCommands::failedMode()
{
    QFETCH(SimFault, fault);
    QFETCH(int, boxes);
    ShowMeter();
    m_meter->setFault(fault);
    const TBatteryPanels &b = f->form().Battery;
    b.mode->setCurrentText(u"Stand-by"_s);
    TestSupport::ModalAnswerer answerer({QMessageBox::Yes});
    b.apply->click();
    QTRY_COMPARE(answerer.Count(), boxes);
    QCOMPARE(answerer.Texts().last(), u"Batterij opdracht mislukt!"_s);
    // The simulator still holds "zero" and the page its text for it, so a failed command neither
    // changes the group nor shows the mode that was asked for.
    QCOMPARE(m_meter->batteries().mode, QByteArray("zero"));
    QCOMPARE(b.groupLines[0]->text(), u"Nul op de meter"_s);
    QVERIFY(f->form().ActieOK);
}

void TestBatteryCommands::identify()
{
    TMainForm &m = f->form();
    f->AddDevice(u"HWE-BAT"_s, 0, BatteryIp);
    f->Reply(1, FixtureV2(u"HWE-BAT"_s, u"device.json"_s));
    m.ShowBasicInfo();
    m.InstellingenShow();
    QVERIFY(m.Button8->isEnabled());
    // init clears only the meter's log, so the battery's count is compared with its value before
    // the click and not with zero.
    const int before = m_battery->identifyCount();
    m.Button8->click();
    QTRY_COMPARE(m_battery->identifyCount(), before + 1);
    QTRY_VERIFY(m.Memo1->toPlainText().contains(u"HTTP/1.1 204 No Content"_s));
    // The command must not also go out by the first API's path.
    QCOMPARE(m_battery->requestCount("PUT", "/api/v1/identify"), 0);
}

QTEST_MAIN(TestBatteryCommands)
#include "test_batterycommands.moc"
