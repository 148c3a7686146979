// The headless recorder without its process: the outlets (sessions for every
// device of the device file, the history, the Prometheus endpoint, MQTT and
// the household) set up from the data folder's settings, started and
// stopped. One log line per event worth knowing, through the log function
// given; never a secret.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

#include "apiv2/devicelist.h"
#include "household/householdfile.h"
#include "live/feed.h"
#include "metrics/settings.h"
#include "outlets/outlets.h"
#include "store/devicefile.h"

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

    // The readings' ways on (the broker's settings come to them from outside).
    Live::Outlets &Outlets() { return m_outlets; }

    // Opens the history, the endpoint, and starts the sessions. The
    // endpoint's trouble is logged and reading goes on without it.
    void Start();
    // Ends the sessions and the broker's connections, writes out everything
    // recorded and closes the endpoint; true when the history is complete
    // on disk.
    bool Stop();

    qint64 ReadingCount() const;

private:
    // Today's balance and the month's peak from the history (at the start
    // also the running quarter's readings).
    void ReadHouseholdHistory(bool atStart);

    Config m_config;
    LogFunction m_log;
    Live::Outlets m_outlets;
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
