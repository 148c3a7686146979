/*
 * Lets the user edit the MQTT broker settings and try them out before closing the dialog. The
 * constructor builds the group, wires its signals and fills the fields from default settings; a
 * caller then loads its own values with SetMqtt and reads the edited ones back with Mqtt(). The
 * password travels apart from the settings, through TypedPassword and SetStoredPassword. A test
 * works on m_tested, a copy of the fields taken when it starts, and its outcome arrives later
 * through the finished signal. Nothing is stored here: OK and Cancel only end the dialog, so the
 * caller has to collect the values itself.
 */
#include "gui/settings/linksdialog.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>

#include "mqtt/connectiontest.h"

// The order matters: BuildMqttGroup ends in AddGroup, which needs the Groups layout, and SetMqtt
// writes to widgets that BuildMqttGroup creates.
TLinksDialog::TLinksDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LinksDialog"));
    setWindowTitle(QStringLiteral("Koppelingen"));
    setMinimumWidth(MinimumWidth);
    auto *column = new QVBoxLayout(this);
    Groups = new QVBoxLayout;
    column->addLayout(Groups);
    BuildMqttGroup();
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("LinksButtons"));
    // Fixed captions keep the buttons in the language of the rest of the dialog, whichever
    // translation Qt has loaded.
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuleren"));
    // The stretch sits between Groups and the buttons, so spare height collects there and groups
    // added later still land above it.
    column->addStretch(1);
    column->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_test = new Mqtt::ConnectionTest(this);
    connect(m_test, &Mqtt::ConnectionTest::finished, this, &TLinksDialog::TestFinished);
    // Gives the fields and m_passwordInFile a defined state before the caller's first SetMqtt.
    SetMqtt(Mqtt::Settings{}, false);
}

void TLinksDialog::AddGroup(QGroupBox *group)
{
    Groups->addWidget(group);
}

