/*
 * Serves the monitor's figures along two paths. The metrics endpoint pulls them through Block
 * whenever it needs them; the broker gets them pushed by a timer that runs Tick. Announce sends
 * the discovery configs and keeps account of what was sent, so that what has gone can be removed
 * later. A null m_link means that nothing is published, and Announce and Tick then return at once.
 */
#include "household/publisher.h"

#include <QDateTime>

#include <algorithm>

#include "household/householdmetrics.h"
#include "household/householdmqtt.h"
#include "metrics/endpoint.h"
#include "mqtt/link.h"

namespace Household {
namespace {

// A timer below this would only burn time: no device is read faster.
constexpr int MinIntervalMs = 100;

// The settings as the devices' publisher uses them (mqtt/publisher.cpp).
Mqtt::Settings Cleaned(const Mqtt::Settings &settings)
{
    // ConfigureBroker compares this cleaned form, so a stray space around the host does not
    // restart the connection.
    Mqtt::Settings clean = settings;
    clean.host = clean.host.trimmed();
    clean.prefix = Mqtt::CleanPrefix(clean.prefix);
    clean.discoveryPrefix = Mqtt::CleanPrefix(clean.discoveryPrefix,
                                              QString::fromLatin1(Mqtt::DefaultDiscoveryPrefix));
    return clean;
}

} // namespace

Publisher::Publisher(Monitor &monitor, QObject *parent, Clock clock)
    : QObject(parent)
    , m_monitor(monitor)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    // The timer is only set here; ConfigureBroker starts it once there is a link.
    m_timer.setInterval(m_intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Publisher::Tick);
}

Publisher::~Publisher()
{
    // The endpoint's callback holds this object's pointer, so it has to be taken off before the
    // object is gone.
    SetEndpoint(nullptr);
    StopBroker();
}

void Publisher::SetInterval(int intervalMs)
{
    // Zero and negative intervals also end up at 100 ms.
    intervalMs = std::max(intervalMs, MinIntervalMs);
    if (intervalMs == m_intervalMs)
        return;
    m_intervalMs = intervalMs;
    m_timer.setInterval(intervalMs);
    if (m_link)
        Announce(); // the configs' expiry follows the interval
}

void Publisher::SetDevices(const std::vector<Mqtt::DeviceInfo> &devices)
{
    m_devices.clear();
    for (const Mqtt::DeviceInfo &d : devices)
        if (!d.serial.trimmed().isEmpty())
            m_devices.push_back(d);
    if (m_link)
        Announce();
}

void Publisher::SetEndpoint(Metrics::Endpoint *endpoint)
{
    // The old endpoint is released first, so passing the same one again leaves the block in place.
    // An endpoint that was already destroyed reads as null through the QPointer.
    if (m_endpoint)
        m_endpoint->SetBlock({});
    m_endpoint = endpoint;
    if (m_endpoint)
        m_endpoint->SetBlock([this] { return Block(); });
}

Figures Publisher::FiguresNow() const
{
    if (m_monitor.GridMeter().isEmpty())
        return {};
    return m_monitor.FiguresAt(m_clock(), StaleAfterMs(m_intervalMs));
}

QByteArray Publisher::Block() const
{
    if (m_monitor.GridMeter().isEmpty())
        return {};
    return HouseholdExposition(FiguresNow());
}

void Publisher::ConfigureBroker(const Mqtt::Settings &settings, const QString &password)
{
    const Mqtt::Settings clean = Cleaned(settings);
    // As the devices' publisher: a password that is only in the integrations
    // file is not used, and nothing is sent without the one asked for.
    const bool passwordOnlyInFile = clean.passwordInFile && !clean.user.trimmed().isEmpty()
                                    && password.isEmpty();
    const bool usable = clean.enabled && Mqtt::SettingsProblem(clean).isEmpty()
                        && !passwordOnlyInFile;
    // Unchanged settings and password keep the running connection, so calling this again is
    // harmless to it.
    if (m_link && usable && clean == m_settings && password == m_password)
        return;
    // This also forgets what was announced, so a new link gets every config and the state afresh.
    StopBroker();
    if (!usable)
        return;
    m_settings = clean;
    m_password = password;
    m_link = std::make_unique<Mqtt::Link>(m_settings, m_password, std::nullopt,
                                          Mqtt::HomeAssistantStatusTopic(m_settings.discoveryPrefix));
    connect(m_link.get(), &Mqtt::Link::received, this,
            [this](const QString &topic, const QByteArray &payload) {
                if (topic == Mqtt::HomeAssistantStatusTopic(m_settings.discoveryPrefix)
                    && payload.trimmed() == Mqtt::HomeAssistantOnline)
                    m_link->sendAgain();
            });
    // Announce goes first because Tick sends no state until the household is announced. The direct
    // Tick saves waiting a whole interval for the first state.
    Announce();
    Tick();
    m_timer.start();
}

void Publisher::StopBroker()
{
    m_timer.stop();
    m_link.reset();
    m_announced.clear();
    m_householdAnnounced = false;
    m_lastState.clear();
}

void Publisher::Announce()
{
    if (!m_link)
        return;
    // The household itself, while there is a grid meter to balance.
    if (!m_monitor.GridMeter().isEmpty()) {
        for (const Mqtt::Message &m : HouseholdConfigMessages(m_settings, m_intervalMs))
            m_link->publish(m, false);
        m_householdAnnounced = true;
    } else if (m_householdAnnounced) {
        for (const Mqtt::Message &m : HouseholdRemovalMessages(m_settings))
            m_link->publish(m);
        m_householdAnnounced = false;
        // The removal covers the state message as well, so a meter that returns must have its
        // state sent even if the payload is the same.
        m_lastState.clear();
    }

    // The binary sensors: the listed devices' configs, the departed ones' removed.
    for (const Mqtt::DeviceInfo &gone : std::as_const(m_announced)) {
        // Serials are compared as topic levels: two spellings with the same level share one topic,
        // and removing the old one would take away the config of a device that stays.
        const bool stays = std::any_of(m_devices.begin(), m_devices.end(), [&](const auto &d) {
            return Mqtt::TopicLevel(d.serial) == Mqtt::TopicLevel(gone.serial);
        });
        if (!stays)
            m_link->publish(ReachableRemovalMessage(m_settings, gone.serial));
    }
    for (const Mqtt::DeviceInfo &d : std::as_const(m_devices))
        m_link->publish({ReachableConfigTopic(m_settings, d.serial),
                         ReachableConfigPayload(m_settings, d), true},
                        false);
    // From here on this list is what the next call compares against to find departed devices.
    m_announced = m_devices;
}

void Publisher::Tick()
{
    if (!m_link)
        return;
    // Equal values mean a mismatch: announced (true) with no meter (true), or not announced
    // (false) with a meter present (false).
    if (m_householdAnnounced == m_monitor.GridMeter().isEmpty())
        Announce(); // the grid meter came or went
    if (!m_householdAnnounced)
        return;
    const Figures figures = FiguresNow();
    if (figures.utcMs == 0)
        return; // no reading yet
    const Mqtt::Message state = HouseholdStateMessage(m_settings, figures);
    // The message is retained, so the broker still holds an identical payload and sending it again
    // would add nothing.
    if (state.payload == m_lastState)
        return;
    m_lastState = state.payload;
    m_link->publish(state);
}

} // namespace Household
