// The window's links to other systems: the "Koppelingen" dialog, the
// outlets' MQTT publishers set from it, and the publisher's status line on
// the settings page. The broker's password is only ever in the keyring.
#include <QPointer>
#include <QSettings>

#include "app/mainform.h"
#include "mqtt/publisher.h"
#include "outlets/outlets.h"
#include "secrets/keyring.h"
#include "gui/settings/linksdialog.h"
#include "store/datafolder.h"

namespace {

// Keeps the MQTT settings in an ini file and the broker's password in the keyring, and brings the
// two together for the publisher. An accepted dialog goes through ApplyLinks(), which saves the
// file, stores a typed password and then calls StartLinks(). That reads the file again, fetches
// the password and configures the broker. The keyring answers through callbacks, so these first
// check that their window or dialog still exists.
Mqtt::Settings StoredMqttSettings()
{
    QSettings file(Mqtt::LinksFileName(DataFolder(false)), QSettings::IniFormat);
    return Mqtt::LoadSettings(file);
}

// Host, port and user together name the entry, so changing one of them looks for another password.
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
    // StartLinks() runs again after each change of the settings; without the unique connection
    // every status would then be shown several times.
    connect(m_outlets, &Live::Outlets::BrokerStatusChanged, this, &TMainForm::ShowLinksStatus,
            Qt::UniqueConnection);
    m_outlets->PrepareBroker();
    const Mqtt::Settings s = StoredMqttSettings();
    if (s.enabled && s.passwordInFile)
        Notify(QStringLiteral("MQTT: ") + Mqtt::PasswordInFileText(), 0);
    // Without a user, or with MQTT off, no password is needed and the keyring is not asked.
    if (!s.enabled || s.user.isEmpty()) {
        m_outlets->ConfigureBroker(s, QString());
        ShowLinksStatus(m_outlets->BrokerPublisher()->status());
        return;
    }
    // The window may be closed or gone when the keyring answers. A password that is not found
    // becomes an empty one.
    const QPointer<TMainForm> alive = this;
    SecretStore()->read(PasswordKey(s), [alive, s](bool found, const QString &secret) {
        if (alive && !alive->m_closed)
            alive->m_outlets->ConfigureBroker(s, found ? secret : QString());
    });
}

void TMainForm::ShowLinksStatus(const QString &text)
{
    emit LinksStatusChanged(text);
    if (!LinksStatus)
        return;
    // The label holds only what fits its present width, so the tooltip carries the full text.
    LinksStatus->setToolTip(text);
    LinksStatus->setText(
        LinksStatus->fontMetrics().elidedText(text, Qt::ElideRight, LinksStatus->width()));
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
    // The dialog is filled at once and does not wait for the keyring; a password found later fills
    // it a second time.
    dialog->SetMqtt(s, false);
    if (const Mqtt::Publisher *publisher = m_outlets->BrokerPublisher())
        dialog->ShowMqttStatus(publisher->status());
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
        // The inner block destroys the QSettings, which writes the file, before StartLinks() reads
        // it again.
        QSettings file(Mqtt::LinksFileName(DataFolder(true)), QSettings::IniFormat);
        Mqtt::SaveSettings(file, settings);
    }
    // An empty password field leaves the keyring entry as it is.
    if (typedPassword.isEmpty() || settings.user.isEmpty()) {
        StartLinks();
        return;
    }
    const QPointer<TMainForm> alive = this;
    // StartLinks() waits for the write, as it would otherwise read the previous password. It runs
    // whether or not the write succeeded.
    SecretStore()->write(PasswordKey(settings), typedPassword, [alive](bool) {
        if (alive)
            alive->StartLinks();
    });
}
