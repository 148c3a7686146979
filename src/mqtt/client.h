// The library's client object, set up from the settings. Internal to the
// MQTT folder: the connection and the connection test share it.
#pragma once

#include <QString>

#include <memory>

#include "mqtt/messages.h"
#include "mqtt/outcome.h"
#include "mqtt/settings.h"

struct mosquitto;

namespace Mqtt {

// Keep-alive interval towards the broker, in seconds.
inline constexpr int KeepAliveSeconds = 30;
// Messages that may wait for their acknowledgement (the protocol's limit).
inline constexpr int MaxInFlight = 65535;

struct ClientDeleter
{
    void operator()(mosquitto *m) const;
};
using ClientPtr = std::unique_ptr<mosquitto, ClientDeleter>;

// A client with a new unique id, user name and password, TLS and the last
// will (when will is not null). Outcome::Ok, or what keeps it from being used.
ClientPtr NewClient(const Settings &settings, const QString &password, const Message *will,
                    void *userData, Outcome *outcome);

// A client id the broker has not seen from another instance.
QString NewClientId();

} // namespace Mqtt
