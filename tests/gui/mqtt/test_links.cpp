// The window's side of MQTT: the dialog "Koppelingen" from the settings page,
// its connection test, its settings (password to the keyring only), the
// readings of a simulated meter reaching a real broker, and a removed device
// leaving it.
#include <QFile>
#include <QSettings>
#include <QTest>

#include "broker.h"
#include "history/replysample.h"
#include "keyringwait.h"
#include "mqtt/publisher.h"
#include "secrets/keyring.h"
#include "gui/settings/linksdialog.h"
#include "simwindow.h"
#include "store/device.h"
#include "testsupport.h"

using TestSupport::Broker;
using TestSupport::SimWindow;
using TestSupport::Subscriber;

namespace {

// Goes the user's way, with a click on the button of the settings page, and waits up to 5 s for
// the form to show its dialog. Gives nullptr when that fails, so callers verify the result before
// using it. The form is left on the settings page: a test that needs polls afterwards has to go
// back to the live page itself.
TLinksDialog *OpenDialog(TMainForm &form)
{
    form.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
    QTest::mouseClick(form.ButtonLinks, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return form.LinksDialog && form.LinksDialog->isVisible(); }, 5000))
        return nullptr;
    return form.LinksDialog;
}

// Only fills in the fields; the caller then chooses between the test button and accept(). The
// prefixes and TLS stay as the dialog has them, so the topics begin with "wattwacht" unless a test
// sets another prefix.
void Fill(TLinksDialog &d, quint16 port, const QString &password)
{
    d.MqttEnabled->setChecked(true);
    d.MqttHost->setText(QStringLiteral("127.0.0.1"));
    d.MqttPort->setValue(port);
    d.MqttUser->setText(QString::fromLatin1(Broker::User));
    d.MqttPassword->setText(password);
}

// The key under which the device appears in the topics, so that tests can put these together. It
// needs an active device: call it after Start() and before the device is removed.
QString SerialOf(TMainForm &form)
{
    const TAdevice *d = form.ActiveDevice();
    return History::DeviceKey(d->MAC, d->IP);
}

} // namespace

// Every test starts a window of its own, and those that connect have their own broker, so no test
// depends on another. The last two also connect a Subscriber before the dialog is accepted, so
// that it hears the window's messages from the first one on; their checks compare what it
// received.
class TestLinks : public QObject
{
    Q_OBJECT
private slots:
    void dialogFromSettingsPage();
    void testConnectionReportsInDutch_data();
    void testConnectionReportsInDutch();
    void okStoresSettingsAndPasswordApart();
    void removedDeviceLeavesBroker();
};

void TestLinks::dialogFromSettingsPage()
{
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}});
    TMainForm &form = w.Start();
    QCOMPARE(form.ButtonLinks->text(), QStringLiteral("Koppelingen …"));
    QCOMPARE(form.LinksStatus->text(), QStringLiteral("MQTT: uit"));
    TLinksDialog *d = OpenDialog(form);
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("Koppelingen"));
    // Nothing set yet: off, the usual port and prefix.
    QVERIFY(!d->MqttEnabled->isChecked());
    QCOMPARE(d->MqttPort->value(), 1883);
    QCOMPARE(d->MqttPrefix->text(), QStringLiteral("wattwacht"));
    QVERIFY(!d->MqttCaFile->isEnabled());
    // The port follows the tick from 1883 to 8883, the usual one for MQTT over TLS, and the field
    // for the CA file opens.
    d->MqttTls->setChecked(true);
    QCOMPARE(d->MqttPort->value(), 8883);
    QVERIFY(d->MqttCaFile->isEnabled());
    // Another link's group goes below the broker's, above the buttons.
    auto *other = new QGroupBox(QStringLiteral("Prometheus"));
    d->AddGroup(other);
    QTRY_VERIFY(other->isVisible());
    QVERIFY(other->geometry().top() > d->MqttGroup->geometry().bottom());
    // mapTo() gives the group's bottom edge in the dialog's coordinates, whatever widgets lie in
    // between, for the comparison with the buttons.
    QVERIFY(other->mapTo(d, QPoint(0, other->height())).y() < d->Buttons->geometry().top());
    d->reject();
    QTRY_VERIFY(!form.LinksDialog);
}

