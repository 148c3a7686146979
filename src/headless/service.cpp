#include "headless/service.h"

#include <QFileInfo>

#include "display/layoutrules.h"
#include "engine/requests.h"
#include "headless/devicepoller.h"
#include "history/recorder.h"
#include "metrics/endpoint.h"
#include "replies/flatten.h"

namespace Headless {

struct Service::Device
{
    TAdevice device;
    std::unique_ptr<DevicePoller> poller;
    Availability availability;
};

Service::Service(Config config, LogFunction log, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log))
{
}

Service::~Service()
{
    Stop();
}

void Service::AddReceiver(ReadingReceiver receiver)
{
    m_receivers.append(std::move(receiver));
}

QString Service::Label(const Device &d) const
{
    const QString name = d.device.PName.trimmed().isEmpty() ? d.device.PType : d.device.PName;
    return QStringLiteral("%1 (%2, %3)").arg(name, d.device.MAC, d.device.IP);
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
        if (m_endpoint->Apply(m_config.metrics, &error))
            where = Metrics::EndpointUrl(m_config.metrics.address, m_endpoint->Port());
        else
            m_log(QStringLiteral("Prometheus-eindpunt niet beschikbaar: ") + error);
    }
    for (const TAdevice &device : m_config.devices) {
        auto d = std::make_unique<Device>();
        d->device = device;
        d->poller = std::make_unique<DevicePoller>(MakeSource(device), m_config.intervalMs);
        Device *raw = d.get();
        connect(d->poller.get(), &DevicePoller::Answered, this,
                [this, raw](const QByteArray &body, qint64 utcMs) { OnAnswer(*raw, body, utcMs); },
                Qt::QueuedConnection);
        connect(d->poller.get(), &DevicePoller::Failed, this,
                [this, raw](const QString &error, qint64) { OnFailure(*raw, error); },
                Qt::QueuedConnection);
        m_devices.push_back(std::move(d));
    }
    m_log(QStringLiteral("gestart: %1 apparaten, elke %2 ms; geschiedenis: %3; Prometheus: %4")
              .arg(m_devices.size())
              .arg(m_config.intervalMs)
              .arg(m_config.historyPath.isEmpty() ? QStringLiteral("uit") : m_config.historyPath,
                   where));
    for (auto &d : m_devices)
        d->poller->Start();
}

bool Service::Stop()
{
    if (!m_running)
        return true;
    m_running = false;
    for (auto &d : m_devices)
        d->poller->Stop();
    bool flushed = true;
    if (m_recorder) {
        flushed = m_recorder->Flush();
        m_recorder.reset();
    }
    m_endpoint.reset();
    return flushed;
}

void Service::OnAnswer(Device &d, const QByteArray &body, qint64 utcMs)
{
    if (!m_running)
        return;
    if (d.availability.Answered() == Availability::Event::Back)
        m_log(QStringLiteral("apparaat %1 weer bereikbaar").arg(Label(d)));
    const FlatReply flat = FlattenReply(QString::fromUtf8(body),
                                        ResultCode::RawReply + CallType::Data);
    const auto lookup = [&flat](const QString &key) { return FieldValue(flat.lines, key); };
    const Metrics::Reading reading = Metrics::ReadingFromReply(
        lookup, d.device.MAC, d.device.IP, d.device.PType, d.device.PName, utcMs);
    ++m_readings;
    if (m_recorder)
        m_recorder->Record(reading.sample);
    m_endpoint->Put(reading, m_config.intervalMs);
    for (const ReadingReceiver &receive : m_receivers)
        receive(reading, m_config.intervalMs);
}

void Service::OnFailure(Device &d, const QString &error)
{
    if (!m_running)
        return;
    if (d.availability.Failed() == Availability::Event::Unreachable)
        m_log(QStringLiteral("apparaat %1 onbereikbaar: %2").arg(Label(d), error));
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
    config->intervalMs = CheckedPollInterval(data.interval);
    config->historyPath = historyPath;
    config->metrics = Metrics::LoadSettings(integrationsFile);
    return true;
}

} // namespace Headless
