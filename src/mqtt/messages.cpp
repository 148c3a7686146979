/*
 * Builds the topics and JSON payloads by which Home Assistant discovers a device over MQTT and
 * reads its values. The table in Sensors() drives it: the same key names a value in the state
 * message, in the template that picks it out, and in the discovery topic and unique id. One state
 * message carries the values of a sample, while each sensor has a configuration message of its
 * own. Nothing is sent here; the results go back to the caller.
 */
#include "mqtt/messages.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "app/version.h"
#include "live/reading.h"
#include "mqtt/settings.h"

namespace Mqtt {
namespace {

using namespace History;

QString Latin(const char *text)
{
    return QString::fromLatin1(text);
}

// "_" and the byte's two hex digits.
QByteArray Escaped(char byte)
{
    // Through uchar, since char may be signed and a byte such as 0xc3 would then be negative; the
    // padding makes a zero byte _00.
    return '_' + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
}

double ValueOf(const Sensor &sensor, const Sample &sample, double stateOfChargePct)
{
    // The state of charge does not come from the sample, so it is picked out before sample.v is
    // indexed.
    return sensor.quantity == StateOfCharge ? stateOfChargePct : sample.v[sensor.quantity];
}

} // namespace

// Built on the first call and kept. The keys end up in topics and unique ids: after renaming one,
// Home Assistant sees a new sensor and RemovalMessages no longer clears the old configuration. A
// null unit leaves the unit out of the configuration.
const std::vector<Sensor> &Sensors()
{
    static const char *const M = "measurement";
    static const char *const T = "total_increasing";
    static const std::vector<Sensor> sensors{
        {"power_w", "Vermogen", "power", M, "W", Power},
        {"power_l1_w", "Vermogen L1", "power", M, "W", PowerL1},
        {"power_l2_w", "Vermogen L2", "power", M, "W", PowerL2},
        {"power_l3_w", "Vermogen L3", "power", M, "W", PowerL3},
        {"voltage_l1_v", "Spanning L1", "voltage", M, "V", VoltageL1},
        {"voltage_l2_v", "Spanning L2", "voltage", M, "V", VoltageL2},
        {"voltage_l3_v", "Spanning L3", "voltage", M, "V", VoltageL3},
        {"current_l1_a", "Stroom L1", "current", M, "A", CurrentL1},
        {"current_l2_a", "Stroom L2", "current", M, "A", CurrentL2},
        {"current_l3_a", "Stroom L3", "current", M, "A", CurrentL3},
        {"power_factor", "Arbeidsfactor", "power_factor", M, nullptr, PowerFactor},
        {"frequency_hz", "Frequentie", "frequency", M, "Hz", Frequency},
        {"energy_import_t1_kwh", "Import T1", "energy", T, "kWh", ImportT1},
        {"energy_import_t2_kwh", "Import T2", "energy", T, "kWh", ImportT2},
        {"energy_import_kwh", "Import totaal", "energy", T, "kWh", ImportTotal},
        {"energy_export_t1_kwh", "Export T1", "energy", T, "kWh", ExportT1},
        {"energy_export_t2_kwh", "Export T2", "energy", T, "kWh", ExportT2},
        {"energy_export_kwh", "Export totaal", "energy", T, "kWh", ExportTotal},
        {"gas_m3", "Gas", "gas", T, "m³", Gas},
        {"state_of_charge_pct", "Laadtoestand", "battery", M, "%", StateOfCharge},
    };
    return sensors;
}

// Makes a serial fit one topic level: the separator, the wildcards and the zero byte are escaped,
// and so is the underscore itself, so that two different trimmed serials cannot share a level. For
// example a/b_c becomes a_2fb_5fc. Other bytes, UTF-8 sequences included, pass unchanged.
QString TopicLevel(const QString &serial)
{
    QByteArray level;
    for (const char byte : serial.trimmed().toUtf8()) {
        if (byte == '/' || byte == '+' || byte == '#' || byte == '\0' || byte == '_')
            level += Escaped(byte);
        else
            level += byte;
    }
    // A lone underscore cannot come from a serial with content, since there each underscore is
    // followed by two hex digits.
    return level.isEmpty() ? QStringLiteral("_") : QString::fromUtf8(level);
}

// Stricter than TopicLevel: all bytes but a-z and 0-9 are escaped, capitals too, so the result is
// plain ASCII. A1 gives wattwacht__411.
QString NodeId(const QString &serial)
{
    QByteArray id;
    for (const char byte : serial.trimmed().toUtf8()) {
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
        id += plain ? QByteArray(1, byte) : Escaped(byte);
    }
    return QStringLiteral("wattwacht_") + QString::fromLatin1(id);
}

QString StateTopic(const QString &prefix, const QString &serial)
{
    return prefix + QLatin1Char('/') + TopicLevel(serial) + QStringLiteral("/state");
}

QString AvailabilityTopic(const QString &prefix, const QString &serial)
{
    return AvailabilityTopicOfLevel(prefix, TopicLevel(serial));
}

// Takes a level that is already escaped; running it through TopicLevel again would turn _2f into
// _5f2f.
QString AvailabilityTopicOfLevel(const QString &prefix, const QString &level)
{
    return prefix + QLatin1Char('/') + level + QStringLiteral("/availability");
}

QString ConfigTopic(const QString &discoveryPrefix, const QString &serial, const Sensor &sensor)
{
    return discoveryPrefix + QStringLiteral("/sensor/") + NodeId(serial) + QLatin1Char('/')
           + Latin(sensor.key) + QStringLiteral("/config");
}

QString HomeAssistantStatusTopic(const QString &discoveryPrefix)
{
    return discoveryPrefix + QStringLiteral("/status");
}

int ExpireAfterSeconds(int intervalMs)
{
    // Widened before multiplying so that a long interval does not overflow an int, then rounded up
    // to whole seconds: 2500 ms gives 3. A negative interval counts as 0 and yields the minimum.
    const qint64 ms = qint64(StaleIntervals) * std::max(intervalMs, 0);
    return int(std::max<qint64>(MinExpireAfterSeconds, (ms + 999) / 1000));
}

// StatePayload leaves out a value it does not have, so the template tests for the key first; Home
// Assistant takes 'None' as an unknown state.
QString ValueTemplate(const Sensor &sensor)
{
    const QString key = QStringLiteral("value_json.") + Latin(sensor.key);
    return QStringLiteral("{{ %1 if %1 is defined else 'None' }}").arg(key);
}

// Leaves name and configurationUrl for the caller to set; with an empty name, ConfigPayload makes
// one from the product name and serial.
DeviceInfo DeviceInfoOf(const QString &serial, const QString &productType,
                        const QString &productName, const QString &firmware)
{
    DeviceInfo d;
    d.serial = serial;
    d.productType = productType;
    d.productName = productName;
    d.firmware = firmware;
    return d;
}

DeviceInfo DeviceInfoOf(const Live::Reading &reading)
{
    return DeviceInfoOf(reading.sample.device, reading.sample.type, reading.name, reading.firmware);
}

// The same test as in StatePayload, so it is true just when that payload has the sensor's key.
bool Carries(const Sensor &sensor, const Sample &sample, double stateOfChargePct)
{
    return Has(ValueOf(sensor, sample, stateOfChargePct));
}

QByteArray StatePayload(const Sample &sample, double stateOfChargePct)
{
    QJsonObject state;
    for (const Sensor &sensor : Sensors()) {
        const double v = ValueOf(sensor, sample, stateOfChargePct);
        if (Has(v))
            state.insert(Latin(sensor.key), v);
    }
    if (sample.tariff > 0)
        state.insert(QStringLiteral("tariff"), sample.tariff);
    state.insert(QStringLiteral("time"), QDateTime::fromMSecsSinceEpoch(sample.utcMs, Qt::UTC)
                                             .toString(Qt::ISODateWithMs));
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

QByteArray ConfigPayload(const Settings &settings, const DeviceInfo &device, const Sensor &sensor,
                         int intervalMs)
{
    const QString node = NodeId(device.serial);
    const QString model = device.productName.isEmpty()
                              ? device.productType
                              : device.productName + QStringLiteral(" (") + device.productType
                                    + QLatin1Char(')');
    const QString fallbackName = device.productName + QLatin1Char(' ') + device.serial;
    QJsonObject dev;
    // The same in the configuration of every sensor of this serial, which is how Home Assistant
    // groups them under one device.
    dev.insert(QStringLiteral("identifiers"), QJsonArray{node});
    dev.insert(QStringLiteral("manufacturer"), Latin(Manufacturer));
    dev.insert(QStringLiteral("model"), model);
    dev.insert(QStringLiteral("name"), device.name.isEmpty() ? fallbackName.trimmed() : device.name);
    dev.insert(QStringLiteral("serial_number"), device.serial);
    if (!device.firmware.isEmpty())
        dev.insert(QStringLiteral("sw_version"), device.firmware);
    if (!device.configurationUrl.isEmpty())
        dev.insert(QStringLiteral("configuration_url"), device.configurationUrl);
    QJsonObject origin;
    origin.insert(QStringLiteral("name"), Latin(OriginName));
    origin.insert(QStringLiteral("sw_version"), Latin(Wattwacht::Version));
    origin.insert(QStringLiteral("support_url"), Latin(OriginUrl));
    QJsonObject config;
    config.insert(QStringLiteral("name"), Latin(sensor.name));
    config.insert(QStringLiteral("unique_id"), QString(node + QLatin1Char('_') + Latin(sensor.key)));
    config.insert(QStringLiteral("state_topic"), StateTopic(settings.prefix, device.serial));
    config.insert(QStringLiteral("value_template"), ValueTemplate(sensor));
    config.insert(QStringLiteral("expire_after"), ExpireAfterSeconds(intervalMs));
    config.insert(QStringLiteral("device_class"), Latin(sensor.deviceClass));
    config.insert(QStringLiteral("state_class"), Latin(sensor.stateClass));
    config.insert(QStringLiteral("availability_topic"),
                  AvailabilityTopic(settings.prefix, device.serial));
    config.insert(QStringLiteral("device"), dev);
    config.insert(QStringLiteral("origin"), origin);
    if (sensor.unit)
        config.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(sensor.unit));
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

// An empty retained message makes the broker forget what it kept for the topic, and Home Assistant
// drops a sensor whose configuration is cleared this way. It covers the whole table, whether or
// not a sensor was announced. The prefixes must be those the messages went out with, or the old
// topics stay.
std::vector<Message> RemovalMessages(const Settings &settings, const QString &serial)
{
    std::vector<Message> out;
    for (const Sensor &sensor : Sensors())
        out.push_back({ConfigTopic(settings.discoveryPrefix, serial, sensor), {}, true});
    out.push_back({StateTopic(settings.prefix, serial), {}, true});
    out.push_back({AvailabilityTopic(settings.prefix, serial), {}, true});
    return out;
}

} // namespace Mqtt
