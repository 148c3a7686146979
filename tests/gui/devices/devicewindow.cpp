/*
 * Runs a main window on a fake platform with a temporary data folder, beside simulated devices on
 * port 80 of loopback addresses. TWindow sets the environment and the platform before it builds
 * the form, and takes them down the other way round. Devices are added to TDevices first and
 * opened together by Start(). TTitleAnswerer closes message boxes from a timer, so a test can wait
 * in the event loop while the window asks something.
 */
#include "devicewindow.h"

#include "engine/mailbox.h"
#include "engine/worker.h"
#include "store/device.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace DeviceTest {

TWindow::TWindow(TBrowsing browsing)
{
    QStandardPaths::setTestModeEnabled(true);
    // Nothing here may reach the LAN, whoever starts the test.
    qputenv("WATTWACHT_LOCAL_ADDRESS", "127.0.0.1");
    qputenv("WATTWACHT_DATA_DIR", QFile::encodeName(m_dir.path()));
    m_platform = TestSupport::TFakePlatform::Install();
    // The browser is swapped before the form is built, so the form never sees the fake one in this
    // mode.
    if (browsing == TBrowsing::Avahi)
        m_platform->makeBrowser = MakeAvahiServiceBrowser;
    m_form = std::make_unique<TMainForm>();
    m_form->WaitRounds = 20;
    m_form->NotifyTimeoutMs = 200;
    m_form->Init();
    m_form->FirstRun = false;
    // Showing the settings page at start stores the mini display's
    // transparency; nothing of these devices' own is unsaved yet.
    m_form->SaveParam = false;
}

TWindow::~TWindow()
{
    m_form.reset();
    SetPlatform(nullptr);
}

TAdevice *TWindow::AddStoredDevice(const QString &type, const QString &name, const QString &ip,
                                   const QString &serial)
{
    auto *device = new TAdevice;
    device->PType = type;
    device->PName = name;
    device->IP = ip;
    device->MAC = serial;
    m_form->AddDeviceItem(name + QLatin1Char(';') + device->MAC_Net(), device);
    // The new item is the last one: with three devices stored it is selected as index 2.
    m_form->SelectDeviceQuietly(m_form->DeviceCount() - 1);
    return device;
}

bool TWindow::Idle() const
{
    // BusyState may still be null, so it is tested before its value is read. The result timer
    // counts as well: a finished request whose reply still waits there is not idle.
    return m_form->BusyState && m_form->BusyState->Value() == 0 && m_form->TheHttp.isNull()
           && !m_form->TimerDataAfhandel->isActive() && !QApplication::activeModalWidget();
}

QString TWindow::State() const
{
    const QWidget *modal = QApplication::activeModalWidget();
    return QStringLiteral("busy %1, worker %2, result timer %3, box %4, page %5")
        .arg(m_form->BusyState ? qint64(m_form->BusyState->Value()) : -1)
        .arg(m_form->TheHttp.isNull() ? QStringLiteral("none") : QStringLiteral("alive"))
        .arg(m_form->TimerDataAfhandel->isActive())
        .arg(modal ? modal->windowTitle() : QStringLiteral("none"))
        .arg(m_form->PageControl1->currentIndex());
}

SimDevice *TDevices::Add(const QString &type, const QString &address)
{
    return m_server.addDevice(type, QHostAddress(address), 80);
}

QString TDevices::Start()
{
    QString error;
    // May be called again on a running simulator; the ports are then still checked.
    if (!m_server.isRunning() && !m_server.start(&error))
        return error.isEmpty() ? QStringLiteral("the simulator did not start") : error;
    for (const SimDevice *d : m_server.devices())
        if (!d->isOpen())
            return QStringLiteral("port 80 of ") + d->address().toString() + QStringLiteral(" is not open");
    return {};
}

SimDevice *TDevices::At(const QString &address) const
{
    return m_server.device(QHostAddress(address), 80);
}

int ApiRequests(const SimDevice *device)
{
    // A null device counts as no requests, so the result of At() can be passed on unchecked.
    return device ? device->requestCount("GET", "/api") : 0;
}

int DataRequests(const SimDevice *device)
{
    return device ? device->requestCount("GET", "/api/v1/data") : 0;
}

TTitleAnswerer::TTitleAnswerer(QHash<QString, QMessageBox::StandardButton> answers)
    : m_answers(std::move(answers))
{
    auto *timer = new QTimer(this);
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, &TTitleAnswerer::Look);
    timer->start();
}

void TTitleAnswerer::Look()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // A box can stay up for several ticks of 10 ms. Without m_seen its title would be noted, and
    // its button clicked, more than once.
    if (!box || m_seen.contains(box))
        return;
    // A box lives on the stack: forget it once it is gone, as another may
    // take its place.
    m_seen.append(box);
    connect(box, &QObject::destroyed, this, [this, box] { m_seen.removeAll(box); });
    m_titles << box->windowTitle();
    m_texts << box->text();
    const auto answer = m_answers.find(box->windowTitle());
    // Titles must match exactly. A box without a prepared answer gets its escape button, which for
    // a box with a single button is that button; where there is none the box is rejected, so the
    // test doesn't hang.
    QAbstractButton *button = answer != m_answers.end() ? box->button(answer.value())
                                                        : box->escapeButton();
    if (button)
        button->click();
    else
        box->reject();
}

} // namespace DeviceTest