// Builds the widgets row by row and connects them only at the end. The object names are set by
// hand, so code that looks widgets up by name depends on them.
void TLinksDialog::BuildMqttGroup()
{
    MqttGroup = new QGroupBox(QStringLiteral("MQTT (Home Assistant)"), this);
    MqttGroup->setObjectName(QStringLiteral("MqttGroup"));
    auto *form = new QFormLayout(MqttGroup);

    MqttEnabled = new QCheckBox(QStringLiteral("Metingen naar een MQTT-broker sturen"), MqttGroup);
    MqttEnabled->setObjectName(QStringLiteral("MqttEnabled"));
    form->addRow(MqttEnabled);

    MqttHost = new QLineEdit(MqttGroup);
    MqttHost->setObjectName(QStringLiteral("MqttHost"));
    MqttHost->setPlaceholderText(QStringLiteral("bijv. homeassistant.local"));
    MqttHost->setMinimumWidth(HostMinimumWidth);
    MqttPort = new QSpinBox(MqttGroup);
    MqttPort->setObjectName(QStringLiteral("MqttPort"));
    // Keeps port 0 out and makes the cast to quint16 in Mqtt() lossless.
    MqttPort->setRange(1, 65535);
    // A port has to read as 8080, not as 8.080.
    MqttPort->setGroupSeparatorShown(false);
    auto *where = new QHBoxLayout;
    where->addWidget(MqttHost, 1);
    where->addWidget(new QLabel(QStringLiteral("Poort"), MqttGroup));
    where->addWidget(MqttPort);
    form->addRow(QStringLiteral("Broker"), where);

    MqttUser = new QLineEdit(MqttGroup);
    MqttUser->setObjectName(QStringLiteral("MqttUser"));
    MqttUser->setPlaceholderText(QStringLiteral("optioneel"));
    form->addRow(QStringLiteral("Gebruiker"), MqttUser);
    MqttPassword = new QLineEdit(MqttGroup);
    MqttPassword->setObjectName(QStringLiteral("MqttPassword"));
    MqttPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Wachtwoord"), MqttPassword);

    MqttTls = new QCheckBox(QStringLiteral("Beveiligde verbinding (TLS)"), MqttGroup);
    MqttTls->setObjectName(QStringLiteral("MqttTls"));
    form->addRow(MqttTls);
    MqttCaFile = new QLineEdit(MqttGroup);
    MqttCaFile->setObjectName(QStringLiteral("MqttCaFile"));
    MqttCaFile->setPlaceholderText(QStringLiteral("leeg: de certificaten van het systeem"));
    MqttCaBrowse = new QPushButton(QStringLiteral("Kies …"), MqttGroup);
    MqttCaBrowse->setObjectName(QStringLiteral("MqttCaBrowse"));
    auto *ca = new QHBoxLayout;
    ca->addWidget(MqttCaFile, 1);
    ca->addWidget(MqttCaBrowse);
    form->addRow(QStringLiteral("CA-bestand"), ca);

    MqttPrefix = new QLineEdit(MqttGroup);
    MqttPrefix->setObjectName(QStringLiteral("MqttPrefix"));
    form->addRow(QStringLiteral("Topic-voorvoegsel"), MqttPrefix);
    MqttDiscoveryPrefix = new QLineEdit(MqttGroup);
    MqttDiscoveryPrefix->setObjectName(QStringLiteral("MqttDiscoveryPrefix"));
    // Shows the same constant that Mqtt() passes to CleanPrefix next to this field's text.
    MqttDiscoveryPrefix->setPlaceholderText(QString::fromLatin1(Mqtt::DefaultDiscoveryPrefix));
    MqttDiscoveryPrefix->setToolTip(QStringLiteral("Het discovery-voorvoegsel van Home Assistant"));
    form->addRow(QStringLiteral("Discovery-voorvoegsel"), MqttDiscoveryPrefix);

    MqttTest = new QPushButton(QStringLiteral("Test verbinding"), MqttGroup);
    MqttTest->setObjectName(QStringLiteral("MqttTest"));
    MqttTestResult = new QLabel(MqttGroup);
    MqttTestResult->setObjectName(QStringLiteral("MqttTestResult"));
    // Both a settings problem and a test outcome land in this label, so a long sentence wraps
    // instead of widening the dialog.
    MqttTestResult->setWordWrap(true);
    auto *test = new QHBoxLayout;
    test->addWidget(MqttTest);
    test->addWidget(MqttTestResult, 1);
    form->addRow(test);

    MqttStatus = new QLabel(MqttGroup);
    MqttStatus->setObjectName(QStringLiteral("MqttStatus"));
    MqttStatus->setWordWrap(true);
    form->addRow(QStringLiteral("Status"), MqttStatus);

    AddGroup(MqttGroup);

    connect(MqttTest, &QPushButton::clicked, this, &TLinksDialog::TestConnection);
    connect(MqttEnabled, &QCheckBox::toggled, this, &TLinksDialog::UpdateEnabled);
    // The toggled signal also fires when code changes the box, which is why SetMqtt blocks it
    // while loading. A port that is neither of the two defaults survives switching in both
    // directions.
    connect(MqttTls, &QCheckBox::toggled, this, [this](bool on) {
        // The usual port of each kind, unless the user chose another.
        if (on && MqttPort->value() == Mqtt::DefaultPort)
            MqttPort->setValue(Mqtt::DefaultTlsPort);
        else if (!on && MqttPort->value() == Mqtt::DefaultTlsPort)
            MqttPort->setValue(Mqtt::DefaultPort);
        UpdateEnabled();
    });
    connect(MqttCaBrowse, &QPushButton::clicked, this, [this] {
        // The current path is passed along so that the file dialog opens where the present
        // certificate is.
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("CA-certificaat kiezen"), MqttCaFile->text(),
            QStringLiteral("Certificaten (*.pem *.crt *.cer);;Alle bestanden (*)"));
        // Cancelling the file dialog returns an empty string; the path already in the field then
        // stays.
        if (!file.isEmpty())
            MqttCaFile->setText(file);
    });
}

