// The window's links to other systems: the "Koppelingen" dialog, every shown
// reading handed to the MQTT publisher, and the publisher's status line on
// the settings page. The broker's password is only ever in the keyring.
#include <QPointer>
#include <QSettings>

#include "app/mainform.h"
#include "household/publisher.h"
#include "display/layoutrules.h"
#include "live/reading.h"
#include "history/replysample.h"
#include "mqtt/publisher.h"
#include "secrets/keyring.h"
#include "gui/settings/linksdialog.h"
#include "store/datafolder.h"
#include "store/device.h"

namespace {

Mqtt::Settings StoredMqttSettings()
{
    QSettings file(Mqtt::LinksFileName(DataFolder(false)), QSettings::IniFormat);
    return Mqtt::LoadSettings(file);
}

QString PasswordKey(const Mqtt::Settings &s)
{
    return Secrets::BrokerPasswordKey(s.host, s.port, s.user);
}

} // namespace

Secrets::Keyring *TMainForm::SecretStore()
{
    if (!Keyring)
        Keyring = new Secrets::Keyring(this);
    return Keyring;
}

void TMainForm::StartLinks()
{
    if (m_closed)
        return;
    if (!MqttPublisher) {
        MqttPublisher = new Mqtt::Publisher(this);
        connect(MqttPublisher, &Mqtt::Publisher::statusChanged, this,
                &TMainForm::ShowLinksStatus);
    }
    const Mqtt::Settings s = StoredMqttSettings();
    if (s.enabled && s.passwordInFile)
        Notify(QStringLiteral("MQTT: ") + Mqtt::PasswordInFileText(), 0);
    // The household's figures go to the same broker, on a connection of their own.
    const QPointer<Household::Publisher> household = m_householdPublisher;
    if (!s.enabled || s.user.isEmpty()) {
        MqttPublisher->configure(s, QString());
        if (household)
            household->ConfigureBroker(s, QString());
        ShowLinksStatus(MqttPublisher->status());
        return;
    }
    QPointer<Mqtt::Publisher> publisher = MqttPublisher;
    SecretStore()->read(PasswordKey(s), [publisher, household, s](bool found, const QString &secret) {
        if (publisher)
            publisher->configure(s, found ? secret : QString());
        if (household)
            household->ConfigureBroker(s, found ? secret : QString());
    });
}

void TMainForm::StopLinks()
{
    delete MqttPublisher; // every device goes "offline"
    MqttPublisher = nullptr;
    if (m_householdPublisher)
        m_householdPublisher->ConfigureBroker({}, {});
}

void TMainForm::ShowLinksStatus(const QString &text)
{
    emit LinksStatusChanged(text);
    if (!LinksStatus)
        return;
    LinksStatus->setToolTip(text);
    LinksStatus->setText(
        LinksStatus->fontMetrics().elidedText(text, Qt::ElideRight, LinksStatus->width()));
}

void TMainForm::PublishReading(const Live::Reading &reading)
{
    if (!MqttPublisher || !MqttPublisher->isActive())
        return;
    MqttPublisher->publish(Mqtt::DeviceInfoOf(reading), reading.sample,
                           CheckedPollInterval(NumberBox11->Value()), reading.stateOfChargePct);
}

void TMainForm::UnpublishDevice(const TAdevice &device)
{
    if (MqttPublisher)
        MqttPublisher->removeDevice(History::DeviceKey(device.MAC, device.IP));
}

void TMainForm::OpenLinksDialog()
{
    if (LinksDialog) {
        LinksDialog->raise();
        LinksDialog->activateWindow();
        return;
    }
    auto *dialog = new TLinksDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    LinksDialog = dialog;
    const Mqtt::Settings s = StoredMqttSettings();
    dialog->SetMqtt(s, false);
    if (MqttPublisher)
        dialog->ShowMqttStatus(MqttPublisher->status());
    AddMetricsGroup(*dialog);
    connect(this, &TMainForm::LinksStatusChanged, dialog, &TLinksDialog::ShowMqttStatus);
    if (!s.user.isEmpty()) {
        const QPointer<TLinksDialog> alive = dialog;
        SecretStore()->read(PasswordKey(s), [alive, s](bool found, const QString &secret) {
            if (alive && found) {
                alive->SetMqtt(s, true);
                alive->SetStoredPassword(secret);
            }
        });
    }
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { ApplyLinks(dialog->Mqtt(), dialog->TypedPassword()); });
    dialog->open();
}

void TMainForm::ApplyLinks(const Mqtt::Settings &settings, const QString &typedPassword)
{
    {
        QSettings file(Mqtt::LinksFileName(DataFolder(true)), QSettings::IniFormat);
        Mqtt::SaveSettings(file, settings);
    }
    if (typedPassword.isEmpty() || settings.user.isEmpty()) {
        StartLinks();
        return;
    }
    const QPointer<TMainForm> alive = this;
    SecretStore()->write(PasswordKey(settings), typedPassword, [alive](bool) {
        if (alive)
            alive->StartLinks();
    });
}
