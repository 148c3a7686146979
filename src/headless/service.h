// The headless recorder without its process: the live layer's sessions for
// every device of the device file, and the feed that records each reading
// in the history and hands it to the Prometheus endpoint, to the household's
// monitor and to every other receiver added. The household's figures go to
// the endpoint's page beside the devices' and, once a broker is handed over,
// to MQTT. One log line per event worth knowing, through the log function
// given; never a secret.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

#include "apiv2/devicelist.h"
#include "household/householdfile.h"
#include "household/monitor.h"
#include "live/feed.h"
#include "metrics/settings.h"
#include "mqtt/settings.h"
#include "store/devicefile.h"

namespace History {
class Recorder;
}
namespace Household {
class Publisher;
}
namespace Live {
class DeviceSessions;
}
namespace Metrics {
class Endpoint;
}
namespace Secrets {
class SecretSource;
}

namespace Headless {

struct Config
{
    std::vector<TAdevice> devices;
    QString deviceFile;         // where a serial or a new address is written; empty: nowhere
    int intervalMs = 2000;
    QString historyPath;        // empty: nothing recorded
    Metrics::Settings metrics;  // the endpoint, when enabled
    SecondApi::TDeviceNames secondApi; // the devices reached over the second API
    Household::HouseholdSettings household; // the devices' roles and names
    Household::FileStatus householdFile = Household::FileStatus::Missing;
};

using Live::LogFunction;

class Service : public QObject
{
    Q_OBJECT
public:
    // The device tokens come from secrets (the credential file, the keyring).
    Service(Config config, LogFunction log, Secrets::SecretSource *secrets,
            QObject *parent = nullptr);
    ~Service() override;

    // Another receiver of every reading (the MQTT publisher).
    void AddReceiver(Live::ReadingReceiver receiver);

    // Opens the history, the endpoint, and starts the sessions. The
    // endpoint's trouble is logged and reading goes on without it.
    void Start();
    // Ends the sessions and writes out everything recorded; true when the
    // history is complete on disk.
    bool Stop();

    // The household's figures also go to this broker (the settings and the
    // password the devices' publisher was given), from the start on.
    void ConfigureHouseholdBroker(const Mqtt::Settings &settings, const QString &password);

    Metrics::Endpoint *Endpoint() const { return m_endpoint.get(); }
    qint64 ReadingCount() const;

private:
    // The monitor's and the publisher's list of devices from the sessions'
    // (which learn serials the file lacks).
    void SyncHouseholdDevices();
    // Today's balance and the month's peak from the history (at the start
    // also the running quarter's readings).
    void ReadHouseholdHistory(bool atStart);

    Config m_config;
    LogFunction m_log;
    Live::Feed m_feed;
    std::unique_ptr<History::Recorder> m_recorder;
    std::unique_ptr<Metrics::Endpoint> m_endpoint;
    std::unique_ptr<Live::DeviceSessions> m_sessions;
    Household::Monitor m_household;
    QSet<QString> m_householdKeys; // the devices the monitor knows, as readings key them
    std::unique_ptr<Household::Publisher> m_householdPublisher;
    QTimer m_householdHistory;
    bool m_running = false;
};

// The settings of the headless recorder from the data folder: the device
// file, the list of second-API devices and the household file beside it,
// the endpoint's settings.
// False, with *error saying why in Dutch, when the device file is missing
// or lists no device.
bool LoadConfig(const QString &deviceFile, const QString &integrationsFile,
                const QString &historyPath, Config *config, QString *error);

} // namespace Headless
