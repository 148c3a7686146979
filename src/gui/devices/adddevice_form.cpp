// Adding a device by the address the user typed: ask it for its basic
// information and, when it is a supported device not yet listed, add it.
#include "app/cursor.h"
#include "app/mainform.h"
#include "devices/addresses.h"
#include "devices/deviceitems.h"
#include "engine/mailbox.h"
#include "store/catalogue.h"
#include "store/device.h"
#include "store/fieldof.h"

#include <memory>

QString TMainForm::EnteredIPv4() const
{
    return AddressFromBox(MaskEdit1->displayText());
}

void TMainForm::MaskEdit1Change()
{
    Button4->setEnabled(!EnteredIPv4().isEmpty());
}

void TMainForm::Button4Click()
{
    const QString ip = EnteredIPv4();
    if (ip.count(QLatin1Char('.')) != 3 || ip.size() >= 16 || ip.startsWith(QLatin1Char('.')))
        return;
    if (!BusyState || BusyState->Value() != 0)
        return;
    ShowWaitCursor();
    Memo1->clear();
    PendingAddIp = ip;
    if (OfferSecondApiAdd(ip))
        return;
    GetInfo(QStringLiteral("http://") + ip + QStringLiteral("/api"), CallType::AddDevice, 0);
}

void TMainForm::AddFoundDevice()
{
    if (!ResultMailbox || ResultMailbox->Tag() != ResultCode::AddDevice)
        return;
    const int typeLine = FindField(QStringLiteral("product_type"));
    QStringList shown;
    if (typeLine >= 0)
        shown.append(QStringLiteral("Gevonden HomeWizard apparaat:"));
    shown.append(QString());
    ShowWaitCursor();
    for (const QString &line : ResultMailbox->Lines())
        shown.append(FieldOf(line, 1) + QStringLiteral(": ") + FieldOf(line, 2));
    // Line by line: an empty memo takes an empty first line as well.
    if (Memo1->document()->isEmpty())
        Memo1->setPlainText(shown.join(QLatin1Char('\n')));
    else
        Memo1->appendPlainText(shown.join(QLatin1Char('\n')));

    if (typeLine < 0 || DeviceKind(FieldOf(MailboxLine(typeLine), 2)) == Kind::None) {
        Notify(QStringLiteral("Sorry, dit apparaat wordt niet ondersteund!"), 0);
        return;
    }
    auto device = std::make_unique<TAdevice>();
    device->PName = FieldValue(QStringLiteral("product_name"));
    device->MAC = FieldValue(QStringLiteral("serial"));
    QStringList items;
    for (int n = 0; n < ComboBox1->count(); ++n)
        items.append(ComboBox1->itemText(n));
    if (IsListedDevice(items, device->PName, device->MAC_Net()))
        return;
    device->PType = FieldValue(QStringLiteral("product_type")).toUpper();
    device->IP = PendingAddIp;
    device->Optie = DefaultOptie(DeviceKind(device->PType));

    const QString text = AddedItemText(device->PName, device->MAC_Net());
    AddDeviceItem(text, device.release());
    SelectDeviceQuietly(DeviceCount() - 1);

    // The add request is done; the connect's result is dispatched while
    // this waits.
    if (BusyState)
        BusyState->SetValue(0);
    ConnectActiveDevice(0);
    WaitUntilIdle();
    if (m_closed)
        return;
    SaveParam = true;
    KeepChanges();
    Notify(QStringLiteral("Apparaat toegevoegd"), 0);
    InstellingenShow();
}
