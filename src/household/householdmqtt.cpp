/*
 * Builds the MQTT messages that announce the household's sensors through Home Assistant's
 * discovery, carry their values, and remove them again; it sends nothing itself. One table,
 * HouseholdSensors(), drives the config topics, the config payloads and the removals, while
 * Values() supplies the figure for each row. The sensors share a single state topic, and each
 * picks its own member out of that JSON object by its key. The reachable sensor of a device stands
 * apart: it has a config message but takes its state from the device's availability topic.
 */
#include "household/householdmqtt.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "app/version.h"

namespace Household {
namespace {

constexpr double Percent = 100;

QString Latin(const char *text)
{
    return QString::fromLatin1(text);
}

using Value = std::optional<double> (*)(const Figures &);

// The figure of each sensor, in the order of HouseholdSensors().
const std::vector<Value> &Values()
{
    // Coupled to HouseholdSensors() by position alone: both lists have 17 entries, and
    // HouseholdStatePayload indexes this one without a bounds check. A sensor added, removed or
    // moved there needs the same change here, or values end up under the wrong key. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    static const std::vector<Value> values{
        [](const Figures &f) { return f.now.gridImportW; },
        [](const Figures &f) { return f.now.gridExportW; },
        [](const Figures &f) { return f.now.productionW; },
        [](const Figures &f) { return f.now.batteryChargeW; },
        [](const Figures &f) { return f.now.batteryDischargeW; },
        [](const Figures &f) { return f.now.consumptionW; },
        [](const Figures &f) { return f.now.batteryChargePct; },
        [](const Figures &f) { return f.today.importedKwh; },
        [](const Figures &f) { return f.today.exportedKwh; },
        [](const Figures &f) { return f.today.producedKwh; },
        [](const Figures &f) { return f.today.consumedKwh; },
        [](const Figures &f) { return f.today.chargedKwh; },
        [](const Figures &f) { return f.today.dischargedKwh; },
        [](const Figures &f) {
            // The ratio becomes a percentage to match the sensor's unit: 0.42 is sent as 42.
            return f.today.selfSufficiency ? std::optional(*f.today.selfSufficiency * Percent)
                                           : std::nullopt;
        },
        [](const Figures &f) {
            return f.today.selfConsumption ? std::optional(*f.today.selfConsumption * Percent)
                                           : std::nullopt;
        },
        [](const Figures &f) { return f.capacityProjectedW; },
        [](const Figures &f) {
            return f.capacityPeak ? std::optional(f.capacityPeak->averageW) : std::nullopt;
        },
    };
    return values;
}

QString NodeId()
{
    // The household takes the place of a device serial here, so its topics and ids are formed by
    // the same functions as a device's.
    return Mqtt::NodeId(Latin(HouseholdLevel));
}

QJsonObject Origin()
{
    QJsonObject origin;
    origin.insert(QStringLiteral("name"), Latin(Mqtt::OriginName));
    origin.insert(QStringLiteral("sw_version"), Latin(Wattwacht::Version));
    origin.insert(QStringLiteral("support_url"), Latin(Mqtt::OriginUrl));
    return origin;
}

// The retained description of one sensor. It names the shared state topic and a template that
// takes the sensor's value from it, so the key must be the one HouseholdStatePayload writes.
QByteArray ConfigPayload(const Mqtt::Settings &settings, const HouseholdSensor &sensor,
                         int intervalMs)
{
    // The same identifiers in each config make Home Assistant gather the sensors under one device.
    QJsonObject dev;
    dev.insert(QStringLiteral("identifiers"), QJsonArray{NodeId()});
    dev.insert(QStringLiteral("manufacturer"), Latin(Mqtt::OriginName));
    dev.insert(QStringLiteral("model"), QStringLiteral("Huishoudbalans"));
    dev.insert(QStringLiteral("name"), QStringLiteral("Huishouden"));
    QJsonObject config;
    config.insert(QStringLiteral("name"), QString::fromUtf8(sensor.name));
    // Built from the key and not from the Dutch name, so the displayed name can change while the
    // entity stays the same.
    config.insert(QStringLiteral("unique_id"),
                  QString(NodeId() + QLatin1Char('_') + Latin(sensor.key)));
    config.insert(QStringLiteral("state_topic"), HouseholdStateTopic(settings));
    // Copied into the device sensors' type because ValueTemplate takes that type.
    const Mqtt::Sensor asDevices{sensor.key, sensor.name, sensor.deviceClass, sensor.stateClass,
                                 sensor.unit, -1};
    config.insert(QStringLiteral("value_template"), Mqtt::ValueTemplate(asDevices));
    // Follows the interval between messages, so that a value which is no longer renewed expires.
    // The interval passed in must therefore be the one at which the state is really sent.
    config.insert(QStringLiteral("expire_after"), Mqtt::ExpireAfterSeconds(intervalMs));
    // The self-sufficiency and self-consumption sensors have no device class. The member is then
    // left out, as a null text would otherwise be sent as an empty class.
    if (sensor.deviceClass)
        config.insert(QStringLiteral("device_class"), Latin(sensor.deviceClass));
    config.insert(QStringLiteral("state_class"), Latin(sensor.stateClass));
    if (sensor.unit)
        config.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(sensor.unit));
    config.insert(QStringLiteral("device"), dev);
    config.insert(QStringLiteral("origin"), Origin());
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

} // namespace

