#include "headless/service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "display/layoutrules.h"
#include "engine/requests.h"
#include "history/database.h"
#include "history/recorder.h"
#include "history/replysample.h"
#include "household/historyfigures.h"
#include "household/publisher.h"
#include "live/devicesessions.h"
#include "metrics/endpoint.h"
#include "mqtt/messages.h"
#include "secrets/secretsource.h"

namespace Headless {

Service::Service(Config config, LogFunction log, Secrets::SecretSource *secrets, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log))
    , m_sessions(std::make_unique<Live::DeviceSessions>(m_feed, m_log, secrets))
    , m_household(m_config.household)
    , m_householdPublisher(std::make_unique<Household::Publisher>(m_household))
{
    // The history first, then the endpoint, the household, then whoever was added.
    m_feed.AddReceiver([this](const Live::Reading &reading, int) {
        if (m_recorder)
            m_recorder->Record(reading.sample);
    });
    m_feed.AddReceiver([this](const Live::Reading &reading, int intervalMs) {
        if (m_endpoint)
            m_endpoint->Put(reading, intervalMs);
    });
    m_feed.AddReceiver([this](const Live::Reading &reading, int) {
        if (!m_householdKeys.contains(Household::SerialKey(reading.sample.device)))
            SyncHouseholdDevices(); // a serial learned since the start
        m_household.Put(reading, QDateTime::currentMSecsSinceEpoch());
    });
    m_householdHistory.setInterval(Household::HistoryRefreshMs);
    connect(&m_householdHistory, &QTimer::timeout, this, [this] { ReadHouseholdHistory(false); });
}

Service::~Service()
{
    Stop();
}

void Service::AddReceiver(Live::ReadingReceiver receiver)
{
    m_feed.AddReceiver(std::move(receiver));
}

void Service::ConfigureHouseholdBroker(const Mqtt::Settings &settings, const QString &password)
{
    if (m_running)
        m_householdPublisher->ConfigureBroker(settings, password);
}

void Service::SyncHouseholdDevices()
{
    std::vector<std::pair<QString, QString>> serials;
    std::vector<Mqtt::DeviceInfo> devices;
    m_householdKeys.clear();
    for (const TAdevice &d : m_sessions->IsRunning() ? m_sessions->Devices() : m_config.devices) {
        // Keyed as the readings are (History::DeviceKey): the serial, else the address.
        const QString key = History::DeviceKey(d.MAC, d.IP);
        serials.emplace_back(key, d.PType);
        m_householdKeys.insert(Household::SerialKey(key));
        devices.push_back(Mqtt::DeviceInfoOf(key, d.PType, d.PName));
    }
    m_household.SetDevices(serials, QDateTime::currentMSecsSinceEpoch());
    m_householdPublisher->SetDevices(devices);
}

void Service::ReadHouseholdHistory(bool atStart)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Nobody here tells the household's events (the window's notices do):
    // they are let go rather than kept for ever.
    m_household.TakeEvents(now);
    if (m_config.historyPath.isEmpty())
        return;
    History::Connection connection(QStringLiteral("wattwacht-household-%1").arg(quintptr(this)));
    if (!History::OpenForReading(connection, m_config.historyPath))
        return; // no history yet, or one the recorder reports itself
    if (atStart)
        Household::SeedQuarterFromHistory(m_household, connection.Db(), now);
    Household::ReadHistoryFigures(m_household, connection.Db(), now);
}

qint64 Service::ReadingCount() const
{
    return m_sessions->ReadingCount();
}

void Service::Start()
{
    if (m_running)
        return;
    m_running = true;
    if (!m_config.historyPath.isEmpty()) {
        History::Recorder::Options options;
        options.path = m_config.historyPath;
        m_recorder = std::make_unique<History::Recorder>(options);
        connect(m_recorder.get(), &History::Recorder::Problem, this,
                [this](const QString &text) { m_log(QStringLiteral("geschiedenis: ") + text); },
                Qt::QueuedConnection);
    }
    m_endpoint = std::make_unique<Metrics::Endpoint>();
    QString where = QStringLiteral("uit");
    if (m_config.metrics.enabled) {
        QString error;
        if (m_endpoint->Apply(m_config.metrics, &error)) {
            where = Metrics::EndpointUrl(m_config.metrics.address, m_endpoint->Port());
            if (const QString warning = Metrics::ExposureWarning(m_config.metrics.address);
                !warning.isEmpty())
                m_log(QStringLiteral("Prometheus: ") + warning);
        } else
            m_log(QStringLiteral("Prometheus-eindpunt niet beschikbaar: ") + error);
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
    m_sessions->Start(sessions);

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
    m_householdPublisher->SetInterval(m_config.intervalMs);
    SyncHouseholdDevices();
    ReadHouseholdHistory(true);
    m_householdHistory.start();
    m_householdPublisher->SetEndpoint(m_endpoint.get());
}

bool Service::Stop()
{
    if (!m_running)
        return true;
    m_running = false;
    m_sessions->Stop();
    m_householdHistory.stop();
    m_householdPublisher->SetEndpoint(nullptr);
    m_householdPublisher->ConfigureBroker({}, {}); // off: the connection ends
    bool flushed = true;
    if (m_recorder) {
        flushed = m_recorder->Flush();
        m_recorder.reset();
    }
    m_endpoint.reset();
    return flushed;
}

bool LoadConfig(const QString &deviceFile, const QString &integrationsFile,
                const QString &historyPath, Config *config, QString *error)
{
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
    const QDir folder = QFileInfo(deviceFile).absoluteDir();
    config->secondApi = SecondApi::ReadDeviceList(folder.filePath(SecondApi::DeviceListBaseName()));
    const Household::ReadResult household
        = Household::ReadHouseholdFile(folder.filePath(QLatin1String(Household::HouseholdFileName)));
    config->household = household.settings;
    config->householdFile = household.status;
    return true;
}

} // namespace Headless
