// The MQTT messages of one device: its state, its availability and its
// Home Assistant discovery configs. Plain functions, no connection.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "history/sample.h"
#include "mqtt/settings.h"

namespace Live {
struct Reading;
}

namespace Mqtt {

// What the publisher tells about a device besides its readings.
struct DeviceInfo
{
    QString serial;      // the device's serial (or its address when it has none)
    QString productType; // e.g. "HWE-P1"
    QString productName; // e.g. "P1 Meter"
    QString firmware;    // empty when not known
    QString name;        // the name the user knows it by; empty: product name and serial
    QString configurationUrl; // the device's own web page; empty when it has none

    bool operator==(const DeviceInfo &) const = default;
};

// The device block of every reading, the same from the window and the
// recorder: serial, product type and name, firmware when known.
DeviceInfo DeviceInfoOf(const QString &serial, const QString &productType,
                        const QString &productName, const QString &firmware = QString());
// The same for a reading of the live layer.
DeviceInfo DeviceInfoOf(const Live::Reading &reading);

struct Message
{
    QString topic;
    QByteArray payload; // empty with retain: removes the retained message
    bool retain = true;
};

inline constexpr const char *Online = "online";
inline constexpr const char *Offline = "offline";
inline constexpr const char *Manufacturer = "HomeWizard";
// What Home Assistant says on its status topic when it (re)starts.
inline constexpr const char *HomeAssistantOnline = "online";
// The origin block of every discovery config.
inline constexpr const char *OriginName = "Wattwacht";
inline constexpr const char *OriginUrl = "https://wattwacht.nl/";

// A reading older than this many poll intervals is stale: the device counts
// as offline, as it drops out of /metrics.
inline constexpr int StaleIntervals = 3;
// Home Assistant's expire_after: never shorter than this.
inline constexpr int MinExpireAfterSeconds = 60;


// One quantity as Home Assistant is told about it.
struct Sensor
{
    const char *key;  // the object id and the key in the state message
    const char *name; // shown in Home Assistant
    const char *deviceClass;
    const char *stateClass;
    const char *unit;              // nullptr: no unit
    int quantity;                  // a History::Quantity, or StateOfCharge
};
inline constexpr int StateOfCharge = History::QuantityCount;

// Every quantity a state message can carry, in their order there.
const std::vector<Sensor> &Sensors();

// The serial as one topic level (no separators or wildcards). A plain serial
// stays as it is; '/', '+', '#', NUL and '_' become "_" and two hex digits,
// so that two serials never share a level.
QString TopicLevel(const QString &serial);
// The serial as Home Assistant's node id: "wattwacht_" and the serial, where
// every character outside a-z and 0-9 is "_" and the hex digits of its UTF-8
// bytes, so that serials that differ only there keep apart.
QString NodeId(const QString &serial);

QString StateTopic(const QString &prefix, const QString &serial);
QString AvailabilityTopic(const QString &prefix, const QString &serial);
// The same, from the serial's topic level (see TopicLevel).
QString AvailabilityTopicOfLevel(const QString &prefix, const QString &level);
QString ConfigTopic(const QString &discoveryPrefix, const QString &serial, const Sensor &sensor);
// Where Home Assistant says "online" when it (re)starts.
QString HomeAssistantStatusTopic(const QString &discoveryPrefix);

// Home Assistant's expire_after, in seconds, for a device polled every intervalMs.
int ExpireAfterSeconds(int intervalMs);
// The template that takes the sensor's key from the state message: the
// text "None" (Home Assistant's unknown) when the key is missing, so that a
// quantity that is no longer reported does not keep its last value.
QString ValueTemplate(const Sensor &sensor);

// The readings in SI units (W, V, A, Hz, kWh, m³, %) with the moment as
// "time" (ISO 8601, UTC); quantities the sample lacks are left out.
QByteArray StatePayload(const History::Sample &sample,
                        double stateOfChargePct = History::Missing);

// True when the state message carries the sensor's quantity.
bool Carries(const Sensor &sensor, const History::Sample &sample, double stateOfChargePct);

// The retained discovery config of one sensor of the device, polled every
// intervalMs; the prefixes are those of the settings.
QByteArray ConfigPayload(const Settings &settings, const DeviceInfo &device, const Sensor &sensor,
                         int intervalMs);

// Everything that removes the device from the broker: an empty retained
// config for every sensor it may have had, and its state and availability
// cleared.
std::vector<Message> RemovalMessages(const Settings &settings, const QString &serial);

} // namespace Mqtt
