// The devices' own announcements in the window: the finder runs from the
// start, a device that appears and is not in the list gets a line in the
// settings page's memo, and the address box offers the found addresses.
#include <QElapsedTimer>
#include <QMenu>
#include <QStyle>

#include "app/mainform.h"
#include "devices/announcements.h"
#include "devices/devicefinder.h"
#include "platform/platform.h"
#include "store/device.h"

namespace {

// How often a wait for announcements looks again.
constexpr quint32 FinderLookMs = 10;

} // namespace

void TMainForm::StartDeviceFinder()
{
    if (Finder)
        return;
    Finder = new TDeviceFinder(Platform().MakeServiceBrowser(), this);
    connect(Finder, &TDeviceFinder::Appeared, this, &TMainForm::FoundDeviceAppeared);
    connect(Finder, &TDeviceFinder::Changed, this, &TMainForm::UpdateFoundDevicesAction);
    Finder->Start();

    FoundDevicesMenu = new QMenu(this);
    FoundDevicesMenu->setObjectName(QStringLiteral("FoundDevicesMenu"));
    FoundDevicesAction = MaskEdit1->addAction(style()->standardIcon(QStyle::SP_ArrowDown),
                                              QLineEdit::TrailingPosition);
    FoundDevicesAction->setObjectName(QStringLiteral("FoundDevicesAction"));
    FoundDevicesAction->setToolTip(QStringLiteral("Gevonden apparaten"));
    // Not shown (the box shows the arrow only): the name a screen reader says.
    FoundDevicesAction->setText(QStringLiteral("Gevonden apparaten"));
    connect(FoundDevicesAction, &QAction::triggered, this, &TMainForm::ShowFoundDevices);
    UpdateFoundDevicesAction();
}

bool TMainForm::WaitForFinder(const std::function<bool()> &done, qint64 limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (Finder && !m_closed) {
        if (done())
            return true;
        if (Finder->State() != TDeviceFinder::TState::Browsing || clock.elapsed() >= limitMs)
            return false;
        Pause(FinderLookMs);
    }
    return false;
}

QStringList TMainForm::FoundDeviceLines() const
{
    QStringList lines;
    if (!Finder)
        return lines;
    if (Finder->State() == TDeviceFinder::TState::Unavailable)
        lines.append(NoBrowsingLine(Finder->Failure()));
    for (const TFoundDevice &d : Finder->Devices())
        lines.append(FoundDeviceLine(d));
    return lines;
}

void TMainForm::FoundDeviceAppeared(const TFoundDevice &device)
{
    if (m_searching || m_closed)
        return;
    for (int n = 0; n < DeviceCount(); ++n)
        if (SerialOfMac(DeviceAt(n)->MAC) == device.serial)
            return;
    Memo1->appendPlainText(NewDeviceLine(device));
}

void TMainForm::UpdateFoundDevicesAction()
{
    if (FoundDevicesAction)
        FoundDevicesAction->setVisible(Finder && !Finder->Devices().isEmpty());
}

void TMainForm::ShowFoundDevices()
{
    if (!Finder || !FoundDevicesMenu)
        return;
    FoundDevicesMenu->clear();
    for (const TFoundDevice &d : Finder->Devices()) {
        const QString address = d.address;
        QAction *a = FoundDevicesMenu->addAction(FoundDeviceChoice(d));
        connect(a, &QAction::triggered, this, [this, address] { MaskEdit1->setText(address); });
    }
    FoundDevicesMenu->popup(MaskEdit1->mapToGlobal(QPoint(0, MaskEdit1->height())));
}
