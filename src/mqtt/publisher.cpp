#include "mqtt/publisher.h"

#include "mqtt/link.h"

namespace Mqtt {
namespace {

QString Where(const Settings &s)
{
    return s.host + QLatin1Char(':') + QString::number(s.port);
}

} // namespace

Publisher::Publisher(QObject *parent) : QObject(parent)
{
    m_status = QStringLiteral("MQTT: uit");
}

Publisher::~Publisher()
{
    stopAll(true);
}

void Publisher::configure(const Settings &settings, const QString &password)
{
    Settings clean = settings;
    clean.host = clean.host.trimmed();
    clean.prefix = CleanPrefix(clean.prefix);
    const bool usable = clean.enabled && SettingsProblem(clean).isEmpty();
    if (m_active && usable && clean == m_settings && password == m_password)
        return;
    stopAll(true);
    m_settings = clean;
    m_password = password;
    m_active = usable;
    if (!m_active) {
        setStatus(clean.enabled ? QStringLiteral("MQTT: ") + SettingsProblem(clean)
                                : QStringLiteral("MQTT: uit"));
        return;
    }
    setStatus(QStringLiteral("MQTT: verbinden met ") + Where(m_settings) + QStringLiteral(" …"));
}

void Publisher::publish(const DeviceInfo &device, const History::Sample &sample,
                        double stateOfChargePct)
{
    if (!m_active || device.serial.trimmed().isEmpty())
        return;
    Link *link = linkFor(device.serial, true);
    Announced carried{device, {}};
    const std::vector<Sensor> &sensors = Sensors();
    for (int i = 0; i < int(sensors.size()); ++i)
        if (Carries(sensors[i], sample, stateOfChargePct))
            carried.sensors << i;
    Announced &announced = m_announced[TopicLevel(device.serial)];
    if (announced.device != carried.device || announced.sensors != carried.sensors) {
        for (int i : std::as_const(carried.sensors))
            link->publish({ConfigTopic(device.serial, sensors[i]),
                           ConfigPayload(m_settings.prefix, device, sensors[i]), true},
                          false);
        announced = carried;
    }
    link->publish({StateTopic(m_settings.prefix, device.serial),
                   StatePayload(sample, stateOfChargePct), true});
}

void Publisher::removeDevice(const QString &serial)
{
    if (!m_active || serial.trimmed().isEmpty())
        return;
    m_announced.remove(TopicLevel(serial));
    Link *link = m_links.take(TopicLevel(serial));
    if (!link)
        link = new Link(m_settings, m_password, std::nullopt, this);
    // No "online" again after a reconnect: the availability is among the
    // cleared topics.
    for (const Message &m : RemovalMessages(m_settings.prefix, serial))
        link->publish(m);
    m_removals.insert(link);
    connect(link, &Link::drained, this, [this, link] {
        m_removals.remove(link);
        link->deleteLater();
    });
    link->closeWhenDrained();
}

Link *Publisher::linkFor(const QString &serial, bool withWill)
{
    const QString key = TopicLevel(serial);
    if (Link *link = m_links.value(key))
        return link;
    const QString availability = AvailabilityTopic(m_settings.prefix, serial);
    std::optional<Message> will;
    if (withWill)
        will = Message{availability, QByteArray(Offline), true};
    auto *link = new Link(m_settings, m_password, will, this);
    // First of its topics, so it is sent first after every connect.
    link->publish({availability, QByteArray(Online), true});
    connect(link, &Link::connected, this, &Publisher::linkConnected);
    connect(link, &Link::problem, this, &Publisher::linkProblem);
    m_links.insert(key, link);
    return link;
}

void Publisher::stopAll(bool announceOffline)
{
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        Link *link = it.value();
        if (announceOffline)
            link->publish({AvailabilityTopic(m_settings.prefix, it.key()), QByteArray(Offline), true});
        delete link;
    }
    m_links.clear();
    m_announced.clear();
    qDeleteAll(m_removals);
    m_removals.clear();
    m_active = false;
}

void Publisher::setStatus(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void Publisher::linkConnected()
{
    setStatus(QStringLiteral("MQTT: ") + OutcomeText(Outcome::Ok, m_settings.host, m_settings.port));
}

void Publisher::linkProblem(Outcome outcome, int retryMs)
{
    QString text = QStringLiteral("MQTT: ") + OutcomeText(outcome, m_settings.host, m_settings.port);
    if (retryMs > 0)
        text += QStringLiteral(" Nieuwe poging over ") + QString::number((retryMs + 999) / 1000)
                + QStringLiteral(" s.");
    setStatus(text);
}

} // namespace Mqtt
