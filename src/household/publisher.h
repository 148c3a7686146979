// Hands the household's figures on to other programs, from a monitor that
// the live feed keeps fed (Monitor::Put): the household block of the
// /metrics page, made from the monitor whenever the page is asked for, and,
// while a broker is set, the household's sensors for Home Assistant: their
// discovery configs (retained, sent again after every connect and when Home
// Assistant restarts), the state when the figures change (at most once per
// poll interval), and every listed device's binary sensor "Bereikbaar" (its
// state is the device's own availability topic; removed when the device
// leaves the list). Only while the list holds a P1 meter is there a household
// to tell of; a figure that is not known is left out. Window-free: the
// window and the headless recorder each hand it their monitor.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "household/figures.h"
#include "household/monitor.h"
#include "mqtt/messages.h"
#include "mqtt/settings.h"

namespace Metrics {
class Endpoint;
}
namespace Mqtt {
class Link;
}

namespace Household {

class Publisher : public QObject
{
    Q_OBJECT
public:
    // The moment the figures are asked for, in ms since 1970 UTC: the same
    // clock that stamps the monitor's readings.
    using Clock = std::function<qint64()>;

    // monitor outlives this object; clock: the wall clock unless given.
    explicit Publisher(Monitor &monitor, QObject *parent = nullptr, Clock clock = {});
    // The block leaves the endpoint; the connection ends cleanly.
    ~Publisher() override;

    // How often the devices are read: the staleness of their readings, the
    // pace of the state messages and how long Home Assistant keeps them.
    void SetInterval(int intervalMs);
    int Interval() const { return m_intervalMs; }

    // The devices of the list (serial, product type and the name the live
    // feed gives them), for their binary sensors. The monitor's own list is
    // its owner's to set.
    void SetDevices(const std::vector<Mqtt::DeviceInfo> &devices);

    // Puts the household block on this endpoint's page (nullptr: none).
    void SetEndpoint(Metrics::Endpoint *endpoint);

    // Starts (or, with other settings, restarts) publishing to the broker;
    // settings that are off or unusable stop it.
    void ConfigureBroker(const Mqtt::Settings &settings, const QString &password);
    bool IsPublishing() const { return m_link != nullptr; }

    // The figures as they are handed on now: empty without a P1 meter.
    Figures FiguresNow() const;
    // The household block of the /metrics page now.
    QByteArray Block() const;

private:
    void Tick();
    void Announce();
    void StopBroker();

    Monitor &m_monitor;
    Clock m_clock;
    int m_intervalMs = 2000;
    std::vector<Mqtt::DeviceInfo> m_devices;
    QPointer<Metrics::Endpoint> m_endpoint;
    Mqtt::Settings m_settings;
    QString m_password;
    std::unique_ptr<Mqtt::Link> m_link;
    QTimer m_timer;
    // What the broker has been told: the devices with a binary sensor (by
    // serial), whether the household's configs are out, the latest state.
    std::vector<Mqtt::DeviceInfo> m_announced;
    bool m_householdAnnounced = false;
    QByteArray m_lastState;
};

} // namespace Household
