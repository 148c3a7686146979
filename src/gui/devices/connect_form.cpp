// Connecting to the selected device, picking another one and removing one.
#include "app/cursor.h"
#include "app/mainform.h"
#include "app/messages.h"
#include "engine/mailbox.h"
#include "history/replysample.h"
#include "outlets/outlets.h"
#include "store/device.h"

void TMainForm::BasisInfo(quint32 misc)
{
    if (ActiveKind() < 0) {
        ResetDisplay();
        return;
    }
    if (!WaitUntilIdle())
        return;
    if (!LocateActiveDevice(false))
        return;
    // The address check may have scanned the LAN, and the window went on
    // meanwhile: the device must still be there and the engine idle.
    if (m_closed || !BusyState || ActiveKind() < 0)
        return;
    if (BusyState->Value() != 0 && !WaitUntilIdle())
        return;
    BusyState->OrBit(2);
    LastResult = 0;
    StartWorker(ActiveDevice()->HTTP_IP() + QStringLiteral("api"), CallType::BasicInfo, misc);
    IndicatieTimer->SetEnabled(true);
}

void TMainForm::ConnectActiveDevice(quint32 misc)
{
    ConnectMemo1DblClick();
    if (ComboBox1->currentIndex() < 0) {
        PageControl1->setCurrentIndex(SettingsPage);
        return;
    }
    BasisInfo(misc);
}

void TMainForm::ComboBox1Click()
{
    // The cursor returns with the result, its failure or the end of a scan.
    ShowWaitCursor();
    UpdateLiveShown();
    BasisInfo(0);
}

void TMainForm::SpeedButton4Click()
{
    const int index = ComboBox1->currentIndex();
    if (index < 0)
        return;
    const TAdevice *device = DeviceAt(index);
    if (!Messages::AskYesNo(this, QStringLiteral("Apparaat verwijderen"),
                            ComboBox1->itemText(index) + QStringLiteral(" verwijderen ?")))
        return;
    if (m_closed)
        return;
    // The list may have changed while the question was up.
    for (int n = 0; n < DeviceCount(); ++n) {
        if (DeviceAt(n) != device)
            continue;
        ForgetSecondApiDevice(*device);
        m_outlets->ForgetDevice(History::DeviceKey(device->MAC, device->IP)); // off /metrics and MQTT
        RemoveDeviceItem(n);
        SaveParam = true;
        SelectDeviceQuietly(-1);
        KeepChanges();
        BasisInfo(0);
        return;
    }
}
