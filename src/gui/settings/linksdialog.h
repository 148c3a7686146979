// "Koppelingen": where the readings go besides this window. Each link to
// another system has its own group box in one column; the MQTT broker's is
// the first. Another link adds its group with AddGroup.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "mqtt/outcome.h"
#include "mqtt/settings.h"

namespace Mqtt {
class ConnectionTest;
}

class TLinksDialog : public QDialog
{
    Q_OBJECT
public:
    // Wide enough for a broker's name and the test's report.
    static constexpr int MinimumWidth = 520;
    static constexpr int HostMinimumWidth = 220;

    explicit TLinksDialog(QWidget *parent = nullptr);

    // Puts a group box below the others, above the dialog's buttons.
    void AddGroup(QGroupBox *group);

    // passwordStored: the keyring holds a password for these settings; an
    // empty password field then keeps it.
    void SetMqtt(const Mqtt::Settings &settings, bool passwordStored);
    Mqtt::Settings Mqtt() const;
    // The password typed in the field (empty: unchanged).
    QString TypedPassword() const;
    // The password "Test verbinding" uses when none is typed.
    void SetStoredPassword(const QString &password) { m_storedPassword = password; }
    // The publisher's status line.
    void ShowMqttStatus(const QString &text);

    QVBoxLayout *Groups = nullptr;
    QGroupBox *MqttGroup = nullptr;
    QCheckBox *MqttEnabled = nullptr;
    QLineEdit *MqttHost = nullptr;
    QSpinBox *MqttPort = nullptr;
    QLineEdit *MqttUser = nullptr;
    QLineEdit *MqttPassword = nullptr;
    QCheckBox *MqttTls = nullptr;
    QLineEdit *MqttCaFile = nullptr;
    QPushButton *MqttCaBrowse = nullptr;
    QLineEdit *MqttPrefix = nullptr;
    QLineEdit *MqttDiscoveryPrefix = nullptr;
    QPushButton *MqttTest = nullptr;
    QLabel *MqttTestResult = nullptr;
    QLabel *MqttStatus = nullptr;
    QDialogButtonBox *Buttons = nullptr;

private:
    void BuildMqttGroup();
    void TestConnection();
    void TestFinished(Mqtt::Outcome outcome);
    void UpdateEnabled();

    Mqtt::ConnectionTest *m_test = nullptr;
    QString m_storedPassword;
    Mqtt::Settings m_tested; // the settings of the running test
    bool m_passwordInFile = false; // as read from the file; the dialog keeps it
};
