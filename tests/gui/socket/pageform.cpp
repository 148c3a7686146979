/*
 * Runs a real main window in a private data folder. The constructor puts the folder in the
 * environment, so it must come before Start creates the window. The other methods dereference that
 * window and need Start first.
 */
#include "pageform.h"

#include <QSignalBlocker>
#include <QTest>

#include "store/catalogue.h"
#include "store/device.h"

PageForm::PageForm()
{
    qputenv("WATTWACHT_DATA_DIR", m_data.path().toLocal8Bit());
}

PageForm::~PageForm()
{
    // Start may not have been called.
    if (m_form) {
        m_form->close();
        m_form.reset();
    }
}

bool PageForm::Start()
{
    m_form = std::make_unique<TMainForm>();
    m_form->WaitRounds = 20;
    m_form->NotifyTimeoutMs = 300;
    m_form->show();
    // Both waits must succeed; the second allows the first run five seconds.
    const bool started = QTest::qWaitForWindowExposed(m_form.get())
                         && QTest::qWaitFor([this] { return !m_form->FirstRun; }, 5000);
    // The tests look at what the pages themselves mark for saving.
    m_form->SaveParam = false;
    return started;
}

TAdevice *PageForm::AddDevice(const QString &productType, const QString &ip)
{
    auto *device = new TAdevice;
    device->PType = productType.toUpper();
    device->PName = productType;
    device->IP = ip;
    device->MAC = QStringLiteral("aabbccddeeff");
    device->Optie = DefaultOptie(DeviceKind(productType));
    m_form->AddDeviceItem(device->PName + QStringLiteral(" ") + device->MAC_Net(), device);
    // The new item is expected at the end, at index count minus one.
    m_form->SelectDeviceQuietly(m_form->DeviceCount() - 1);
    // The socket page is enabled for a socket once its basic info is shown.
    m_form->PageControl1->setTabEnabled(1, DeviceKind(device->PType) == Kind::Socket);
    return device;
}

void PageForm::SetPageQuietly(int index)
{
    // Signals return when the function ends.
    const QSignalBlocker quiet(m_form->PageControl1);
    m_form->PageControl1->setCurrentIndex(index);
}