const std::vector<HouseholdSensor> &HouseholdSensors()
{
    static const char *const M = "measurement";
    static const char *const T = "total_increasing"; // today's figures start again at midnight
    // The key of a row appears in its config topic, its unique_id and the state payload. Changing
    // one makes a new entity, and the removal messages then no longer reach the config published
    // under the old key.
    static const std::vector<HouseholdSensor> sensors{
        {"grid_import_w", "Afname van het net", "power", M, "W"},
        {"grid_export_w", "Teruglevering aan het net", "power", M, "W"},
        {"production_w", "Opwekking", "power", M, "W"},
        {"battery_charge_w", "Batterij laden", "power", M, "W"},
        {"battery_discharge_w", "Batterij ontladen", "power", M, "W"},
        {"consumption_w", "Verbruik huis", "power", M, "W"},
        {"battery_charge_pct", "Laadtoestand batterijen", "battery", M, "%"},
        {"today_imported_kwh", "Afname vandaag", "energy", T, "kWh"},
        {"today_exported_kwh", "Teruglevering vandaag", "energy", T, "kWh"},
        {"today_produced_kwh", "Opwekking vandaag", "energy", T, "kWh"},
        {"today_consumed_kwh", "Verbruik vandaag", "energy", T, "kWh"},
        {"today_charged_kwh", "Batterij geladen vandaag", "energy", T, "kWh"},
        {"today_discharged_kwh", "Batterij ontladen vandaag", "energy", T, "kWh"},
        {"self_sufficiency_pct", "Zelfvoorziening vandaag", nullptr, M, "%"},
        {"self_consumption_pct", "Eigen verbruik vandaag", nullptr, M, "%"},
        {"capacity_projected_w", "Kwartiergemiddelde verwacht", "power", M, "W"},
        {"capacity_peak_w", "Maandpiek", "power", M, "W"},
    };
    return sensors;
}

QString HouseholdStateTopic(const Mqtt::Settings &settings)
{
    return Mqtt::StateTopic(settings.prefix, Latin(HouseholdLevel));
}

QString HouseholdConfigTopic(const Mqtt::Settings &settings, const HouseholdSensor &sensor)
{
    // For the key "production_w" this ends in "/production_w/config", after the discovery prefix,
    // "/sensor/" and the node id.
    return settings.discoveryPrefix + QStringLiteral("/sensor/") + NodeId() + QLatin1Char('/')
           + Latin(sensor.key) + QStringLiteral("/config");
}

