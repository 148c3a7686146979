// The headless recorder's side of MQTT: the broker's settings from the
// links file, its password from the credential file or the keyring, every
// reading to the publisher, and the broker's coming and going as log lines.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "live/availability.h"
#include "live/feed.h"
#include "mqtt/settings.h"

namespace Mqtt {
class Publisher;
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
    BrokerFeed(const Mqtt::Settings &settings, LogFunction log, Secrets::SecretSource *secrets,
               QObject *parent = nullptr);
    ~BrokerFeed() override;

    // Whoever else publishes to the same broker (the household's figures):
    // handed the settings and the password once the publisher has them.
    using Configure = std::function<void(const Mqtt::Settings &settings, const QString &password)>;
    void AlsoConfigure(Configure configure) { m_alsoConfigure = std::move(configure); }

    // Fetches the password (when there is a user) and starts publishing.
    void Start();
    bool IsEnabled() const { return m_settings.enabled; }
    // Hands a reading to the publisher (dropped until it has started).
    Live::ReadingReceiver Receiver();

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
    std::unique_ptr<Mqtt::Publisher> m_publisher;
    Configure m_alsoConfigure;
    Live::Availability m_availability;
    bool m_everConnected = false;
};

} // namespace Headless