// Derives the state of the CA row from the TLS box alone. A disabled field keeps its text, so
// Mqtt() still returns the path while TLS is off and it is there again when TLS is switched back
// on.
void TLinksDialog::UpdateEnabled()
{
    MqttCaFile->setEnabled(MqttTls->isChecked());
    MqttCaBrowse->setEnabled(MqttTls->isChecked());
}

// Replaces the contents of all input fields, including anything typed but not yet read back.
void TLinksDialog::SetMqtt(const Mqtt::Settings &s, bool passwordStored)
{
    // Without this, setChecked below would run the port swap: settings with TLS on and port
    // DefaultPort would show DefaultTlsPort instead of the port that was loaded. Because the
    // handler is silenced, UpdateEnabled has to be called by hand at the end.
    const QSignalBlocker block(MqttTls);
    MqttEnabled->setChecked(s.enabled);
    MqttHost->setText(s.host);
    MqttPort->setValue(s.port);
    MqttUser->setText(s.user);
    // A stored password is never shown, only announced by the placeholder. Clearing the field also
    // keeps text typed earlier from counting as a new password.
    MqttPassword->clear();
    MqttPassword->setPlaceholderText(passwordStored
                                         ? QStringLiteral("bewaard in de sleutelbos; leeg laten "
                                                          "om het te houden")
                                         : QString());
    MqttTls->setChecked(s.tls);
    MqttCaFile->setText(s.caFile);
    MqttPrefix->setText(s.prefix);
    MqttDiscoveryPrefix->setText(s.discoveryPrefix);
    // Has no widget; it is held here so that Mqtt() can return it unchanged.
    m_passwordInFile = s.passwordInFile;
    UpdateEnabled();
}

// Reads the fields as they are now, without validating them; TestConnection runs SettingsProblem
// on the result for that. The password is not part of what is returned.
Mqtt::Settings TLinksDialog::Mqtt() const
{
    // The name before :: is looked up among namespaces and types only, so this finds the namespace
    // although the method is called Mqtt too.
    Mqtt::Settings s;
    s.enabled = MqttEnabled->isChecked();
    s.host = MqttHost->text().trimmed();
    s.port = quint16(MqttPort->value());
    s.user = MqttUser->text().trimmed();
    s.tls = MqttTls->isChecked();
    s.caFile = MqttCaFile->text().trimmed();
    s.prefix = Mqtt::CleanPrefix(MqttPrefix->text());
    s.discoveryPrefix = Mqtt::CleanPrefix(MqttDiscoveryPrefix->text(),
                                          QString::fromLatin1(Mqtt::DefaultDiscoveryPrefix));
    s.passwordInFile = m_passwordInFile;
    return s;
}

// Not trimmed, unlike the other text fields, because spaces can belong to a password.
QString TLinksDialog::TypedPassword() const
{
    return MqttPassword->text();
}

void TLinksDialog::ShowMqttStatus(const QString &text)
{
    MqttStatus->setText(text);
}

// Tests what is in the fields now, accepted or not. If SettingsProblem returns a text, that text
// is shown and no connection is tried.
void TLinksDialog::TestConnection()
{
    m_tested = Mqtt();
    const QString problem = Mqtt::SettingsProblem(m_tested);
    if (!problem.isEmpty()) {
        MqttTestResult->setText(problem);
        return;
    }
    // A typed password wins; with an empty field the one from SetStoredPassword is used, matching
    // the rule that empty means unchanged.
    const QString password = TypedPassword().isEmpty() ? m_storedPassword : TypedPassword();
    // Disabled until TestFinished, so a second click cannot overwrite m_tested while a test is
    // running. Each start therefore has to end in the finished signal.
    MqttTest->setEnabled(false);
    MqttTestResult->setText(QStringLiteral("Bezig met testen …"));
    m_test->start(m_tested, password);
}

void TLinksDialog::TestFinished(Mqtt::Outcome outcome)
{
    MqttTest->setEnabled(true);
    // Names the host and port that were tested; the fields stay editable during the test and may
    // say something else by now.
    MqttTestResult->setText(Mqtt::OutcomeText(outcome, m_tested.host, m_tested.port));
}
