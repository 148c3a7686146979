// The settings page without device traffic: preparing the page, the dump
// buttons where they must start nothing, the display options, the interval,
// the documentation link, the copy menu, the memo output of flagged results
// as the dispatcher hands them over, and starting at login.
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidgetItem>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/monform.h"
#include "engine/mailbox.h"
#include "fakeplatform.h"
#include "platform/autostart.h"
#include "startedform.h"
#include "testsupport.h"

using TestSupport::TFakePlatform;

namespace {
const QString DeviceIp = QStringLiteral("127.0.0.9");
// One line break fewer than in the full dump: the memo holds four lines, the first and last of
// them empty, and no address line follows.
const QString Header = QStringLiteral("\nWattwacht versie 0.92\nDoor: Wattwacht team!\n");
} // namespace

// Each test function and each data row gets a fresh platform, cleared settings and a newly started
// window, so a test may leave any of them changed.
class TestSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void showEnablesButtons_data();
    void showEnablesButtons();
    void showFillsAddressBox_data();
    void showFillsAddressBox();
    void showTakesIntervalMarkAndOpacity();
    void dumpsThatStartNothing_data();
    void dumpsThatStartNothing();
    void displayOptions();
    void intervalExit_data();
    void intervalExit();
    void miniFigureChange();
    void documentationLink_data();
    void documentationLink();
    void copyMenu_data();
    void copyMenu();
    void copyMenuOpensOnValueLabels();
    void flaggedResults_data();
    void flaggedResults();
    void startAtLogin();
    void startAtLoginFails();

private:
    // Looks the window up at each call, which lets documentationLink replace it halfway. Do not
    // keep the reference across such a change.
    TMainForm &F() { return m_form->form(); }

    // The tests steer the platform through this pointer (ownIPv4) and read back what the window
    // asked of it (openedUrls).
    TFakePlatform *m_platform = nullptr;
    std::unique_ptr<StartedForm> m_form;
};

void TestSettingsPage::init()
{
    m_platform = TFakePlatform::Install();
    // Cleared before the window is created, because the window reads its settings when it starts.
    QSettings(QStringLiteral("Wattwacht"), QStringLiteral("Wattwacht")).clear();
    m_form = std::make_unique<StartedForm>();
    QVERIFY(m_form->Start());
    // Without devices the start shows this page.
    QCOMPARE(F().PageControl1->currentIndex(), 3);
    F().Memo1->clear();
}

void TestSettingsPage::cleanup()
{
    // The window goes before the settings are cleared, so that anything it stores while closing is
    // removed as well.
    m_form.reset();
    QSettings(QStringLiteral("Wattwacht"), QStringLiteral("Wattwacht")).clear();
    SetPlatform(nullptr);
}

// The columns stand for Button3, Button2, Button6 and Button8. Data goes with every supported
// kind, state with the socket alone, telegram with the P1 meter alone, and identify with those
// two.
void TestSettingsPage::showEnablesButtons_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("data");
    QTest::addColumn<bool>("state");
    QTest::addColumn<bool>("telegram");
    QTest::addColumn<bool>("identify");
    QTest::newRow("no device") << QString() << false << false << false << false;
    QTest::newRow("P1 meter") << QStringLiteral("HWE-P1") << true << false << true << true;
    QTest::newRow("socket") << QStringLiteral("HWE-SKT") << true << true << false << true;
    QTest::newRow("kWh meter") << QStringLiteral("SDM630-wifi") << true << false << false << false;
    QTest::newRow("KWH1") << QStringLiteral("HWE-KWH1") << true << false << false << false;
    QTest::newRow("water meter (not supported)") << QStringLiteral("HWE-WTR") << false << false
                                                 << false << false;
}

void TestSettingsPage::showEnablesButtons()
{
    QFETCH(QString, type);
    QFETCH(bool, data);
    QFETCH(bool, state);
    QFETCH(bool, telegram);
    QFETCH(bool, identify);
    // An empty type leaves the list without a device.
    if (!type.isEmpty())
        m_form->AddDevice(type, DeviceIp);
    // Buttons left on by a former device must follow the new one.
    for (QPushButton *b : {F().Button3, F().Button2, F().Button6, F().Button8})
        b->setEnabled(true);
    // Turned on first, so that the check at the end sees the page stop it and not a timer that
    // never ran.
    F().Timer1->SetEnabled(true);

    F().InstellingenShow();
    // Enabled in every row, even without a device; it can still write its header then.
    QVERIFY(F().Button1->isEnabled());
    QCOMPARE(F().Button3->isEnabled(), data);
    QCOMPARE(F().Button2->isEnabled(), state);
    QCOMPARE(F().Button6->isEnabled(), telegram);
    QCOMPARE(F().Button8->isEnabled(), identify);
    // Polling stops while this page is up.
    QVERIFY(!F().Timer1->Enabled());
    // The stop must also be recorded in the tag, next to the timer being off.
    QCOMPARE(F().Timer1->Tag, PollState::Stopped);
}

