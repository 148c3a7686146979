/*
 * Reads the recorder's settings from the data folder and runs the outlets with them. LoadConfig()
 * fills a Config, the constructor hands its history path and household settings to the outlets,
 * and Start() opens the history and the endpoint ahead of the sessions. Stop() ends the sessions
 * before it closes the history. In between, a timer rereads the household's figures from the
 * history.
 */
#include "headless/service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "display/layoutrules.h"
#include "engine/requests.h"
#include "history/database.h"
#include "household/historyfigures.h"
#include "household/monitor.h"

namespace Headless {

Service::Service(Config config, LogFunction log, Secrets::SecretSource *secrets, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log))
{
    // log and config have been moved from by now, so the body uses the members.
    m_outlets.MakeSessions(m_log, secrets);
    m_outlets.SetHistoryPath(m_config.historyPath);
    m_outlets.HouseholdMonitor().SetSettings(m_config.household);
    m_outlets.FollowLearnedSerials(true);
    connect(&m_outlets, &Live::Outlets::HistoryProblem, this,
            [this](const QString &text) { m_log(QStringLiteral("geschiedenis: ") + text); });
    // Only set up here: Start() starts the timer and Stop() ends it, so no history is read before
    // the sessions exist.
    m_householdHistory.setInterval(Household::HistoryRefreshMs);
    connect(&m_householdHistory, &QTimer::timeout, this, [this] { ReadHouseholdHistory(false); });
}

Service::~Service()
{
    // For a service destroyed while it runs; after an explicit Stop() this does nothing.
    Stop();
}

void Service::ReadHouseholdHistory(bool atStart)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Household::Monitor &household = m_outlets.HouseholdMonitor();
    // Nobody here tells the household's events (the window's notices do):
    // they are let go rather than kept for ever.
    household.TakeEvents(now);
    if (m_config.historyPath.isEmpty())
        return;
    // The object's address makes the name differ between services in one process. The connection
    // is local, so it is gone again after each reading.
    History::Connection connection(QStringLiteral("wattwacht-household-%1").arg(quintptr(this)));
    if (!History::OpenForReading(connection, m_config.historyPath))
        return; // no history yet, or one the recorder reports itself
    if (atStart)
        Household::SeedQuarterFromHistory(household, connection.Db(), now);
    Household::ReadHistoryFigures(household, connection.Db(), now);
}

qint64 Service::ReadingCount() const
{
    return m_outlets.Sessions()->ReadingCount();
}

void Service::Start()
{
    if (m_running)
        return;
    m_running = true;
    // Opened before StartSessions(), so that the first readings find the history open.
    m_outlets.OpenHistory();
    // Stays "uit" both when the endpoint is off and when it cannot listen; in the second case the
    // reason has its own log line before the start line.
    QString where = QStringLiteral("uit");
    if (m_config.metrics.enabled) {
        const Live::EndpointState endpoint = m_outlets.ApplyEndpoint(m_config.metrics);
        switch (endpoint.kind) {
        case Live::EndpointState::Kind::Listening:
            where = endpoint.url;
            if (!endpoint.warning.isEmpty())
                m_log(QStringLiteral("Prometheus: ") + endpoint.warning);
            break;
        case Live::EndpointState::Kind::CannotListen:
            m_log(QStringLiteral("Prometheus-eindpunt niet beschikbaar: ") + endpoint.error);
            break;
        case Live::EndpointState::Kind::Off:
            break;
        }
    }
    m_log(QStringLiteral("gestart: %1 apparaten, elke %2 ms; geschiedenis: %3; Prometheus: %4")
              .arg(m_config.devices.size())
              .arg(m_config.intervalMs)
              .arg(m_config.historyPath.isEmpty() ? QStringLiteral("uit") : m_config.historyPath,
                   where));
    Live::SessionsConfig sessions;
    sessions.devices = m_config.devices;
    sessions.secondApi = m_config.secondApi;
    sessions.intervalMs = m_config.intervalMs;
    sessions.deviceFile = m_config.deviceFile;
    m_outlets.StartSessions(sessions);

    // Only a file that is there but gave no settings is logged. A missing one is passed over, as a
    // household file is optional.
    switch (m_config.householdFile) {
    case Household::FileStatus::Damaged:
    case Household::FileStatus::Unreadable:
        m_log(QStringLiteral("huishouden: %1 kon niet worden gelezen; de apparaten hebben geen rol")
                  .arg(QLatin1String(Household::HouseholdFileName)));
        break;
    case Household::FileStatus::Read:
    case Household::FileStatus::Missing:
        break;
    }
    m_outlets.SetInterval(m_config.intervalMs);
    // The sessions' list: they learn the serials the file lacks.
    const Live::DeviceSessions &running = *m_outlets.Sessions();
    // Without running sessions the list from the device file is used.
    m_outlets.SyncHouseholdDevices(running.IsRunning() ? running.Devices() : m_config.devices,
                                   QDateTime::currentMSecsSinceEpoch());
    // Fills the figures right away, since the timer first fires after a whole HistoryRefreshMs.
    ReadHouseholdHistory(true);
    m_householdHistory.start();
}

bool Service::Stop()
{
    // A second call returns true whatever the first one gave. A caller that needs the outcome has
    // to keep the first result, as Run() does by combining both.
    if (!m_running)
        return true;
    m_running = false;
    m_outlets.StopSessions();
    m_householdHistory.stop();
    m_outlets.StopBroker(); // every device "offline", the connections end
    // Comes after StopSessions(), so that the last readings are in before the history closes. The
    // result is kept while the endpoint is still turned off.
    const bool flushed = m_outlets.CloseHistory();
    m_outlets.ApplyEndpoint({}); // off
    return flushed;
}

bool LoadConfig(const QString &deviceFile, const QString &integrationsFile,
                const QString &historyPath, Config *config, QString *error)
{
    // Checked apart from reading, so that a missing file and one without devices each get their
    // own message. On both failures *config is left as it was.
    if (!QFileInfo::exists(deviceFile)) {
        *error = QStringLiteral("geen apparatenbestand: %1 bestaat niet; voeg eerst apparaten toe "
                                "in het venster van Wattwacht")
                     .arg(deviceFile);
        return false;
    }
    const DeviceFileData data = ReadDeviceFile(deviceFile);
    if (data.devices.empty()) {
        *error = QStringLiteral("het apparatenbestand %1 noemt geen apparaten; voeg eerst "
                                "apparaten toe in het venster van Wattwacht")
                     .arg(deviceFile);
        return false;
    }
    config->devices = data.devices;
    config->deviceFile = deviceFile;
    config->intervalMs = CheckedPollInterval(data.interval);
    config->historyPath = historyPath;
    config->metrics = Metrics::LoadSettings(integrationsFile);
    // The second-API list and the household file are looked for beside the device file, so another
    // deviceFile path moves all three together.
    const QDir folder = QFileInfo(deviceFile).absoluteDir();
    config->secondApi = SecondApi::ReadDeviceList(folder.filePath(SecondApi::DeviceListBaseName()));
    const Household::ReadResult household
        = Household::ReadHouseholdFile(folder.filePath(QLatin1String(Household::HouseholdFileName)));
    config->household = household.settings;
    // Kept for Start(), which logs the trouble; an unusable household file does not make loading
    // fail.
    config->householdFile = household.status;
    return true;
}

} // namespace Headless
