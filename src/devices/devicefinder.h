// Finding the devices by their announcements while the program runs: a
// service browser for both of the devices' services and the table of what
// it found. Works without a window; the window only shows what it says.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <memory>

#include "devices/announcements.h"
#include "platform/servicebrowser.h"

class TDeviceFinder : public QObject
{
    Q_OBJECT
public:
    enum class TState {
        NoBrowser,   // this platform has no browser
        Unavailable, // no browsing service reachable (see Failure())
        Browsing,    // asking the network
        Settled,     // has what the network knew at the start
    };

    // browser may be nullptr (a platform without one).
    explicit TDeviceFinder(std::unique_ptr<TServiceBrowser> browser, QObject *parent = nullptr);
    ~TDeviceFinder() override;

    // Starts browsing; the state tells at once whether that is possible.
    void Start();
    TState State() const { return m_state; }
    // True while browsing could still bring news (Browsing or Settled).
    bool Working() const { return m_state == TState::Browsing || m_state == TState::Settled; }
    QString Failure() const { return m_failure; }
    // Milliseconds since Start.
    qint64 Age() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

    QList<TFoundDevice> Devices() const { return m_found.Devices(); }
    QString AddressOf(const QString &mac) const { return m_found.AddressOf(mac); }

signals:
    void Changed();
    // A serial not seen before in this run.
    void Appeared(const TFoundDevice &device);

private:
    void OnFound(const TAnnouncement &announcement);
    void OnLost(const QString &reason);

    std::unique_ptr<TServiceBrowser> m_browser;
    TFoundDevices m_found;
    QStringList m_seenSerials;
    TState m_state = TState::NoBrowser;
    QString m_failure;
    QElapsedTimer m_clock;
};