void TestSettingsPage::showFillsAddressBox_data()
{
    QTest::addColumn<QString>("ownAddress");
    QTest::addColumn<QString>("shown");
    // The first three groups of the computer's own address are filled in and the fourth stays
    // open. Each group is three places wide, with underscores for the free ones, so 1 becomes 1__
    // and the last group is ___.
    QTest::newRow("home network") << QStringLiteral("192.168.1.5") << QStringLiteral("192.168.1__.___");
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0__.0__.___");
    QTest::newRow("three digit groups") << QStringLiteral("172.116.100.20")
                                        << QStringLiteral("172.116.100.___");
    QTest::newRow("no own address") << QString() << QStringLiteral("___.___.___.___");
}

void TestSettingsPage::showFillsAddressBox()
{
    QFETCH(QString, ownAddress);
    QFETCH(QString, shown);
    m_platform->ownIPv4 = ownAddress;
    // A complete address from before has to give way in each row, also in the one without an own
    // address, where the box must end up empty.
    F().MaskEdit1->setText(QStringLiteral("10.20.30.40"));
    F().InstellingenShow();
    QCOMPARE(F().MaskEdit1->displayText(), shown);
    // Typing goes on in the group after the prefix.
    QCOMPARE(F().MaskEdit1->cursorPosition(), ownAddress.isEmpty() ? 0 : 12);
}

void TestSettingsPage::showTakesIntervalMarkAndOpacity()
{
    // The three values are set against what is expected below, so each check proves that preparing
    // the page changed something.
    F().NumberBox11->Modified = true;
    F().MonForm->SetAlphaBlendValue(90);
    F().SaveParam = false;
    F().InstellingenShow();
    QVERIFY(!F().NumberBox11->Modified);
    QCOMPARE(F().TrackBar2->value(), 90);
    // Setting the slider counts as a change of the device file.
    QVERIFY(F().SaveParam);
}

void TestSettingsPage::dumpsThatStartNothing_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("memo");
    // Only "Basis info" writes anything: its four header lines.
    QTest::newRow("no device") << QString() << false << Header;
    QTest::newRow("device of no known kind") << QStringLiteral("HWE-WTR") << false << Header;
    // A request in flight: the header, and nothing is started.
    QTest::newRow("busy P1 meter") << QStringLiteral("HWE-P1") << true << Header;
    QTest::newRow("busy socket") << QStringLiteral("HWE-SKT") << true << Header;
}

void TestSettingsPage::dumpsThatStartNothing()
{
    QFETCH(QString, type);
    QFETCH(bool, busy);
    QFETCH(QString, memo);
    if (!type.isEmpty())
        m_form->AddDevice(type, DeviceIp);
    F().InstellingenShow();
    // Any value other than zero counts as busy. It has to come back as 3, which shows that no
    // handler released a request it did not start.
    if (busy)
        F().BusyState->SetValue(3);
    // An unchanged value tells a handler that left at once from one that reset the result before
    // giving up.
    const quint32 earlier = 7; // what the last request left, whatever it was
    F().LastResult = earlier;
    // The handlers are called directly, because click() does nothing on a disabled button and
    // several of these are disabled in some rows. The first call writes the header and the other
    // three must add nothing to it.
    F().Button1Click();
    F().Button3Click();
    F().Button2Click();
    F().Button6Click();
    QCOMPARE(F().Memo1->toPlainText(), memo);
    QVERIFY(F().TheHttp.isNull());
    QCOMPARE(F().LastResult, earlier);
    QCOMPARE(F().BusyState->Value(), busy ? 3u : 0u);
    // Takes back the faked request, so that the window does not close while it seems busy.
    F().BusyState->SetValue(0);
}

