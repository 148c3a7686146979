// The headless recorder's side of MQTT: the broker's settings from the
// links file, its password from the credential file or the keyring, handed
// to the outlets' publishers, and the broker's coming and going as log lines.
#pragma once

#include <QObject>
#include <QString>

#include "live/availability.h"
#include "live/feed.h"
#include "mqtt/settings.h"

namespace Live {
class Outlets;
}
namespace Secrets {
class SecretSource;
}

namespace Headless {

using Live::LogFunction;

class BrokerFeed : public QObject
{
    Q_OBJECT
public:
    // The devices' and the household's figures go through outlets' publishers.
    BrokerFeed(const Mqtt::Settings &settings, LogFunction log, Secrets::SecretSource *secrets,
               Live::Outlets &outlets, QObject *parent = nullptr);
    ~BrokerFeed() override;

    // Fetches the password (when there is a user) and starts publishing.
    void Start();
    bool IsEnabled() const { return m_settings.enabled; }

    // What a status line of the publisher means for the log: an empty text
    // when it is no news. Window-free, so that it can be checked alone.
    static QString LogLineFor(const QString &status, const Mqtt::Settings &settings,
                              Live::Availability &availability, bool *everConnected);

private:
    void OnStatus(const QString &status);
    void ConfigureWith(const QString &password);

    Mqtt::Settings m_settings;
    LogFunction m_log;
    Secrets::SecretSource *m_secrets;
    Live::Outlets &m_outlets;
    bool m_started = false;
    Live::Availability m_availability;
    bool m_everConnected = false;
};

} // namespace Headless
