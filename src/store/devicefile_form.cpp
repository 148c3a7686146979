// Loading the device list and settings at start, writing them back at close.
#include <QFile>

#include "app/mainform.h"
#include "app/messages.h"
#include "store/device.h"
#include "store/devicefile.h"

QString TMainForm::DeviceFileName(bool create) const
{
    return DeviceFilePath(create);
}

void TMainForm::ReadDevices()
{
    const QString path = DeviceFileName(false);
    if (!QFile::exists(path))
        return;
    const DeviceFileData data = ReadDeviceFile(path);
    if (!data.headerRead)
        return;
    NumberBox11->SetValue(data.interval);
    for (const TAdevice &device : data.devices)
        AddDeviceItem(LoadedEntryText(device), new TAdevice(device));
    SelectDeviceQuietly(SelectionInList(data));
    ComboBox2->setCurrentIndex(data.miniChoice >= 0 && data.miniChoice < ComboBox2->count()
                                   ? data.miniChoice
                                   : -1);
    if (data.opacity >= 0)
        TrackBar2->setValue(data.opacity);
}

void TMainForm::SaveDevices()
{
    std::vector<const TAdevice *> devices;
    devices.reserve(m_devices.size());
    for (const auto &d : m_devices)
        devices.push_back(d.get());
    QString error;
    if (SaveDeviceFile(DeviceFileName(true), ComboBox1->currentIndex(), NumberBox11->cleanText(),
                       ComboBox2->currentIndex(), TrackBar2->value(), devices, &error)) {
        SaveParam = false;
        return;
    }
    // The previous file is still whole; say why the changes were not kept.
    Messages::ErrorReport(this, QStringLiteral("De instellingen konden niet bewaard worden:\n")
                                    + error);
}