void TestSettingsPage::displayOptions()
{
    TAdevice *device = m_form->AddDevice(QStringLiteral("SDM630-wifi"), DeviceIp);
    // Bits 0 and 2 are set, matching the boxes 0 and 2 that are checked below.
    device->Optie = 0b101;
    for (int i = 0; i < 4; ++i) {
        auto *item = new QListWidgetItem(QStringLiteral("optie %1").arg(i));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Set before the item joins the list, so that filling it does not raise change signals
        // that would already reach the handler.
        item->setCheckState(i == 0 || i == 2 ? Qt::Checked : Qt::Unchecked);
        F().CheckListBox1->addItem(item);
    }
    F().SaveParam = false;

    // Box i gives bit i.
    F().CheckListBox1->item(3)->setCheckState(Qt::Checked);
    // Box 3 adds 8 to the 5 from above, which makes 13; unchecking box 0 then takes off 1 and
    // leaves 12.
    QCOMPARE(device->Optie, 0b1101u);
    QVERIFY(F().SaveParam);
    F().CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(device->Optie, 0b1100u);

    // Toggling back returns the former bits; the file stays due.
    F().CheckListBox1->item(0)->setCheckState(Qt::Checked);
    F().CheckListBox1->item(3)->setCheckState(Qt::Unchecked);
    QCOMPARE(device->Optie, 0b101u);
    QVERIFY(F().SaveParam);

    // Boxes that match the stored bits change nothing.
    F().SaveParam = false;
    // The boxes give 0b101 again, equal to what the device holds, so the handler must not mark the
    // file for saving.
    F().CheckListBox1ClickCheck();
    QCOMPARE(device->Optie, 0b101u);
    QVERIFY(!F().SaveParam);
}

void TestSettingsPage::intervalExit_data()
{
    QTest::addColumn<bool>("modified");
    QTest::newRow("edited") << true;
    QTest::newRow("not edited") << false;
}

void TestSettingsPage::intervalExit()
{
    QFETCH(bool, modified);
    F().SaveParam = false;
    // The flag decides whether leaving the box marks the file for saving. It is used up in doing
    // so: afterwards it is off in both rows, and a second exit without an edit would save nothing.
    F().NumberBox11->Modified = modified;
    emit F().NumberBox11->Exit();
    QCOMPARE(F().SaveParam, modified);
    QVERIFY(!F().NumberBox11->Modified);
}

void TestSettingsPage::miniFigureChange()
{
    F().InitDagwaarde = false;
    // Emitted by hand, because a combo box sends activated for a choice by the user and not for an
    // index set from code.
    emit F().ComboBox2->activated(2);
    QVERIFY(F().InitDagwaarde);
}

void TestSettingsPage::documentationLink_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QUrl>("opened");
    QTest::newRow("default") << QString()
                             << QUrl(QStringLiteral("https://api-documentation.homewizard.com/"));
    QTest::newRow("from the setting") << QStringLiteral("https://example.org/api-docs")
                                      << QUrl(QStringLiteral("https://example.org/api-docs"));
}

void TestSettingsPage::documentationLink()
{
    QFETCH(QString, setting);
    QFETCH(QUrl, opened);
    // The default row writes nothing, so the window has to fall back on its built-in address.
    if (!setting.isEmpty()) {
        QSettings(QStringLiteral("Wattwacht"), QStringLiteral("Wattwacht"))
            .setValue(QStringLiteral("documentation/url"), setting);
    }
    // A fresh window reads the setting.
    m_form = std::make_unique<StartedForm>();
    // The assignment above builds the new window first and only then destroys the one from init,
    // so two of them exist for a moment.
    QVERIFY(m_form->Start());
    // The link text "doc" is not what gets opened; the target comes from the setting or the
    // default.
    emit F().LinkLabel1->linkActivated(QStringLiteral("doc"));
    QCOMPARE(m_platform->openedUrls, QList<QUrl>{opened});
}

void TestSettingsPage::copyMenu_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    QTest::newRow("reading") << QStringLiteral("1.234,5 kWh") << QStringLiteral("1.234,5");
    // Arrow, unit and currency sign are dropped and the number keeps its separators as shown. A
    // caption without digits, the dash, comes back as it is.
    QTest::newRow("power") << QStringLiteral("⬆ 250 W") << QStringLiteral("250");
    QTest::newRow("dash") << QStringLiteral("-") << QStringLiteral("-");
    // Each line gives its own number, and they are joined by a carriage return instead of the line
    // feed of the caption: 12,5 and 3,10 become "12,5\r3,10".
    QTest::newRow("two lines") << QStringLiteral("⬇ 12,5 kWh\n€ 3,10") << QStringLiteral("12,5\r3,10");
}

