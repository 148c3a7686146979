// The headless recorder without its process: polls every device of the
// device file, records each reading in the history and hands it to the
// Prometheus endpoint and to every other receiver added. A device on the
// second API is polled with its token from the credential file or the
// keyring; one without a token there is skipped. One log line per event worth knowing, through the log
// function given; never a secret.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "headless/availability.h"
#include "metrics/reading.h"
#include "apiv2/deviceaccess.h"
#include "apiv2/devicelist.h"
#include "metrics/settings.h"
#include "store/devicefile.h"

namespace History {
class Recorder;
}
namespace Metrics {
class Endpoint;
}
namespace Secrets {
class SecretSource;
}

namespace Headless {

class DevicePoller;

struct Config
{
    std::vector<TAdevice> devices;
    QString deviceFile;         // where a serial or a new address is written; empty: nowhere
    int intervalMs = 2000;
    QString historyPath;        // empty: nothing recorded
    Metrics::Settings metrics;  // the endpoint, when enabled
    SecondApi::TDeviceNames secondApi; // the devices reached over the second API
};

using LogFunction = std::function<void(const QString &line)>;
// Takes a reading of a device that polls every intervalMs.
using ReadingReceiver = std::function<void(const Metrics::Reading &reading, int intervalMs)>;

class Service : public QObject
{
    Q_OBJECT
public:
    // The device tokens come from secrets (the credential file, the keyring).
    Service(Config config, LogFunction log, Secrets::SecretSource *secrets,
            QObject *parent = nullptr);
    ~Service() override;

    // Another receiver of every reading (the MQTT publisher).
    void AddReceiver(ReadingReceiver receiver);

    // Opens the history, the endpoint, and starts polling. The endpoint's
    // trouble is logged and polling goes on without it.
    void Start();
    // Stops polling and writes out everything recorded; true when the
    // history is complete on disk.
    bool Stop();

    Metrics::Endpoint *Endpoint() const { return m_endpoint.get(); }
    qint64 ReadingCount() const { return m_readings; }

private:
    // One address polled, and the device of the list that answers there.
    struct Device;
    // Polls the address of device `known` (an index into m_known).
    void StartPolling(int known, const QString &address, const SecondApi::TAccess &access);
    // Polls a device on the second API once its token is read.
    void StartWithToken(int known, const QString &certificateName);
    void OnIdentified(Device &d, const QString &serial, const QString &productType);
    void OnAnswer(Device &d, const QByteArray &body, qint64 utcMs);
    void OnFailure(Device &d, const QString &error, bool refused);
    // The device of the list with this serial (any letter case), or -1.
    int KnownBySerial(const QString &serial) const;
    // Looks for a device that no longer answers at its address in the
    // neighbour table (its serial is its MAC) and polls it where it is.
    void Relocate(int known, const QString &notAt);
    // Writes a device's serial and address into the device file.
    void WriteDevice(int known, const QString &serialBefore, const QString &addressBefore);
    static QString Label(const TAdevice &device);

    Config m_config;
    LogFunction m_log;
    std::unique_ptr<History::Recorder> m_recorder;
    std::unique_ptr<Metrics::Endpoint> m_endpoint;
    Secrets::SecretSource *m_secrets;
    bool m_secretsWatched = false;
    std::vector<TAdevice> m_known; // the device file's devices, as found since
    QList<QString> m_droppedLogged; // serials whose out-of-bounds values were logged
    std::vector<std::unique_ptr<Device>> m_devices;
    QList<ReadingReceiver> m_receivers;
    bool m_running = false;
    qint64 m_readings = 0;
};

// The settings of the headless recorder from the data folder: the device
// file, the list of second-API devices beside it, the endpoint's settings.
// False, with *error saying why in Dutch, when the device file is missing
// or lists no device.
bool LoadConfig(const QString &deviceFile, const QString &integrationsFile,
                const QString &historyPath, Config *config, QString *error);

} // namespace Headless
