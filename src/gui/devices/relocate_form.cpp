// Checking a device's address against the local subnet, and finding the
// device again by its MAC when its address has changed.
#include <QTimer>

#include <functional>

#include "app/cursor.h"
#include "app/mainform.h"
#include "app/messages.h"
#include "devices/addresses.h"
#include "devices/announcements.h"
#include "devices/devicefinder.h"
#include "devices/deviceitems.h"
#include "devices/scanlisting.h"
#include "engine/mailbox.h"
#include "store/device.h"

namespace {

// How long a relocation waits for the device's announcement before it
// sweeps the subnet.
constexpr qint64 AnnouncementWaitMs = 1000;

bool HoldsDevice(const TMainForm &form, const TAdevice *device)
{
    for (int n = 0; n < form.DeviceCount(); ++n)
        if (form.DeviceAt(n) == device)
            return true;
    return false;
}

// The question after a failed connect at start, and what follows the answer.
void AskAndRelocate(TMainForm &f, qint32 nr)
{
    const TAdevice *device = f.ActiveDevice();
    if (!device || f.ComboBox1->currentIndex() < 0)
        return;
    if (!InLocalSubnet(device->IP, f.LocalSubnetPrefix()) || device->MAC.isEmpty())
        return;
    const quint32 flags = quint32(nr);
    if (!(flags & RequestFlag::Relocation)) {
        const QString name = device->PName;
        const QString macNet = device->MAC_Net();
        const bool search = Messages::AskYesNo(&f, QStringLiteral("Ongeldig IP adres"),
                                               RelocationQuestion(name, device->IP));
        if (!f.BusyState) // closed meanwhile
            return;
        if (search) {
            if (f.LocateActiveDevice(true)) {
                f.BasisInfo((flags & RequestFlag::Diagnostic) + RequestFlag::Relocated);
                return;
            }
            if (!f.BusyState)
                return;
            f.Notify(NotFoundNotice(name, macNet), 0);
        }
    }
    f.SelectDeviceQuietly(-1);
    f.ResetDisplay();
    f.PageControl1->setCurrentIndex(TMainForm::SettingsPage);
}

// Runs `then` once no request is being handled any more, or after about
// `rounds` looks of 100 ms; not at all when the window closes.
void WhenIdle(TMainForm *f, int rounds, const std::function<void()> &then)
{
    if (!f->BusyState)
        return;
    if (f->BusyState->Value() == 0 || rounds <= 0) {
        then();
        return;
    }
    QTimer::singleShot(100, f, [f, rounds, then] { WhenIdle(f, rounds - 1, then); });
}

} // namespace

bool TMainForm::LocateActiveDevice(bool force)
{
    TAdevice *device = ActiveDevice();
    if (!device)
        return false;
    // The address in its normal form, whatever way it was stored.
    if (const QString normal = NormalIPv4(device->IP); !normal.isEmpty() && normal != device->IP) {
        device->IP = normal;
        SaveParam = true;
    }
    switch (CheckAddress(device->IP, device->MAC, LocalSubnetPrefix(), force)) {
    case TAddressCheck::Usable:
        return true;
    case TAddressCheck::Unusable:
        return false;
    case TAddressCheck::Search:
        break;
    }
    const QString macNet = device->MAC_Net();
    const QString mac = device->MAC;
    ShowWaitCursor();
    // The device's own announcement first: a match is taken at once.
    if (Finder && Finder->Working()) {
        const bool outerSearch = m_searching;
        m_searching = true;
        WaitForFinder([this, &mac] { return !Finder->AddressOf(mac).isEmpty(); },
                      AnnouncementWaitMs);
        m_searching = outerSearch;
        const QString announced = Finder ? Finder->AddressOf(mac) : QString();
        if (!announced.isEmpty() && HoldsDevice(*this, device)) {
            device->IP = announced;
            SaveParam = true;
            KeepChanges();
            ShowNormalCursor();
            return true;
        }
        if (m_closed || !HoldsDevice(*this, device)) {
            ShowNormalCursor();
            return false;
        }
    }
    Button5Click();
    const QString found = AddressOfMac(Memo1->toPlainText().split(QLatin1Char('\n')), macNet);
    // The scan waits: the device may have been removed meanwhile.
    const bool located = !found.isEmpty() && HoldsDevice(*this, device);
    if (located) {
        device->IP = found;
        SaveParam = true;
        KeepChanges();
    }
    Memo1->clear();
    if (Finder && Finder->State() == TDeviceFinder::TState::Unavailable)
        Memo1->appendPlainText(NoBrowsingLine(Finder->Failure()));
    ShowNormalCursor();
    return located;
}

void TMainForm::HerBasis(qint32 nr)
{
    // The failed connect's report is still on screen, and its result still
    // being handled, when this message arrives: the question waits for that
    // to end, so that the connect after a relocation finds the engine idle.
    WhenIdle(this, WaitRounds, [this, nr] { AskAndRelocate(*this, nr); });
}
