// Loading the device list and settings at start, writing them back when
// something worth keeping changes and at close.
#include <QFile>
#include <QFileInfo>

#include "app/mainform.h"
#include "app/messages.h"
#include "devices/addresses.h"
#include "store/device.h"
#include "store/devicefile.h"

QString TMainForm::DeviceFileName(bool create) const
{
    return DeviceFilePath(create);
}

namespace {

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TMainForm::ReadDevices()
{
    const QString path = DeviceFileName(false);
    // Saves that a kill cut off may have left their temporary files.
    RemoveStaleSaveFiles(QFileInfo(path).absolutePath());
    m_knownDeviceFile.clear();
    if (!QFile::exists(path))
        return;
    m_knownDeviceFile = FileBytes(path);
    const DeviceFileData data = ParseDeviceFile(m_knownDeviceFile);
    if (!data.headerRead)
        return;
    NumberBox11->SetValue(data.interval);
    for (const TAdevice &device : data.devices) {
        auto *own = new TAdevice(device);
        // Addresses are used in their normal form, and written back so.
        const QString normal = NormalIPv4(own->IP);
        if (!normal.isEmpty() && normal != own->IP) {
            own->IP = normal;
            SaveParam = true;
        }
        AddDeviceItem(LoadedEntryText(device), own);
    }
    SelectDeviceQuietly(SelectionInList(data));
    ComboBox2->setCurrentIndex(data.miniChoice >= 0 && data.miniChoice < ComboBox2->count()
                                   ? data.miniChoice
                                   : -1);
    if (data.opacity >= 0)
        TrackBar2->setValue(data.opacity);
}

bool TMainForm::WriteDevices()
{
    const QString path = DeviceFileName(true);
    // Another program (or a copy on another folder path) may have changed the
    // file since it was read: the devices it added are kept, not dropped.
    const QByteArray onDisk = FileBytes(path);
    if (onDisk != m_knownDeviceFile) {
        std::vector<const TAdevice *> ours;
        for (const auto &d : m_devices)
            ours.push_back(d.get());
        const std::vector<TAdevice> added = DevicesAddedElsewhere(
            ParseDeviceFile(onDisk).devices, ours, ParseDeviceFile(m_knownDeviceFile).devices);
        for (const TAdevice &device : added)
            AddDeviceItem(LoadedEntryText(device), new TAdevice(device));
    }

    std::vector<const TAdevice *> devices;
    devices.reserve(m_devices.size());
    for (const auto &d : m_devices)
        devices.push_back(d.get());
    const int selected = ComboBox1->currentIndex();
    const QString interval = NumberBox11->cleanText();
    QString error;
    if (SaveDeviceFile(path, selected, interval, ComboBox2->currentIndex(), TrackBar2->value(),
                       devices, &error)) {
        m_knownDeviceFile = devices.empty()
                                ? QByteArray()
                                : FormatDeviceFile(selected, interval, ComboBox2->currentIndex(),
                                                   TrackBar2->value(), devices);
        return true;
    }
    // The previous file is still whole; say why the changes were not kept.
    Messages::ErrorReport(this, QStringLiteral("De instellingen konden niet bewaard worden:\n")
                                    + error);
    return false;
}

void TMainForm::SaveDevices()
{
    if (WriteDevices())
        SaveParam = false;
}

void TMainForm::KeepChanges()
{
    // SaveParam stays as it is: the close writes the file again, with what
    // changed since (the daily reference, the mini display's opacity).
    if (SaveParam && !m_closed && !FirstRun)
        WriteDevices();
    // An address or the interval may have changed.
    LiveListChanged();
}
