// The device list: the items of ComboBox1, each owning its device record.
#include "app/mainform.h"
#include "store/catalogue.h"
#include "store/device.h"

TAdevice *TMainForm::DeviceAt(int index) const
{
    if (index < 0 || index >= int(m_devices.size()))
        return nullptr;
    return m_devices[size_t(index)].get();
}

int TMainForm::DeviceCount() const
{
    return int(m_devices.size());
}

// Falls back to the first device when nothing is selected. ActiveKind does not: it gives
// Kind::None then.
TAdevice *TMainForm::ActiveDevice() const
{
    if (m_devices.empty())
        return nullptr;
    const int index = ComboBox1->currentIndex();
    return index >= 0 ? DeviceAt(index) : DeviceAt(0);
}

int TMainForm::ActiveKind() const
{
    if (ComboBox1->currentIndex() < 0)
        return Kind::None;
    const TAdevice *d = ActiveDevice();
    return d ? DeviceKind(d->PType) : Kind::None;
}

void TMainForm::SelectDeviceQuietly(int index)
{
    // Slots connected directly to the combo box run inside setCurrentIndex, so they see the flag
    // set.
    m_inSelectQuietly = true;
    ComboBox1->setCurrentIndex(index >= 0 && index < ComboBox1->count() ? index : -1);
    m_inSelectQuietly = false;
    UpdateLiveShown();
}

// Takes ownership of device, which must come from new and must not be deleted by the caller.
void TMainForm::AddDeviceItem(const QString &text, TAdevice *device)
{
    m_devices.emplace_back(device);
    m_inSelectQuietly = true;
    // A combo box selects the first item it gets by itself. Restoring the old index, -1 for an
    // empty box, undoes that.
    const int keep = ComboBox1->currentIndex();
    ComboBox1->addItem(text);
    ComboBox1->setCurrentIndex(keep);
    m_inSelectQuietly = false;
    LiveListChanged();
}

void TMainForm::RemoveDeviceItem(int index)
{
    if (index < 0 || index >= int(m_devices.size()))
        return;
    m_inSelectQuietly = true;
    // Item and record share one index, so both must go. The erase can destroy the record, so
    // pointers obtained from DeviceAt must not be used afterwards.
    ComboBox1->removeItem(index);
    m_devices.erase(m_devices.begin() + index);
    m_inSelectQuietly = false;
    LiveListChanged();
}
