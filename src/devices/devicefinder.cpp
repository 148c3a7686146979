/*
 * Links the service browser's signals to the table of found devices and reports changes through
 * Changed and Appeared. Start empties the table and sets the state; after that the browser's
 * signals drive both. Without a browser nothing is connected and the state stays NoBrowser.
 */
#include "devices/devicefinder.h"

TDeviceFinder::TDeviceFinder(std::unique_ptr<TServiceBrowser> browser, QObject *parent)
    : QObject(parent)
    , m_browser(std::move(browser))
{
    if (!m_browser)
        return;
    connect(m_browser.get(), &TServiceBrowser::Found, this, &TDeviceFinder::OnFound);
    connect(m_browser.get(), &TServiceBrowser::Gone, this,
            [this](const QString &type, const QString &name) {
                m_found.Remove(type, name);
                emit Changed();
            });
    connect(m_browser.get(), &TServiceBrowser::Settled, this, [this] {
        // Only Browsing may become Settled, so a Settled arriving after a loss does not hide
        // Unavailable.
        if (m_state == TState::Browsing)
            m_state = TState::Settled;
        emit Changed();
    });
    connect(m_browser.get(), &TServiceBrowser::Lost, this, &TDeviceFinder::OnLost);
}

TDeviceFinder::~TDeviceFinder() = default;

void TDeviceFinder::Start()
{
    if (!m_browser)
        return;
    m_found.Clear();
    m_clock.start();
    if (m_browser->Start(DeviceServiceTypes())) {
        m_state = TState::Browsing;
        m_failure.clear();
    } else {
        m_state = TState::Unavailable;
        m_failure = m_browser->Failure();
    }
}

void TDeviceFinder::OnFound(const TAnnouncement &announcement)
{
    const std::optional<TFoundDevice> device = m_found.Add(announcement);
    emit Changed();
    if (!device || m_seenSerials.contains(device->serial))
        return;
    // Noted before Appeared goes out, and kept through Start and OnLost, so a device that returns
    // is not reported as new again.
    m_seenSerials.append(device->serial);
    for (const TFoundDevice &d : m_found.Devices())
        if (d.serial == device->serial)
            emit Appeared(d);
}

void TDeviceFinder::OnLost(const QString &reason)
{
    m_state = TState::Unavailable;
    m_failure = reason;
    m_found.Clear();
    emit Changed();
}
