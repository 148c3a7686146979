/*
 * Passes each reading on to the history, the metrics endpoint, the MQTT broker and the household
 * figures. Readings of the program's own sessions enter through m_sessionFeed, which drops
 * forgotten devices, and then join the others in Put. Put lets nothing through while a separate
 * recorder runs, so that one flag silences all outlets at once. The history file and the broker's
 * publisher are made only when first needed. The household has its own publisher, which shares the
 * endpoint and the broker settings.
 */
#include "outlets/outlets.h"

#include <QDateTime>

#include "history/recorder.h"
#include "history/replysample.h"
#include "household/householdfile.h"
#include "household/publisher.h"
#include "metrics/endpoint.h"
#include "metrics/settings.h"
#include "mqtt/messages.h"
#include "mqtt/publisher.h"
#include "mqtt/settings.h"
#include "store/device.h"

namespace Live {

Outlets::Outlets(QObject *parent)
    : QObject(parent)
    , m_endpoint(new Metrics::Endpoint(this))
    , m_householdPublisher(std::make_unique<Household::Publisher>(m_household))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_householdPublisher->SetEndpoint(m_endpoint);
    // The history first, then the endpoint, MQTT and the household.
    m_feed.AddReceiver([this](const Reading &reading, int) { Record(reading); });
    m_feed.AddReceiver([this](const Reading &reading, int intervalMs) {
        if (m_endpoint->IsListening())
            m_endpoint->Put(reading, intervalMs);
    });
    m_feed.AddReceiver(
        [this](const Reading &reading, int intervalMs) { Publish(reading, intervalMs); });
    m_feed.AddReceiver([this](const Reading &reading, int) { PutInHousehold(reading); });
    // The check for forgotten devices sits here only; a reading handed straight to Put is not
    // tested against the list.
    m_sessionFeed.AddReceiver([this](const Reading &reading, int intervalMs) {
        if (!m_forgotten.contains(reading.sample.device))
            Put(reading, intervalMs);
    });
}

// The order matters: StopBroker still uses the household publisher, so that one is reset after it.
// The endpoint is a child object and outlives both.
Outlets::~Outlets()
{
    m_sessions.reset(); // no reading comes after this
    StopBroker();       // every device "offline" before the end
    m_householdPublisher.reset(); // leaves the endpoint before it goes
}

void Outlets::Put(const Reading &reading, int intervalMs)
{
    if (!m_recorderRuns)
        m_feed.Put(reading, intervalMs);
}

// Only the first call has effect; later ones leave the existing sessions with their first log and
// secrets.
void Outlets::MakeSessions(LogFunction log, Secrets::SecretSource *secrets)
{
    if (!m_sessions)
        m_sessions = std::make_unique<DeviceSessions>(m_sessionFeed, std::move(log), secrets);
}

void Outlets::StartSessions(const SessionsConfig &config)
{
    if (!m_sessions)
        return;
    // Cleared even when no session starts below, so a device that is put back on the list is heard
    // again.
    m_forgotten.clear(); // the sessions of devices off the list end here
    if (m_recorderRuns || config.devices.empty()) {
        m_sessions->Stop();
        return;
    }
    m_sessions->Start(config);
}

void Outlets::StopSessions()
{
    if (m_sessions)
        m_sessions->Stop();
}

// Does nothing if the history is open or no path function is set. With an empty path it gives up
// for now, and the next reading tries again.
void Outlets::OpenHistory()
{
    if (m_recorder || !m_historyPath)
        return;
    History::Recorder::Options options;
    options.path = m_historyPath();
    if (options.path.isEmpty())
        return;
    m_recorder = std::make_unique<History::Recorder>(options);
    // Queued, so that a listener which closes the history in response does not delete the recorder
    // in the middle of its own signal.
    connect(m_recorder.get(), &History::Recorder::Problem, this, &Outlets::HistoryProblem,
            Qt::QueuedConnection);
}

// Opens the history on demand, so a reading after CloseHistory opens it again. Without a history
// the reading is skipped here but still reaches the other outlets.
void Outlets::Record(const Reading &reading)
{
    OpenHistory();
    if (m_recorder)
        m_recorder->Record(reading.sample);
}

// True also when nothing was open. The flush result must be taken before the reset; the recorder
// is let go even if flushing failed.
bool Outlets::CloseHistory()
{
    if (!m_recorder)
        return true;
    const bool flushed = m_recorder->Flush();
    m_recorder.reset();
    return flushed;
}

