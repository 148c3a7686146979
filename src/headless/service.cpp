#include "headless/service.h"

#include <QDir>
#include <QFileInfo>

#include "display/layoutrules.h"
#include "engine/requests.h"
#include "headless/devicepoller.h"
#include "history/recorder.h"
#include "metrics/endpoint.h"
#include "replies/flatten.h"
#include "secrets/keyring.h"
#include "secrets/secretsource.h"

namespace Headless {

struct Service::Device
{
    TAdevice device;
    std::unique_ptr<DevicePoller> poller;
    Availability availability;
    bool refusalLogged = false; // since the device last answered
};

Service::Service(Config config, LogFunction log, Secrets::SecretSource *secrets, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log))
    , m_secrets(secrets)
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

QString Service::Label(const TAdevice &device)
{
    const QString name = device.PName.trimmed().isEmpty() ? device.PType : device.PName;
    return QStringLiteral("%1 (%2, %3)").arg(name, device.MAC, device.IP);
}

void Service::StartPolling(const TAdevice &device, const SecondApi::TAccess &access)
{
    auto d = std::make_unique<Device>();
    d->device = device;
    d->poller = std::make_unique<DevicePoller>(MakeSource(device, access), m_config.intervalMs);
    Device *raw = d.get();
    connect(d->poller.get(), &DevicePoller::Answered, this,
            [this, raw](const QByteArray &body, qint64 utcMs) { OnAnswer(*raw, body, utcMs); },
            Qt::QueuedConnection);
    connect(d->poller.get(), &DevicePoller::Failed, this,
            [this, raw](const QString &error, bool refused, qint64) {
                OnFailure(*raw, error, refused);
            },
            Qt::QueuedConnection);
    m_devices.push_back(std::move(d));
    raw->poller->Start();
}

void Service::StartWithToken(const TAdevice &device, const QString &certificateName)
{
    if (!m_secretsWatched) {
        m_secretsWatched = true;
        connect(m_secrets, &Secrets::SecretSource::keyringNotFound, this, [this] {
            m_log(m_secrets->credentialPath().isEmpty()
                      ? QStringLiteral("geen sleutelbos gevonden: apparaten op de tweede API "
                                       "worden overgeslagen")
                      : QStringLiteral("geen sleutelbos gevonden: apparaten op de tweede API "
                                       "zonder token in het geheimenbestand worden overgeslagen"));
        });
    }
    const auto tokenRead = [this, device, certificateName](bool found, const QString &token) {
        if (!m_running)
            return;
        if (found && !token.isEmpty()) {
            StartPolling(device, {certificateName, token});
            return;
        }
        // Without a keyring that was said once already.
        if (!m_secrets->keyringMissing())
            m_log(QStringLiteral("apparaat %1 overgeslagen: geen token in de sleutelbos; "
                                 "koppel het in het venster van Wattwacht")
                      .arg(Label(device)));
    };
    m_secrets->read(Secrets::DeviceTokenKey(device.MAC.toLower()), tokenRead);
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
    for (const TAdevice &device : m_config.devices) {
        const QString certificateName = m_config.secondApi.value(device.MAC.toLower());
        if (certificateName.isEmpty())
            StartPolling(device, {});
        else
            StartWithToken(device, certificateName);
    }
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
        m_log(QStringLiteral("apparaat %1 weer bereikbaar").arg(Label(d.device)));
    d.refusalLogged = false;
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

void Service::OnFailure(Device &d, const QString &error, bool refused)
{
    if (!m_running)
        return;
    // A refused token is trouble of its own: the device itself answers.
    if (refused) {
        if (!d.refusalLogged)
            m_log(QStringLiteral("apparaat %1: %2; koppel het opnieuw in het venster van Wattwacht")
                      .arg(Label(d.device), error));
        d.refusalLogged = true;
        return;
    }
    if (d.availability.Failed() == Availability::Event::Unreachable)
        m_log(QStringLiteral("apparaat %1 onbereikbaar: %2").arg(Label(d.device), error));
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
    config->secondApi = SecondApi::ReadDeviceList(
        QFileInfo(deviceFile).absoluteDir().filePath(SecondApi::DeviceListBaseName()));
    return true;
}

} // namespace Headless
