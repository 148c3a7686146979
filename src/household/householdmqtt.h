// The household's figures as MQTT messages for Home Assistant, after the
// conventions of the devices' own (mqtt/messages.h): one retained state
// message "<prefix>/household/state" (JSON; a figure that is not known is
// left out and shows as unknown), and the discovery configs of one device
// "Huishouden" with a sensor per figure. Besides, per device of the list, a
// binary sensor "Bereikbaar" (connectivity) on the device's availability
// topic, so that a device that stops answering shows as off. Plain
// functions, no connection.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "household/figures.h"
#include "mqtt/messages.h"
#include "mqtt/settings.h"

namespace Household {

// The household's level in the topics and its Home Assistant node
// ("wattwacht_household"); no device's serial is this word.
inline constexpr auto HouseholdLevel = "household";

// One figure of the state message.
struct HouseholdSensor
{
    const char *key;
    const char *name; // shown in Home Assistant
    const char *deviceClass; // nullptr: none
    const char *stateClass;
    const char *unit; // nullptr: no unit
};
const std::vector<HouseholdSensor> &HouseholdSensors();

QString HouseholdStateTopic(const Mqtt::Settings &settings);
QString HouseholdConfigTopic(const Mqtt::Settings &settings, const HouseholdSensor &sensor);

// The state: powers in W, today's energy in kWh, the shares in %, the
// moment as "time" (ISO 8601, UTC).
QByteArray HouseholdStatePayload(const Figures &figures);

// Every discovery config of the household (retained), for figures published
// every intervalMs (they expire after three intervals, at least 60 s).
std::vector<Mqtt::Message> HouseholdConfigMessages(const Mqtt::Settings &settings, int intervalMs);

// The household's state message (retained).
Mqtt::Message HouseholdStateMessage(const Mqtt::Settings &settings, const Figures &figures);

// The binary sensor "Bereikbaar" of a device: its config (retained) on the
// device's own availability topic.
QString ReachableConfigTopic(const Mqtt::Settings &settings, const QString &serial);
QByteArray ReachableConfigPayload(const Mqtt::Settings &settings, const Mqtt::DeviceInfo &device);

// What removes the household (every config, the state) or a device's
// binary sensor from the broker.
std::vector<Mqtt::Message> HouseholdRemovalMessages(const Mqtt::Settings &settings);
Mqtt::Message ReachableRemovalMessage(const Mqtt::Settings &settings, const QString &serial);

} // namespace Household
