/*
 * Runs a real main window on a temporary data folder. The constructor points the program at that
 * folder, WriteDeviceFile() may fill it, and Start() must come before AddDevice() or form().
 */
#include "startedform.h"

#include <QTest>

#include "store/catalogue.h"
#include "store/devicefile.h"

StartedForm::StartedForm()
{
    qputenv("WATTWACHT_DATA_DIR", m_data.path().toLocal8Bit());
}

StartedForm::~StartedForm()
{
    // The form stays null if Start() was never called.
    if (m_form) {
        m_form->close();
        m_form.reset();
    }
}

TAdevice StartedForm::Device(const QString &productType, const QString &ip)
{
    TAdevice d;
    d.PType = productType.toUpper();
    d.PName = productType;
    d.IP = ip;
    d.MAC = QStringLiteral("3c39e7aabbcc");
    d.Optie = DefaultOptie(DeviceKind(d.PType));
    return d;
}

bool StartedForm::WriteDeviceFile(int selected, int opacity, const std::vector<TAdevice> &devices)
{
    return WriteFileAtomically(DeviceFilePath(true),
                               FormatDeviceFile(selected, QStringLiteral("2000"), 0, opacity,
                                                devices));
}

bool StartedForm::Start()
{
    m_form = std::make_unique<TMainForm>();
    m_form->WaitRounds = 20;
    m_form->NotifyTimeoutMs = 300;
    m_form->show();
    // FirstRun turning false marks the end of the start; after 5 seconds without that the result
    // is false.
    return QTest::qWaitForWindowExposed(m_form.get())
           && QTest::qWaitFor([this] { return !m_form->FirstRun; }, 5000);
}

TAdevice *StartedForm::AddDevice(const QString &productType, const QString &ip)
{
    auto *device = new TAdevice(Device(productType, ip));
    m_form->AddDeviceItem(device->PName + QStringLiteral(";") + device->MAC_Net(), device);
    // The new device is last in the list, hence the count minus one.
    m_form->SelectDeviceQuietly(m_form->DeviceCount() - 1);
    return device;
}
