#include "mqtt/messages.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "mqtt/settings.h"

namespace Mqtt {
namespace {

using namespace History;

QString Latin(const char *text)
{
    return QString::fromLatin1(text);
}

double ValueOf(const Sensor &sensor, const Sample &sample, double stateOfChargePct)
{
    return sensor.quantity == StateOfCharge ? stateOfChargePct : sample.v[sensor.quantity];
}

} // namespace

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

QString TopicLevel(const QString &serial)
{
    QString level = serial.trimmed();
    for (const char c : {'/', '+', '#', '\0'})
        level.replace(QLatin1Char(c), QLatin1Char('_'));
    return level.isEmpty() ? QStringLiteral("_") : level;
}

QString NodeId(const QString &serial)
{
    QString id = serial.trimmed();
    for (QChar &c : id) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                           || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                           || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!plain)
            c = QLatin1Char('_');
    }
    return QStringLiteral("wattwacht_") + id;
}

QString StateTopic(const QString &prefix, const QString &serial)
{
    return prefix + QLatin1Char('/') + TopicLevel(serial) + QStringLiteral("/state");
}

QString AvailabilityTopic(const QString &prefix, const QString &serial)
{
    return prefix + QLatin1Char('/') + TopicLevel(serial) + QStringLiteral("/availability");
}

QString ConfigTopic(const QString &serial, const Sensor &sensor)
{
    return Latin(DiscoveryPrefix) + QStringLiteral("/sensor/") + NodeId(serial) + QLatin1Char('/')
           + Latin(sensor.key) + QStringLiteral("/config");
}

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

QByteArray ConfigPayload(const QString &prefix, const DeviceInfo &device, const Sensor &sensor)
{
    const QString node = NodeId(device.serial);
    const QString model = device.productName.isEmpty()
                              ? device.productType
                              : device.productName + QStringLiteral(" (") + device.productType
                                    + QLatin1Char(')');
    const QString fallbackName = device.productName + QLatin1Char(' ') + device.serial;
    QJsonObject dev;
    dev.insert(QStringLiteral("identifiers"), QJsonArray{node});
    dev.insert(QStringLiteral("manufacturer"), Latin(Manufacturer));
    dev.insert(QStringLiteral("model"), model);
    dev.insert(QStringLiteral("name"), device.name.isEmpty() ? fallbackName.trimmed() : device.name);
    if (!device.firmware.isEmpty())
        dev.insert(QStringLiteral("sw_version"), device.firmware);
    QJsonObject config;
    config.insert(QStringLiteral("name"), Latin(sensor.name));
    config.insert(QStringLiteral("unique_id"), QString(node + QLatin1Char('_') + Latin(sensor.key)));
    config.insert(QStringLiteral("state_topic"), StateTopic(prefix, device.serial));
    config.insert(QStringLiteral("value_template"),
                  QString(QStringLiteral("{{ value_json.") + Latin(sensor.key)
                          + QStringLiteral(" }}")));
    config.insert(QStringLiteral("device_class"), Latin(sensor.deviceClass));
    config.insert(QStringLiteral("state_class"), Latin(sensor.stateClass));
    config.insert(QStringLiteral("availability_topic"), AvailabilityTopic(prefix, device.serial));
    config.insert(QStringLiteral("device"), dev);
    if (sensor.unit)
        config.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(sensor.unit));
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

std::vector<Message> RemovalMessages(const QString &prefix, const QString &serial)
{
    std::vector<Message> out;
    for (const Sensor &sensor : Sensors())
        out.push_back({ConfigTopic(serial, sensor), {}, true});
    out.push_back({StateTopic(prefix, serial), {}, true});
    out.push_back({AvailabilityTopic(prefix, serial), {}, true});
    return out;
}

} // namespace Mqtt
