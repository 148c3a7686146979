// The MQTT messages of one device: its state, its availability and its
// Home Assistant discovery configs. Plain functions, no connection.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "history/sample.h"

namespace Mqtt {

// What the publisher tells about a device besides its readings.
struct DeviceInfo
{
    QString serial;      // the device's serial (or its address when it has none)
    QString productType; // e.g. "HWE-P1"
    QString productName; // e.g. "P1 Meter"
    QString firmware;    // empty when not known
    QString name;        // the name the user knows it by; empty: product name and serial

    bool operator==(const DeviceInfo &) const = default;
};

struct Message
{
    QString topic;
    QByteArray payload; // empty with retain: removes the retained message
    bool retain = true;
};

inline constexpr const char *Online = "online";
inline constexpr const char *Offline = "offline";
inline constexpr const char *Manufacturer = "HomeWizard";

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

// The serial as one topic level (no separators or wildcards).
QString TopicLevel(const QString &serial);
// The serial as Home Assistant's node id: letters, digits, '_' and '-' only.
QString NodeId(const QString &serial);

QString StateTopic(const QString &prefix, const QString &serial);
QString AvailabilityTopic(const QString &prefix, const QString &serial);
QString ConfigTopic(const QString &serial, const Sensor &sensor);

// The readings in SI units (W, V, A, Hz, kWh, m³, %) with the moment as
// "time" (ISO 8601, UTC); quantities the sample lacks are left out.
QByteArray StatePayload(const History::Sample &sample,
                        double stateOfChargePct = History::Missing);

// True when the state message carries the sensor's quantity.
bool Carries(const Sensor &sensor, const History::Sample &sample, double stateOfChargePct);

// The retained discovery config of one sensor of the device.
QByteArray ConfigPayload(const QString &prefix, const DeviceInfo &device, const Sensor &sensor);

// Everything that removes the device from the broker: an empty retained
// config for every sensor it may have had, and its state and availability
// cleared.
std::vector<Message> RemovalMessages(const QString &prefix, const QString &serial);

} // namespace Mqtt