// Passing false only lets readings through again; the sessions stay stopped until StartSessions is
// called.
void Outlets::LeaveRecordingTo(bool recorderRuns)
{
    m_recorderRuns = recorderRuns;
    if (recorderRuns)
        StopSessions();
}

// Three results: a failed Apply gives CannotListen with its error, an endpoint that is off gives
// the default state, and a listening one gives its url and warning.
EndpointState Outlets::ApplyEndpoint(const Metrics::Settings &settings)
{
    EndpointState state;
    QString error;
    if (!m_endpoint->Apply(settings, &error)) {
        state.kind = EndpointState::Kind::CannotListen;
        state.error = error;
        return state;
    }
    if (!settings.enabled || !m_endpoint->IsListening())
        return state;
    state.kind = EndpointState::Kind::Listening;
    // The port comes from the endpoint itself, not from the settings.
    state.url = Metrics::EndpointUrl(settings.address, m_endpoint->Port());
    state.warning = Metrics::ExposureWarning(settings.address);
    return state;
}

// Makes the publisher once and connects its status before anyone configures it, so the first
// status change is passed on as well.
Mqtt::Publisher *Outlets::PrepareBroker()
{
    if (!m_publisher) {
        m_publisher = new Mqtt::Publisher(this);
        connect(m_publisher, &Mqtt::Publisher::statusChanged, this, &Outlets::BrokerStatusChanged);
    }
    return m_publisher;
}

void Outlets::ConfigureBroker(const Mqtt::Settings &settings, const QString &password)
{
    PrepareBroker()->configure(settings, password);
    // The household's figures go to the same broker, on a connection of their own.
    m_householdPublisher->ConfigureBroker(settings, password);
}

void Outlets::StopBroker()
{
    delete m_publisher; // every device goes "offline"
    // Publish and ForgetDevice test this pointer, so it must not be left dangling. The next
    // ConfigureBroker makes a new publisher.
    m_publisher = nullptr;
    // Default settings have enabled set to false, which is how the household's publisher is told
    // to stop.
    m_householdPublisher->ConfigureBroker({}, {});
}

void Outlets::ForgetDevice(const QString &deviceKey)
{
    if (deviceKey.isEmpty())
        return;
    // Noted before the removals: a late reading from a session still running would otherwise
    // announce the device to the broker again.
    m_forgotten.insert(deviceKey);
    if (m_publisher)
        m_publisher->removeDevice(deviceKey);
    // Else it would stay on the page for ever, as a device that is down.
    m_endpoint->Remove(deviceKey);
}

void Outlets::Publish(const Reading &reading, int intervalMs)
{
    if (!m_publisher || !m_publisher->isActive())
        return;
    m_publisher->publish(Mqtt::DeviceInfoOf(reading), reading.sample, intervalMs,
                         reading.stateOfChargePct);
}

// Returns true when the list differs from the one last handed on. The comparison is on serial key
// and type in list order, so the same devices in another order count as a change. An empty list at
// the start is no change.
bool Outlets::SyncHouseholdDevices(const std::vector<TAdevice> &devices, qint64 nowMs)
{
    std::vector<std::pair<QString, QString>> serials;
    std::vector<Mqtt::DeviceInfo> published;
    QStringList known;
    QSet<QString> keys;
    for (const TAdevice &d : devices) {
        // Keyed as the readings are (History::DeviceKey): the serial, else the address.
        const QString key = History::DeviceKey(d.MAC, d.IP);
        serials.emplace_back(Household::SerialKey(key), d.PType);
        known.append(serials.back().first + u' ' + d.PType);
        keys.insert(serials.back().first);
        published.push_back(Mqtt::DeviceInfoOf(key, d.PType, d.PName));
    }
    if (known == m_householdDevices)
        return false;
    m_householdDevices = known;
    m_householdKeys = keys;
    m_household.SetDevices(serials, nowMs);
    m_householdPublisher->SetDevices(published);
    return true;
}

// The device list is brought up to date before the reading goes in, so the household knows a newly
// learned serial when its figures arrive. Both steps share one moment.
void Outlets::PutInHousehold(const Reading &reading)
{
    const qint64 now = m_clock();
    // A serial that stays unknown comes here with every reading, but SyncHouseholdDevices then
    // finds an equal list and changes nothing.
    if (m_followLearned && m_sessions && m_sessions->IsRunning()
        && !m_householdKeys.contains(Household::SerialKey(reading.sample.device)))
        SyncHouseholdDevices(m_sessions->Devices(), now); // a serial learned since the start
    m_household.Put(reading, now);
}

void Outlets::SetInterval(int intervalMs)
{
    m_householdPublisher->SetInterval(intervalMs);
}

} // namespace Live
