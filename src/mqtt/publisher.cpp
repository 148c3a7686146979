/*
 * Keeps one Link per device and turns each reading into availability, discovery and state messages
 * on it. configure() decides whether publishing is active and under which settings; the links
 * themselves are made by the first reading of each device. Links, announcements, silence timers
 * and offline marks are all keyed by the serial's topic level, so these tables must be cleaned up
 * together. A removed device's link moves from m_links to m_removals until its last messages are
 * out. All links report to the one status line, so it shows what the latest of them said.
 */
#include "mqtt/publisher.h"

#include "mqtt/link.h"

#include <algorithm>
#include <limits>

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

// Settings are cleaned before they are compared, so a host with stray spaces or a prefix with
// extra slashes does not count as a change. Equal settings and password leave running connections
// alone.
void Publisher::configure(const Settings &settings, const QString &password)
{
    Settings clean = settings;
    clean.host = clean.host.trimmed();
    clean.prefix = CleanPrefix(clean.prefix);
    clean.discoveryPrefix = CleanPrefix(clean.discoveryPrefix,
                                        QString::fromLatin1(DefaultDiscoveryPrefix));
    // A password that is only in the integrations file is not used; rather
    // than connecting without one, the user is told.
    const bool passwordOnlyInFile = clean.passwordInFile && !clean.user.trimmed().isEmpty()
                                    && password.isEmpty();
    const bool usable = clean.enabled && SettingsProblem(clean).isEmpty() && !passwordOnlyInFile;
    if (m_active && usable && clean == m_settings && password == m_password)
        return;
    // Must come before m_settings is replaced: the "offline" messages need the prefix under which
    // the devices were announced.
    stopAll(true);
    m_settings = clean;
    m_password = password;
    m_active = usable;
    if (!m_active) {
        // A problem in the settings themselves is told before the one about the password. When
        // publishing is switched off, neither is shown.
        QString why = SettingsProblem(clean);
        if (why.isEmpty() && passwordOnlyInFile)
            why = PasswordInFileText();
        setStatus(clean.enabled ? QStringLiteral("MQTT: ") + why : QStringLiteral("MQTT: uit"));
        return;
    }
    // No link exists yet at this point; the first publish() of a device makes one.
    setStatus(QStringLiteral("MQTT: verbinden met ") + Where(m_settings) + QStringLiteral(" …"));
}

// Queues, in this order, "online" if the device had fallen silent, the discovery configs if they
// changed, and then the state. Inactive publishing or a blank serial leaves everything untouched.
void Publisher::publish(const DeviceInfo &device, const History::Sample &sample, int intervalMs,
                        double stateOfChargePct)
{
    if (!m_active || device.serial.trimmed().isEmpty())
        return;
    const QString key = TopicLevel(device.serial);
    Link *link = linkFor(device.serial, true);
    // remove() is true only if the device was marked offline, so "online" is not repeated with
    // every reading. A new link has already queued its own in linkFor.
    if (m_offline.remove(key))
        link->publish({AvailabilityTopic(m_settings.prefix, device.serial), QByteArray(Online), true});
    watchSilence(device.serial, intervalMs);
    Announced carried{device, {}, intervalMs};
    const std::vector<Sensor> &sensors = Sensors();
    for (int i = 0; i < int(sensors.size()); ++i)
        if (Carries(sensors[i], sample, stateOfChargePct))
            carried.sensors << i;
    // For a new device this inserts an empty entry. Its blank serial differs from the one just
    // checked, so the configs go out with the first reading.
    Announced &announced = m_announced[key];
    if (announced.device != carried.device || announced.sensors != carried.sensors
        || announced.intervalMs != carried.intervalMs) {
        for (int i : std::as_const(carried.sensors))
            link->publish({ConfigTopic(m_settings.discoveryPrefix, device.serial, sensors[i]),
                           ConfigPayload(m_settings, device, sensors[i], intervalMs), true},
                          false);
        announced = carried;
    }
    link->publish({StateTopic(m_settings.prefix, device.serial),
                   StatePayload(sample, stateOfChargePct), true});
}