void TestSettingsPage::copyMenu()
{
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QClipboard *clipboard = QGuiApplication::clipboard();
    TLabel *label = F().Label2;
    label->setText(caption);

    // Not opened on a label: nothing is copied.
    clipboard->setText(QStringLiteral("untouched"));
    // Null stands for a menu that was not opened on a label; both actions have to cope with it.
    F().PopupLabel = nullptr;
    F().Kopieertekst1->trigger();
    F().KopieerWaarde1->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("untouched"));

    F().PopupLabel = label;
    F().Kopieertekst1->trigger();
    QCOMPARE(clipboard->text(), caption);
    // Copies from the same label again and replaces the full caption on the clipboard.
    F().KopieerWaarde1->trigger();
    QCOMPARE(clipboard->text(), value);
}

void TestSettingsPage::copyMenuOpensOnValueLabels()
{
    // Guards last(), which must not be called on an empty list.
    QVERIFY(!F().ValueLabels.isEmpty());
    // With the last entry the test also notices when the menu is not connected up to the end of
    // the list.
    TLabel *label = F().ValueLabels.last();
    emit label->customContextMenuRequested(QPoint(2, 2));
    QCOMPARE(F().PopupLabel.data(), label);
    // An open popup would hold on to the input and disturb the tests that follow.
    F().PopupMenu1->hide();
}

void TestSettingsPage::flaggedResults_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("mailboxTag");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<quint32>("lastResult");
    // A raw reply carries RawReply plus its call type as the mailbox tag, while the flags travel
    // separately through ScheduleResult. A row without the diagnostic flag can therefore use the
    // same tag and still end differently.
    const int diag = int(RequestFlag::Diagnostic);
    const int raw = ResultCode::RawReply;
    QTest::newRow("basic info as key lines")
        << QString::fromLatin1(TestSupport::Fixture(QStringLiteral("HWE-P1"), QStringLiteral("device.json")))
        << raw + CallType::BasicInfo << diag
        << QStringLiteral("eerder\n\nproduct_type: HWE-P1\nproduct_name: P1 Meter\n"
                          "serial: 3c39e7aabbcc\nfirmware_version: 2.11\napi_version: v1")
        << quint32(ResultCode::BasicInfo);
    QTest::newRow("system reply")
        << QStringLiteral("{\"cloud_enabled\":true}") << raw + CallType::System << diag
        << QStringLiteral("eerder\n\ncloud_enabled: true") << quint32(ResultCode::System);
    // Line ends become bare line feeds, and the hex pairs of the equipment record are turned into
    // text: 4D 65 74 65 72 31 reads Meter1. The two records that are absent keep their labels with
    // nothing behind them.
    QTest::newRow("telegram replaces the memo")
        << QStringLiteral("/XMX5\r\n0-0:96.1.1(4D6574657231)\r\n!AB12\r\n") << raw + CallType::Telegram << diag
        << QStringLiteral("/XMX5\n0-0:96.1.1(4D6574657231)\n!AB12\n\n"
                          "Equipment ID (0-0:96.1.1) = Meter1\nGas equip ID (0-1:96.1.0) = \n"
                          "Txt Message (0-0:96.13.0) = ")
        << quint32(ResultCode::Telegram);
    // A failed flagged request stays out of the memo.
    QTest::newRow("status other than 200") << QStringLiteral("404") << ResultCode::HttpFailure
                                           << (diag | CallType::System) << QStringLiteral("eerder")
                                           << quint32(ResultCode::HttpFailure);
    // Without the flag a system reply has no handler.
    QTest::newRow("system reply without flag") << QStringLiteral("{\"cloud_enabled\":true}")
                                               << raw + CallType::System << 0 << QStringLiteral("eerder")
                                               << quint32(ResultCode::System);
}