QByteArray HouseholdStatePayload(const Figures &figures)
{
    QJsonObject state;
    const std::vector<HouseholdSensor> &sensors = HouseholdSensors();
    for (size_t i = 0; i < sensors.size(); ++i) {
        const std::optional<double> v = Values()[i](figures);
        // JSON has no NaN or infinity, so such a value is left out just like an unknown one. The
        // key is then absent from the object, not zero.
        if (v && std::isfinite(*v))
            state.insert(Latin(sensors[i].key), *v);
    }
    // Written in UTC with a closing Z, independent of the local time zone; a utcMs of 0 gives
    // "1970-01-01T00:00:00.000Z".
    state.insert(QStringLiteral("time"), QDateTime::fromMSecsSinceEpoch(figures.utcMs, Qt::UTC)
                                             .toString(Qt::ISODateWithMs));
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

// One message for each sensor; they depend on the settings and the interval, not on the figures,
// so they need sending again when one of those two changes.
std::vector<Mqtt::Message> HouseholdConfigMessages(const Mqtt::Settings &settings, int intervalMs)
{
    std::vector<Mqtt::Message> out;
    for (const HouseholdSensor &s : HouseholdSensors())
        out.push_back(
            {HouseholdConfigTopic(settings, s), ConfigPayload(settings, s, intervalMs), true});
    return out;
}

Mqtt::Message HouseholdStateMessage(const Mqtt::Settings &settings, const Figures &figures)
{
    return {HouseholdStateTopic(settings), HouseholdStatePayload(figures), true};
}

QString ReachableConfigTopic(const Mqtt::Settings &settings, const QString &serial)
{
    return settings.discoveryPrefix + QStringLiteral("/binary_sensor/") + Mqtt::NodeId(serial)
           + QStringLiteral("/reachable/config");
}

// Uses the node id of the device itself, not the household's, so the sensor is placed under that
// device.
QByteArray ReachableConfigPayload(const Mqtt::Settings &settings, const Mqtt::DeviceInfo &device)
{
    const QString node = Mqtt::NodeId(device.serial);
    QJsonObject dev;
    dev.insert(QStringLiteral("identifiers"), QJsonArray{node});
    dev.insert(QStringLiteral("manufacturer"), Latin(Mqtt::Manufacturer));
    dev.insert(QStringLiteral("serial_number"), device.serial);
    // Trimming covers an empty product name or serial, which would leave the joining space at one
    // end.
    const QString fallbackName
        = QString(device.productName + QLatin1Char(' ') + device.serial).trimmed();
    dev.insert(QStringLiteral("name"), device.name.isEmpty() ? fallbackName : device.name);
    QJsonObject config;
    config.insert(QStringLiteral("name"), QStringLiteral("Bereikbaar"));
    config.insert(QStringLiteral("unique_id"), QString(node + QStringLiteral("_reachable")));
    // The device's own availability: it says offline once the device has not
    // answered for three poll intervals, and as the connection's last will.
    config.insert(QStringLiteral("state_topic"),
                  Mqtt::AvailabilityTopic(settings.prefix, device.serial));
    // These must be the very words published on the availability topic, or the sensor would never
    // change state.
    config.insert(QStringLiteral("payload_on"), Latin(Mqtt::Online));
    config.insert(QStringLiteral("payload_off"), Latin(Mqtt::Offline));
    config.insert(QStringLiteral("device_class"), QStringLiteral("connectivity"));
    config.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
    config.insert(QStringLiteral("device"), dev);
    config.insert(QStringLiteral("origin"), Origin());
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

// An empty retained message makes an MQTT broker drop the one it holds for that topic. The topics
// come from the same functions as on publishing, so the settings passed must be those used then:
// with a changed prefix the old topics would not be reached.
std::vector<Mqtt::Message> HouseholdRemovalMessages(const Mqtt::Settings &settings)
{
    std::vector<Mqtt::Message> out;
    for (const HouseholdSensor &s : HouseholdSensors())
        out.push_back({HouseholdConfigTopic(settings, s), {}, true});
    // The state topic is shared by the sensors, so it is cleared once, after the configs that
    // refer to it.
    out.push_back({HouseholdStateTopic(settings), {}, true});
    return out;
}

// Clears the config topic alone, because the state topic belongs to the device's availability and
// not to this sensor.
Mqtt::Message ReachableRemovalMessage(const Mqtt::Settings &settings, const QString &serial)
{
    return {ReachableConfigTopic(settings, serial), {}, true};
}

} // namespace Household