void TestLinks::testConnectionReportsInDutch_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("text");
    // The texts are fragments, looked for with contains(). This one stops at the colon, as the
    // port that follows is not known to the table.
    QTest::newRow("ok") << QString::fromLatin1(Broker::Password) << true << "Verbonden met 127.0.0.1:";
    QTest::newRow("wrong password") << "fout" << true << "verkeerde gebruikersnaam of wachtwoord";
    QTest::newRow("refused") << QString::fromLatin1(Broker::Password) << false << "is geweigerd";
}

void TestLinks::testConnectionReportsInDutch()
{
    QFETCH(QString, password);
    QFETCH(bool, listening);
    QFETCH(QString, text);
    Broker broker;
    // For the row "refused" the broker is never started, so nothing takes the connection; the form
    // is filled in the same way for all rows.
    if (listening)
        QVERIFY(broker.Start());
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}});
    TMainForm &form = w.Start();
    TLinksDialog *d = OpenDialog(form);
    QVERIFY(d);
    Fill(*d, broker.Port(), password);
    QTest::mouseClick(d->MqttTest, Qt::LeftButton);
    // The answer comes some time after the click, hence the wait; by then the button must be
    // usable again for another try.
    QTRY_VERIFY_WITH_TIMEOUT(d->MqttTestResult->text().contains(text), 15000);
    QVERIFY(d->MqttTest->isEnabled());
    // A test changes nothing: no settings written, the publisher still off.
    QVERIFY(!QFile::exists(w.DataFolder() + QStringLiteral("/wwkoppelingen.ini")));
    QCOMPARE(form.LinksStatus->text(), QStringLiteral("MQTT: uit"));
    d->reject();
}

