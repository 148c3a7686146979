#include "headless/service.h"

#include <QDir>
#include <QFileInfo>

#include "display/layoutrules.h"
#include "engine/requests.h"
#include "devices/scanlisting.h"
#include "headless/devicefileupdate.h"
#include "headless/devicepoller.h"
#include "history/recorder.h"
#include "history/replysample.h"
#include "metrics/endpoint.h"
#include "platform/platform.h"
#include "replies/flatten.h"
#include "secrets/keyring.h"
#include "secrets/secretsource.h"

namespace Headless {

struct Service::Device
{
    int expected = 0;   // the device the file puts at this address (in m_known)
    QString address;    // as polled: the device file's IP field
    int owner = -1;     // the device found answering here, -1 while unknown or a stranger
    std::unique_ptr<DevicePoller> poller;
    Availability availability;
    bool refusalLogged = false; // since the device last answered
    bool mismatchLogged = false; // since the expected device last answered here
};

namespace {

// A device of the file without a product type takes any; else it must match.
bool TypeFits(const TAdevice &device, const QString &productType)
{
    return device.PType.isEmpty() || productType.isEmpty()
           || device.PType.compare(productType, Qt::CaseInsensitive) == 0;
}

// The address without a port ("127.0.0.2:8080" as 127.0.0.2).
QString HostOf(const QString &address)
{
    return address.section(QLatin1Char(':'), 0, 0);
}

} // namespace

Service::Service(Config config, LogFunction log, Secrets::SecretSource *secrets, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log))
    , m_secrets(secrets)
    , m_known(m_config.devices)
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

