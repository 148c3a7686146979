#include "headless/service.h"

#include <QDir>
#include <QFileInfo>

#include "display/layoutrules.h"
#include "engine/requests.h"
#include "history/recorder.h"
#include "live/devicesessions.h"
#include "metrics/endpoint.h"
#include "secrets/secretsource.h"

namespace Headless {

Service::Service(Config config, LogFunction log, Secrets::SecretSource *secrets, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log))
    , m_sessions(std::make_unique<Live::DeviceSessions>(m_feed, m_log, secrets))
{
    // The history first, then the endpoint, then whoever was added.
    m_feed.AddReceiver([this](const Live::Reading &reading, int) {
        if (m_recorder)
            m_recorder->Record(reading.sample);
    });
    m_feed.AddReceiver([this](const Live::Reading &reading, int intervalMs) {
        if (m_endpoint)
            m_endpoint->Put(reading, intervalMs);
    });
}

Service::~Service()
{
    Stop();
}

void Service::AddReceiver(Live::ReadingReceiver receiver)
{
    m_feed.AddReceiver(std::move(receiver));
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
}

bool Service::Stop()
{
    if (!m_running)
        return true;
    m_running = false;
    m_sessions->Stop();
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
    config->secondApi = SecondApi::ReadDeviceList(
        QFileInfo(deviceFile).absoluteDir().filePath(SecondApi::DeviceListBaseName()));
    return true;
}

} // namespace Headless