// Each reading restarts the device's single-shot timer, so it fires only after a full stretch
// without readings.
void Publisher::watchSilence(const QString &serial, int intervalMs)
{
    const QString key = TopicLevel(serial);
    // A reference into the hash, so that the new timer is stored in place; insert nothing into
    // m_silence while it is in use.
    QTimer *&timer = m_silence[key];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, key, serial] {
            // Looked up when the timer fires rather than captured, because the link may have been
            // replaced or deleted by then.
            Link *link = m_links.value(key);
            if (!link || m_offline.contains(key))
                return;
            m_offline.insert(key);
            link->publish({AvailabilityTopic(m_settings.prefix, serial), QByteArray(Offline), true});
        });
    }
    // Polled every 10000 ms, a device is offline after 30000 ms of silence. The product is taken
    // in 64 bits and capped: 1000000000 ms times 3 would not fit an int. Intervals below 1 count
    // as 1.
    timer->start(int(std::min<qint64>(qint64(StaleIntervals) * std::max(intervalMs, 1),
                                       std::numeric_limits<int>::max())));
}

void Publisher::homeAssistantSaid(Link *link, const QString &topic, const QByteArray &payload)
{
    if (topic == HomeAssistantStatusTopic(m_settings.discoveryPrefix)
        && payload.trimmed() == HomeAssistantOnline)
        link->sendAgain();
}

void Publisher::removeDevice(const QString &serial)
{
    if (!m_active || serial.trimmed().isEmpty())
        return;
    // The timer goes before the topics are cleared; otherwise it could later publish a retained
    // "offline" for a device that is gone.
    m_announced.remove(TopicLevel(serial));
    delete m_silence.take(TopicLevel(serial));
    m_offline.remove(TopicLevel(serial));
    // Taken out of m_links, so a reading that still comes for this serial gets a fresh link and
    // stopAll does not delete this one twice.
    Link *link = m_links.take(TopicLevel(serial));
    if (!link)
        link = new Link(m_settings, m_password, std::nullopt, QString(), this);
    // No "online" again after a reconnect: the availability is among the
    // cleared topics.
    for (const Message &m : RemovalMessages(m_settings, serial))
        link->publish(m);
    m_removals.insert(link);
    // Connected before closeWhenDrained, so the signal is not missed even if it comes at once.
    // deleteLater is needed because the link is itself the sender.
    connect(link, &Link::drained, this, [this, link] {
        m_removals.remove(link);
        link->deleteLater();
    });
    link->closeWhenDrained();
}

// Returns the device's link or makes it, with its will and its handlers. withWill counts only when
// the link is made; an existing link is returned as it is.
Link *Publisher::linkFor(const QString &serial, bool withWill)
{
    const QString key = TopicLevel(serial);
    if (Link *link = m_links.value(key))
        return link;
    const QString availability = AvailabilityTopic(m_settings.prefix, serial);
    std::optional<Message> will;
    if (withWill)
        will = Message{availability, QByteArray(Offline), true};
    auto *link = new Link(m_settings, m_password, will,
                          HomeAssistantStatusTopic(m_settings.discoveryPrefix), this);
    // First of its topics, so it is sent first after every connect.
    link->publish({availability, QByteArray(Online), true});
    connect(link, &Link::connected, this, &Publisher::linkConnected);
    connect(link, &Link::received, this,
            [this, link](const QString &topic, const QByteArray &payload) {
                homeAssistantSaid(link, topic, payload);
            });
    connect(link, &Link::problem, this, &Publisher::linkProblem);
    m_links.insert(key, link);
    return link;
}

// The hash holds topic levels rather than serials, hence AvailabilityTopicOfLevel. Links in
// m_removals get no "offline", as that would put back a topic they are clearing. Settings,
// password and status text stay as they were.
void Publisher::stopAll(bool announceOffline)
{
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        Link *link = it.value();
        if (announceOffline)
            link->publish({AvailabilityTopicOfLevel(m_settings.prefix, it.key()), QByteArray(Offline),
                           true});
        delete link;
    }
    m_links.clear();
    m_announced.clear();
    qDeleteAll(m_silence);
    m_silence.clear();
    m_offline.clear();
    qDeleteAll(m_removals);
    m_removals.clear();
    m_active = false;
}

void Publisher::setStatus(const QString &text)
{
    if (text == m_status)
        return;
    // Stored before the signal, so that a slot calling status() gets the new text.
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
    // Rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2. Without a wait to
    // report, the sentence is left out.
    if (retryMs > 0)
        text += QStringLiteral(" Nieuwe poging over ") + QString::number((retryMs + 999) / 1000)
                + QStringLiteral(" s.");
    setStatus(text);
}

} // namespace Mqtt