int Service::KnownBySerial(const QString &serial) const
{
    for (size_t i = 0; i < m_known.size(); ++i)
        if (!m_known[i].MAC.trimmed().isEmpty()
            && m_known[i].MAC.trimmed().compare(serial, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void Service::StartPolling(int known, const QString &address, const SecondApi::TAccess &access)
{
    auto d = std::make_unique<Device>();
    d->expected = known;
    d->address = address;
    TAdevice where = m_known[size_t(known)];
    where.IP = address;
    d->poller = std::make_unique<DevicePoller>(MakeSource(where, access), m_config.intervalMs);
    Device *raw = d.get();
    connect(d->poller.get(), &DevicePoller::Identified, this,
            [this, raw](const QString &serial, const QString &type) { OnIdentified(*raw, serial, type); },
            Qt::QueuedConnection);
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

void Service::StartWithToken(int known, const QString &certificateName)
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
    const TAdevice device = m_known[size_t(known)];
    const auto tokenRead = [this, known, device, certificateName](bool found, const QString &token) {
        if (!m_running)
            return;
        if (found && !token.isEmpty()) {
            StartPolling(known, device.IP, {certificateName, token});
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
    for (size_t i = 0; i < m_known.size(); ++i) {
        const QString certificateName = m_config.secondApi.value(m_known[i].MAC.toLower());
        if (certificateName.isEmpty())
            StartPolling(int(i), m_known[i].IP, {});
        else
            StartWithToken(int(i), certificateName);
    }
}

bool Service::Stop()
{
    if (!m_running)
        return true;
    m_running = false;
    // All are asked first and waited for after: each thread ends while the
    // others do, whatever their number.
    for (auto &d : m_devices)
        d->poller->RequestStop();
    for (auto &d : m_devices)
        d->poller->WaitStopped();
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
    const TAdevice &expected = m_known[size_t(d.expected)];
    if (d.availability.Answered() == Availability::Event::Back)
        m_log(QStringLiteral("apparaat %1 weer bereikbaar").arg(Label(expected)));
    d.refusalLogged = false;
    // Only the device that said it answers here, and only at the one
    // address where it is now.
    if (d.owner < 0 || m_known[size_t(d.owner)].IP != d.address)
        return;
    const TAdevice &device = m_known[size_t(d.owner)];
    const FlatReply flat = FlattenReply(QString::fromUtf8(body),
                                        ResultCode::RawReply + CallType::Data);
    const auto lookup = [&flat](const QString &key) { return FieldValue(flat.lines, key); };
    const Metrics::Reading reading = Metrics::ReadingFromReply(
        lookup, device.MAC, device.IP, device.PType, device.PName, utcMs);
    if (reading.sample.dropped != 0 && !m_droppedLogged.contains(reading.sample.device)) {
        m_droppedLogged.append(reading.sample.device);
        m_log(QStringLiteral("apparaat %1 meldt onmogelijke waarden; die worden niet opgeslagen: %2")
                  .arg(Label(device), History::DroppedMembers(reading.sample.dropped).join(
                                          QStringLiteral(", "))));
    }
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
                      .arg(Label(m_known[size_t(d.expected)]), error));
        d.refusalLogged = true;
        return;
    }
    if (d.availability.Failed() == Availability::Event::Unreachable)
        m_log(QStringLiteral("apparaat %1 onbereikbaar: %2").arg(Label(m_known[size_t(d.expected)]), error));
}

void Service::OnIdentified(Device &d, const QString &serial, const QString &productType)
{
    if (!m_running)
        return;
    TAdevice &expected = m_known[size_t(d.expected)];
    int found = KnownBySerial(serial);
    // A line of the file without a serial takes the one that answers at its address.
    if (found < 0 && expected.MAC.trimmed().isEmpty() && expected.IP == d.address
        && TypeFits(expected, productType)) {
        const QString before = expected.MAC;
        expected.MAC = serial;
        if (expected.PType.isEmpty())
            expected.PType = productType;
        m_log(QStringLiteral("apparaat %1: serienummer %2 opgevraagd").arg(Label(expected), serial));
        WriteDevice(d.expected, before, expected.IP);
        found = d.expected;
    }
    if (found >= 0 && !TypeFits(m_known[size_t(found)], productType))
        found = -1; // the same serial on another kind of device is no device of ours
    d.owner = found;
    if (found == d.expected) {
        if (d.mismatchLogged)
            m_log(QStringLiteral("op %1 antwoordt weer %2").arg(d.address, Label(expected)));
        d.mismatchLogged = false;
        if (expected.IP != d.address) {
            const QString before = expected.IP;
            expected.IP = d.address;
            WriteDevice(found, expected.MAC, before);
        }
        return;
    }
    if (!d.mismatchLogged) {
        d.mismatchLogged = true;
        m_log(QStringLiteral("op %1 antwoordt een ander apparaat (serienummer %2, %3) dan %4: "
                             "voor dit adres wordt %4 niet meer opgenomen")
                  .arg(d.address, serial, productType.isEmpty() ? QStringLiteral("?") : productType,
                       Label(expected)));
    }
    // Relocation by serial: a device of the list found here is recorded here.
    if (found >= 0 && m_known[size_t(found)].IP != d.address) {
        TAdevice &moved = m_known[size_t(found)];
        const QString before = moved.IP;
        moved.IP = d.address;
        m_log(QStringLiteral("apparaat %1 gevonden op %2 (was %3)").arg(Label(moved), d.address, before));
        WriteDevice(found, moved.MAC, before);
    }
    if (expected.IP == d.address)
        Relocate(d.expected, d.address);
}

void Service::Relocate(int known, const QString &notAt)
{
    TAdevice &device = m_known[size_t(known)];
    if (device.MAC.trimmed().isEmpty())
        return;
    const QStringList table = Platform().NeighbourTable().split(QLatin1Char('\n'));
    const QString found = AddressOfMac(table, device.MAC_Net());
    if (found.isEmpty() || found == HostOf(notAt))
        return;
    for (const auto &other : m_devices)
        if (HostOf(other->address) == found)
            return; // polled already: who answers there tells
    const QString before = device.IP;
    device.IP = found;
    m_log(QStringLiteral("apparaat %1 gevonden op %2 (was %3)").arg(Label(device), found, before));
    WriteDevice(known, device.MAC, before);
    const QString certificateName = m_config.secondApi.value(device.MAC.toLower());
    if (certificateName.isEmpty())
        StartPolling(known, found, {});
}

void Service::WriteDevice(int known, const QString &serialBefore, const QString &addressBefore)
{
    if (m_config.deviceFile.isEmpty())
        return;
    const TAdevice &device = m_known[size_t(known)];
    QString error;
    if (!UpdateDeviceRecord(m_config.deviceFile, serialBefore.trimmed(), addressBefore, device.IP,
                            device.MAC, &error))
        m_log(QStringLiteral("apparatenbestand niet bijgewerkt: ") + error);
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
