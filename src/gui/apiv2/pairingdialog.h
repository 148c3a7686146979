// The dialog that pairs the program with a device on the second API: it
// tells the user to press the device's button, counts down, and asks the
// device for a token until it has one, the user cancels or the time is up.
#pragma once

#include "apiv2/pairing.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace SecondApi {

class TPairingDialog : public QDialog
{
    Q_OBJECT
public:
    // productType chooses the instruction (a kWh meter's button is held).
    TPairingDialog(const QString &url, const TAccess &access, const QString &userName,
                   const QString &productType, const QString &deviceText, QWidget *parent = nullptr);

    TPairingSession *session() const { return m_session; }
    // After exec(): the token when it was paired, else empty; why not.
    QString token() const { return m_token; }
    QString failure() const { return m_failure; }
    bool timedOut() const { return m_timedOut; }

    // The instruction for a product type.
    static QString Instruction(const QString &productType);
    static QString CountdownText(int secondsLeft);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TPairingSession *m_session;
    QLabel *m_countdown;
    QPushButton *m_cancel;
    QString m_token;
    QString m_failure;
    bool m_timedOut = false;
    bool m_started = false;
};

} // namespace SecondApi
