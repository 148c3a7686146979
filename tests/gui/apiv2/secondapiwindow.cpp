/*
 * Runs a main window against a simulated device that speaks TLS on a loopback address. The
 * constructor points the environment at a temporary data folder, setUp() brings up the
 * certificates and the simulator, and start() builds the window on top of them, so they are called
 * in that order. stop() drops the window alone: a later start() finds the same folder and the same
 * device. The pairing driver works beside this from a timer, as the test is waiting while the
 * dialog is up.
 */
#include "secondapiwindow.h"

#include "apiv2/deviceaccess.h"
#include "engine/mailbox.h"
#include "engine/worker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTest>

namespace SecondApiTest {

TPairingDriver::TPairingDriver(SimDevice *device, Action action, int after)
    : m_device(device)
    , m_action(action)
    , m_after(after)
{
    auto *timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, &TPairingDriver::look);
    timer->start();
}

void TPairingDriver::look()
{
    QWidget *dialog = TSecondApiWindow::pairingDialog();
    if (!dialog)
        return;
    seen = true;
    if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("PairingInstruction")))
        instruction = label->text();
    if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("PairingCountdown")))
        countdown = label->text();
    // requestCount() is the device's running total, not a count since this driver was made. After
    // an earlier pairing the threshold must therefore be set on top of the total so far.
    if (acted || m_device->requestCount("POST", "/api/user") < m_after)
        return;
    switch (m_action) {
    case Action::Press:
        acted = true;
        m_device->pressButton();
        break;
    case Action::Cancel:
        // acted is set only once the button is found, so a dialog without it is tried again at the
        // next tick.
        if (auto *button = dialog->findChild<QAbstractButton *>(QStringLiteral("PairingCancel"))) {
            acted = true;
            button->click();
        }
        break;
    case Action::Wait:
        break;
    }
}

TSecondApiWindow::TSecondApiWindow()
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("WATTWACHT_LOCAL_ADDRESS", "127.0.0.1");
    qputenv("WATTWACHT_DATA_DIR", QFile::encodeName(m_dir.path()));
}

TSecondApiWindow::~TSecondApiWindow()
{
    // The window goes first, while the simulator and the platform it uses are still there.
    stop();
    sim.stop();
    SetPlatform(nullptr);
}

QString TSecondApiWindow::setUp()
{
    if (!certs.isValid())
        return certs.error();
    qputenv(SecondApi::TestCaVariable, QFile::encodeName(certs.caFile()));
    QString error;
    m_device = sim.addDevice(QStringLiteral("HWE-P1"), QHostAddress(address()), SecondApi::Port, &error,
                             SimApi::V2);
    if (!m_device)
        return error;
    m_device->setSerial(Serial);
    m_device->setTls(certs.serverConfiguration(CertName));
    if (!m_device->secure())
        return certs.error();
    if (!sim.start(&error))
        return error;
    return m_device->isOpen() ? QString() : QStringLiteral("port 443 is not open (root and a private namespace?)");
}

SimDevice *TSecondApiWindow::addRefusedDevice(const QString &address, TestSupport::TTestCertificates::Signer signer,
                                             bool expired, const QString &commonName)
{
    SimDevice *device = sim.addDevice(QStringLiteral("HWE-P1"), QHostAddress(address), SecondApi::Port, nullptr,
                                      SimApi::V2);
    if (device) {
        device->setSerial(Serial);
        device->setTls(certs.serverConfiguration(commonName, signer, expired));
    }
    return device;
}

TMainForm &TSecondApiWindow::start(int intervalMs)
{
    TestSupport::TFakePlatform::Install();
    // Call stop() before a second start(): assigning over a live window would build the new one
    // before the old one is destroyed.
    m_form = std::make_unique<TMainForm>();
    m_form->WaitRounds = 30;
    m_form->NotifyTimeoutMs = 200;
    m_form->PairingIntervalMs = 50;
    m_form->PairingDurationMs = 20000;
    m_form->NumberBox11->setValue(intervalMs);
    m_form->Init();
    m_form->FirstRun = false;
    // Set on both sides of Init(), so the interval holds during it and also afterwards, whatever
    // Init() does to the box.
    m_form->NumberBox11->setValue(intervalMs);
    return *m_form;
}

void TSecondApiWindow::stop()
{
    if (!m_form)
        return;
    m_form->close();
    m_form.reset();
}

void TSecondApiWindow::addByAddress(const QString &address)
{
    m_form->MaskEdit1->setText(address);
    m_form->Button4->click();
}

QWidget *TSecondApiWindow::pairingDialog()
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->objectName() == QLatin1String("PairingDialog") ? modal : nullptr;
}

bool TSecondApiWindow::idle() const
{
    return m_form->BusyState && m_form->BusyState->Value() == 0 && m_form->TheHttp.isNull()
           && !m_form->TimerDataAfhandel->isActive() && !QApplication::activeModalWidget();
}

QByteArray TSecondApiWindow::folderBytes() const
{
    QByteArray all;
    // Hidden files are listed too, so a token written to one would be found.
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

} // namespace SecondApiTest
