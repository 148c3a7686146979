// A main window against a simulated device on the second API: the device
// speaks TLS on port 443 of a loopback address with a certificate of a
// throwaway CA that the window trusts, and the window keeps its data folder
// over more than one start.
#pragma once

#include "fakeplatform.h"
#include "simserver.h"
#include "testcertificates.h"

#include "app/mainform.h"

#include <QTemporaryDir>

#include <memory>

namespace SecondApiTest {

// Plays the user in front of the pairing dialog, which runs modal (the test
// gets no turn until it closes): looks for it every few milliseconds, keeps
// what it showed, and once the device has refused `after` times presses the
// device's button or the dialog's cancel.
class TPairingDriver : public QObject
{
public:
    enum class Action { Press, Cancel, Wait };
    TPairingDriver(SimDevice *device, Action action, int after = 3);

    bool seen = false;
    QString instruction;
    QString countdown;
    bool acted = false;

private:
    void look();
    SimDevice *m_device;
    Action m_action;
    int m_after;
};

inline const QString Serial = QStringLiteral("5c2fafabcdef");
inline const QString CertName = QStringLiteral("appliance/p1dongle/5c2fafabcdef");

class TSecondApiWindow
{
public:
    TSecondApiWindow();
    ~TSecondApiWindow();

    // Empty when the certificates and the simulator are up; else why not.
    QString setUp();
    // Another device (the same serial) with a certificate that must fail.
    SimDevice *addRefusedDevice(const QString &address, TestSupport::TTestCertificates::Signer signer,
                                bool expired, const QString &commonName);

    // A window on the data folder, as after its first paint.
    TMainForm &start(int intervalMs = 300);
    // Closes and drops the window (what it saves stays in the folder).
    void stop();
    TMainForm &form() { return *m_form; }
    SimDevice *device() const { return m_device; }
    QString address() const { return QStringLiteral("127.0.0.90"); }
    QString dataFolder() const { return m_dir.path(); }

    // Types the device's address and presses "Apparaat toevoegen".
    void addByAddress(const QString &address);
    // The pairing dialog when it is up.
    static QWidget *pairingDialog();
    // No request under way, no result waiting, no box up.
    bool idle() const;
    // Every byte of every file in the data folder.
    QByteArray folderBytes() const;

    TestSupport::TTestCertificates certs;
    SimServer sim;

private:
    QTemporaryDir m_dir;
    SimDevice *m_device = nullptr;
    std::unique_ptr<TMainForm> m_form;
};

} // namespace SecondApiTest
