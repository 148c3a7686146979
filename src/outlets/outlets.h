// Where every reading goes, for the window and the recorder without a
// window alike: the one feed, the sessions that keep every device read, and
// the feed's receivers (the history's recorder, the Prometheus endpoint,
// the MQTT publisher, the household's monitor with its publisher). Its
// owner decides when each starts and stops and says where its problems go;
// the readings themselves never pass through the owner.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "household/monitor.h"
#include "live/devicesessions.h"
#include "live/feed.h"

class TAdevice;
namespace History {
class Recorder;
}
namespace Household {
class Publisher;
}
namespace Metrics {
class Endpoint;
struct Settings;
} // namespace Metrics
namespace Mqtt {
class Publisher;
struct Settings;
} // namespace Mqtt
namespace Secrets {
class SecretSource;
}

namespace Live {

// What became of the endpoint's settings.
struct EndpointState
{
    enum class Kind { Off, Listening, CannotListen };
    Kind kind = Kind::Off;
    QString url;     // where it listens (Listening)
    QString warning; // an address open beyond this machine; empty when not
    QString error;   // why it cannot listen, in Dutch (CannotListen)
};

class Outlets : public QObject
{
    Q_OBJECT
public:
    explicit Outlets(QObject *parent = nullptr);
    ~Outlets() override;

    // A reading from outside the sessions (the window's engine): to every
    // receiver, unless a recorder elsewhere takes them all.
    void Put(const Reading &reading, int intervalMs);

    // ---- the sessions -------------------------------------------------------
    // Made once, with the secrets their devices' tokens come from; until then
    // only readings put in from outside go on.
    void MakeSessions(LogFunction log, Secrets::SecretSource *secrets);
    DeviceSessions *Sessions() const { return m_sessions.get(); }
    // Starts (or follows a changed list) or, while a recorder elsewhere
    // reads every device or the list is empty, stops the sessions.
    void StartSessions(const SessionsConfig &config);
    void StopSessions();

    // ---- the history --------------------------------------------------------
    // Where readings are recorded (empty: nowhere); the recorder is opened
    // with the first reading, or at once with OpenHistory.
    void SetHistoryPath(const QString &path)
    {
        m_historyPath = [path] { return path; };
    }
    // The same, asked when the recorder is to be opened.
    void SetHistoryPath(std::function<QString()> path) { m_historyPath = std::move(path); }
    void OpenHistory();
    History::Recorder *Recorder() const { return m_recorder.get(); }
    // Writes out everything recorded and closes the recorder (opened again
    // by the next reading); true when the history is complete on disk.
    bool CloseHistory();
    // A recorder without a window records this data folder: nothing is
    // recorded or handed on here, and the sessions rest.
    void LeaveRecordingTo(bool recorderRuns);
    bool RecorderRuns() const { return m_recorderRuns; }

    // ---- the Prometheus endpoint --------------------------------------------
    // Starts, moves or stops it.
    EndpointState ApplyEndpoint(const Metrics::Settings &settings);
    Metrics::Endpoint *Endpoint() const { return m_endpoint; }

    // ---- MQTT ---------------------------------------------------------------
    // The devices' publisher, made at need (its status from then on).
    Mqtt::Publisher *PrepareBroker();
    Mqtt::Publisher *BrokerPublisher() const { return m_publisher; }
    // The devices' and the household's figures to this broker (settings
    // that are off stop them).
    void ConfigureBroker(const Mqtt::Settings &settings, const QString &password);
    // Every device goes "offline"; the connections end.
    void StopBroker();
    // A device taken off the list (by its key, History::DeviceKey): its
    // entries leave the broker and the endpoint, and a reading its session
    // still brings goes nowhere until the sessions take the new list.
    void ForgetDevice(const QString &deviceKey);

    // ---- the household ------------------------------------------------------
    Household::Monitor &HouseholdMonitor() { return m_household; }
    const Household::Monitor &HouseholdMonitor() const { return m_household; }
    // The moment a reading reaches the monitor (the wall clock unless given).
    void SetHouseholdClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // The devices the household and its publisher know; false when the
    // list is the one they have already.
    bool SyncHouseholdDevices(const std::vector<TAdevice> &devices, qint64 nowMs);
    // A reading of a device the household does not know yet (a serial the
    // sessions learned) makes it take the sessions' list again.
    void FollowLearnedSerials(bool follow) { m_followLearned = follow; }
    // How often the devices are read, for the household's publisher.
    void SetInterval(int intervalMs);

signals:
    // The recorder's trouble, in Dutch.
    void HistoryProblem(const QString &text);
    // The devices' publisher's status line.
    void BrokerStatusChanged(const QString &text);

private:
    void Record(const Reading &reading);
    void Publish(const Reading &reading, int intervalMs);
    void PutInHousehold(const Reading &reading);

    Feed m_feed;        // to the receivers
    Feed m_sessionFeed; // the sessions' readings, on to Put
    std::unique_ptr<DeviceSessions> m_sessions;
    QSet<QString> m_forgotten; // devices taken off the list since the sessions last took it
    std::function<QString()> m_historyPath;
    std::unique_ptr<History::Recorder> m_recorder;
    bool m_recorderRuns = false;
    Metrics::Endpoint *m_endpoint = nullptr;  // a child
    Mqtt::Publisher *m_publisher = nullptr;   // a child, made at need
    Household::Monitor m_household;
    std::unique_ptr<Household::Publisher> m_householdPublisher; // reads m_household
    std::function<qint64()> m_clock;
    QStringList m_householdDevices;  // serial and type, as the household last took them
    QSet<QString> m_householdKeys;   // the devices the monitor knows, as readings key them
    bool m_followLearned = false;
};

} // namespace Live
