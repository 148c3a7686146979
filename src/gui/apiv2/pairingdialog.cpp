/*
 * Wraps a TPairingSession in a window and turns the session's signals into the dialog's result.
 * The first showing starts the session, and each tick then rewrites the countdown. Success stores
 * the token and accepts; failure stores the message and the time-out flag and rejects. The caller
 * reads these once exec() has returned.
 */
#include "gui/apiv2/pairingdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace SecondApi {

namespace {

// Compares the start of the type and ignores case, so "hwe-kwh3" and "SDM230" match but a bare
// "KWH" does not.
bool IsKwhMeter(const QString &productType)
{
    return productType.startsWith(QLatin1String("HWE-KWH"), Qt::CaseInsensitive)
           || productType.startsWith(QLatin1String("SDM"), Qt::CaseInsensitive);
}

} // namespace

QString TPairingDialog::Instruction(const QString &productType)
{
    if (IsKwhMeter(productType))
        return QStringLiteral("Houd de knop op de kWh-meter 1 tot 3 seconden ingedrukt.");
    return QStringLiteral("Druk op de knop van het apparaat.");
}

QString TPairingDialog::CountdownText(int secondsLeft)
{
    return QStringLiteral("Wacht op de knop ... nog %1 s").arg(secondsLeft);
}

// The session is a child of the dialog and is released with it. It is not started here, so the
// caller can still set its duration and interval.
TPairingDialog::TPairingDialog(const QString &url, const TAccess &access, const QString &userName,
                               const QString &productType, const QString &deviceText, QWidget *parent)
    : QDialog(parent)
    , m_session(new TPairingSession(url, access, userName, this))
{
    setObjectName(QStringLiteral("PairingDialog"));
    setWindowTitle(QStringLiteral("Apparaat koppelen"));
    auto *layout = new QVBoxLayout(this);

    // The label shows rich text, so the device's name is escaped: a "<" or "&" in it would
    // otherwise be read as markup.
    auto *intro = new QLabel(QStringLiteral("<b>%1</b> wil een sleutel geven aan Wattwacht.").arg(deviceText.toHtmlEscaped()),
                             this);
    intro->setObjectName(QStringLiteral("PairingDevice"));
    auto *instruction = new QLabel(Instruction(productType), this);
    instruction->setObjectName(QStringLiteral("PairingInstruction"));
    QFont big = instruction->font();
    big.setPointSizeF(big.pointSizeF() * 1.2);
    instruction->setFont(big);
    auto *note = new QLabel(QStringLiteral("De sleutel wordt bewaard in de sleutelbos van uw bureaublad."), this);
    note->setWordWrap(true);
    m_countdown = new QLabel(CountdownText(m_session->secondsLeft()), this);
    m_countdown->setObjectName(QStringLiteral("PairingCountdown"));

    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Annuleren"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("PairingCancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(intro);
    layout->addWidget(instruction);
    layout->addWidget(m_countdown);
    layout->addWidget(note);
    layout->addWidget(buttons);

    connect(m_session, &TPairingSession::tick, this,
            [this](int seconds) { m_countdown->setText(CountdownText(seconds)); });
    connect(m_session, &TPairingSession::paired, this, [this](const QString &token) {
        // Stored before accept(), which ends exec(), so the caller finds the token there.
        m_token = token;
        accept();
    });
    connect(m_session, &TPairingSession::failed, this, [this](const QString &message, bool timedOut) {
        m_failure = message;
        m_timedOut = timedOut;
        reject();
    });
    // reject() after a failure passes here too, so cancel() must cope with a session that has
    // already failed. Accepting does not cancel.
    connect(this, &QDialog::rejected, m_session, &TPairingSession::cancel);
}

void TPairingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once; the flag keeps a second showing from starting the
    // session again.
    if (!m_started) {
        m_started = true;
        m_session->start();
    }
}

} // namespace SecondApi