void TestLinks::okStoresSettingsAndPasswordApart()
{
    Broker broker;
    QVERIFY(broker.Start());
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}}, 0, 300);
    TMainForm &form = w.Start();
    const QString serial = SerialOf(form);
    Subscriber watch(broker.Port());
    QVERIFY(watch.WaitConnected());

    TLinksDialog *d = OpenDialog(form);
    QVERIFY(d);
    Fill(*d, broker.Port(), QString::fromLatin1(Broker::Password));
    d->MqttPrefix->setText(QStringLiteral("huis/meters"));
    d->accept();
    // The settings page stops the polls; the live page takes them up again.
    form.PageControl1->setCurrentIndex(TMainForm::LivePage);

    // The settings in their own file, the password only in the keyring.
    const QString file = w.DataFolder() + QStringLiteral("/wwkoppelingen.ini");
    // The file is waited for, as it need not be there the moment accept() returns.
    QTRY_VERIFY(QFile::exists(file));
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // Read as raw bytes and not through QSettings, so that the password in plain text would be
    // found under any key.
    const QByteArray content = raw.readAll();
    QVERIFY(content.contains("127.0.0.1"));
    QVERIFY(!content.contains(Broker::Password));
    Secrets::Keyring keyring;
    // The entry is found by host, port and user together, so all three must be the values that
    // Fill() entered.
    QCOMPARE(KeyringWait::Read(keyring, Secrets::BrokerPasswordKey(QStringLiteral("127.0.0.1"),
                                                                     broker.Port(),
                                                                     QString::fromLatin1(Broker::User))),
             std::optional<QString>(QString::fromLatin1(Broker::Password)));

    // The polls of the window reach the broker; the status line says so.
    const QString state = QStringLiteral("huis/meters/") + serial + QStringLiteral("/state");
    // Two messages, not one: the polls have to go on reaching the broker after the first.
    QTRY_VERIFY_WITH_TIMEOUT(watch.On(state).size() >= 2, 15000);
    QTRY_VERIFY(form.LinksStatus->toolTip().contains(QStringLiteral("Verbonden met 127.0.0.1")));
    // The announcement goes under the discovery prefix, and its name keeps "wattwacht_" although
    // the topic prefix is now "huis/meters".
    QVERIFY(watch.Has(QStringLiteral("homeassistant/sensor/wattwacht_") + serial
                      + QStringLiteral("/energy_import_kwh/config")));
    // Compared without a wait: "online" has to be there by the time the states and the
    // announcement are.
    QCOMPARE(watch.Last(QStringLiteral("huis/meters/") + serial + QStringLiteral("/availability")),
             QByteArray("online"));

    // Opened again, the dialog shows what was stored, the password not.
    d = OpenDialog(form);
    QVERIFY(d);
    QCOMPARE(d->MqttHost->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(d->MqttPrefix->text(), QStringLiteral("huis/meters"));
    QCOMPARE(d->MqttDiscoveryPrefix->text(), QStringLiteral("homeassistant"));
    QVERIFY(d->MqttEnabled->isChecked());
    QVERIFY(d->MqttPassword->text().isEmpty());
    QTRY_VERIFY(!d->MqttPassword->placeholderText().isEmpty());
    // The test uses the stored password.
    QTest::mouseClick(d->MqttTest, Qt::LeftButton);
    // The password field is empty and the broker turns down a wrong password, as the row "wrong
    // password" shows, so a connection here speaks for the stored one.
    QTRY_VERIFY(d->MqttTestResult->text().contains(QStringLiteral("Verbonden met")));
    d->reject();
    form.PageControl1->setCurrentIndex(TMainForm::LivePage);

    // Closing the window says "offline" for the device.
    form.close();
    // The subscriber has its own connection to the broker, so it still hears what the closing
    // window sends.
    QTRY_COMPARE(watch.Last(QStringLiteral("huis/meters/") + serial + QStringLiteral("/availability")),
                 QByteArray("offline"));
}

void TestLinks::removedDeviceLeavesBroker()
{
    Broker broker;
    QVERIFY(broker.Start());
    SimWindow w({{QStringLiteral("HWE-P1"), QStringLiteral("127.0.0.2")}}, 0, 300);
    TMainForm &form = w.Start();
    const QString serial = SerialOf(form);
    Subscriber watch(broker.Port());
    QVERIFY(watch.WaitConnected());
    TLinksDialog *d = OpenDialog(form);
    QVERIFY(d);
    Fill(*d, broker.Port(), QString::fromLatin1(Broker::Password));
    d->accept();
    form.PageControl1->setCurrentIndex(TMainForm::LivePage);
    const QString config = QStringLiteral("homeassistant/sensor/wattwacht_") + serial
                           + QStringLiteral("/power_w/config");
    // The device must have been announced before it is removed, or there would be nothing to
    // withdraw.
    QTRY_VERIFY_WITH_TIMEOUT(watch.Has(config), 15000);

    // Has to exist before the click: the question is modal and holds up SpeedButton4Click() until
    // it is answered.
    TestSupport::ModalAnswerer answers({QMessageBox::Yes});
    form.SpeedButton4Click();
    QCOMPARE(form.DeviceCount(), 0);
    // An empty retained message is how MQTT clears a topic. The count tells it from silence: the
    // announcement is one message, the empty one after it makes at least two.
    QTRY_VERIFY(watch.Last(config).isEmpty() && watch.On(config).size() >= 2);
    // This test leaves the prefix alone, so the state is under "wattwacht/"; the serial was taken
    // while the device was still there.
    QTRY_VERIFY(watch.Last(QStringLiteral("wattwacht/") + serial + QStringLiteral("/state")).isEmpty());
}

QTEST_MAIN(TestLinks)
#include "test_links.moc"