void TestSettingsPage::flaggedResults()
{
    QFETCH(QString, reply);
    QFETCH(int, mailboxTag);
    QFETCH(int, flags);
    QFETCH(QString, memo);
    QFETCH(quint32, lastResult);
    F().Memo1->setPlainText(QStringLiteral("eerder"));
    // Text and tag have to be in the mailbox before ScheduleResult, since the dispatcher takes
    // them from there.
    F().ResultMailbox->SetText(reply);
    F().ResultMailbox->SetTag(mailboxTag);
    F().LastResult = 0;
    F().ScheduleResult(flags);
    // The timer going off marks the end of the dispatch. Waiting for the memo instead would prove
    // nothing in the rows where it should stay as it was.
    QTRY_VERIFY(!F().TimerDataAfhandel->Enabled());
    QCOMPARE(F().Memo1->toPlainText(), memo);
    QCOMPARE(F().LastResult, lastResult);
    // Rows whose memo stays the same make no claim about the mailbox.
    if (memo != QStringLiteral("eerder")) {
        // What reached the memo is emptied out of the mailbox.
        QCOMPARE(F().ResultMailbox->Tag(), ResultCode::None);
        QCOMPARE(F().ResultMailbox->Lines(), QStringList());
    }
}

namespace {
// Points the autostart entry into `folder` until the guard goes.
auto ConfigHomeIn(const QString &folder)
{
    // The guard outlives this function, so it holds its own copy of the old value. Callers must
    // keep the result in a named variable, or the environment is restored at once.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
    return qScopeGuard([saved] { qputenv("XDG_CONFIG_HOME", saved); });
}
} // namespace

void TestSettingsPage::startAtLogin()
{
    // Declared before the guard and so destroyed after it: the variable is restored before the
    // folder disappears.
    QTemporaryDir config;
    const auto restore = ConfigHomeIn(config.path());
    QCheckBox *box = F().CheckBoxAutostart;
    TestSupport::ModalAnswerer answerer;

    // The box takes its state from the autostart entry when the page is prepared, and the new
    // folder has none.
    F().InstellingenShow();
    QVERIFY(!box->isChecked());

    box->click();
    QVERIFY(box->isChecked());
    QVERIFY(Autostart::IsEnabled());
#ifdef WW_AUTOSTART_ENTRY_FILE
    // The desktop's autostart entry (Windows has a Run value instead).
    const QString entry = config.path() + QStringLiteral("/autostart/wattwacht.desktop");
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The line breaks on both sides make this match a complete line: the program's path as
    // ExecArgument writes it, followed by /m and nothing else.
    const QString exec = QStringLiteral("\nExec=")
                         + Autostart::ExecArgument(QCoreApplication::applicationFilePath())
                         + QStringLiteral(" /m\n");
    QVERIFY(QString::fromUtf8(file.readAll()).contains(exec));
    file.close();
#endif

    box->click();
    QVERIFY(!box->isChecked());
    QVERIFY(!Autostart::IsEnabled());
#ifdef WW_AUTOSTART_ENTRY_FILE
    QVERIFY(!QFile::exists(entry));
#endif

    // An entry made elsewhere shows when the page is prepared.
    QVERIFY(Autostart::Enable(QStringLiteral("/usr/bin/wattwacht")));
    F().InstellingenShow();
    QVERIFY(box->isChecked());
    QVERIFY(answerer.Texts().isEmpty());
    // The temporary folder takes an entry file with it, but a Run value would outlast the test.
    QVERIFY(Autostart::Disable());
}

void TestSettingsPage::startAtLoginFails()
{
#ifndef WW_AUTOSTART_ENTRY_FILE
    // Leaves the function here, so the rest runs only where the entry is a file.
    QSKIP("a Run value cannot be blocked the way a folder can");
#endif
    // A file where the config folder should be: the entry cannot be written.
    QTemporaryDir home;
    // The guard below makes this plain file the config folder. No folder can be created beneath
    // it, so writing the entry has to fail.
    const QString blocker = home.path() + QStringLiteral("/config");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const auto restore = ConfigHomeIn(blocker);
    QCheckBox *box = F().CheckBoxAutostart;
    TestSupport::ModalAnswerer answerer;

    F().InstellingenShow();
    box->click();
    // One notice, and it has to name the path that could not be written.
    QTRY_COMPARE(answerer.Texts().size(), 1);
    QVERIFY(answerer.Texts().constFirst().contains(blocker));
    // The box must go back to off, showing the real state and not the attempted one.
    QVERIFY(!box->isChecked());
}

QTEST_MAIN(TestSettingsPage)
#include "test_settingspage.moc"
