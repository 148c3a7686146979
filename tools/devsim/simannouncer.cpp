/*
 * Builds the names and TXT records under which one simulated device is announced, from the
 * arguments alone and without contact to a daemon. DeviceServices gives both services the same
 * instance name, and SimHostName derives the host name from the address.
 */
#include "simannouncer.h"

namespace {

// The second API's certificate names by product type.
QString CertificateType(const QString &productType)
{
    if (productType == u"HWE-P1")
        return QStringLiteral("p1dongle");
    if (productType == u"HWE-SKT")
        return QStringLiteral("energysocket");
    if (productType == u"HWE-WTR")
        return QStringLiteral("watermeter");
    if (productType == u"HWE-DSP")
        return QStringLiteral("display");
    // A type not listed above counts as an energy meter.
    return QStringLiteral("energymeter");
}

// The second service carries this fixed port, whatever port the caller passes for the first.
constexpr quint16 SecondApiPort = 443;

QByteArray Record(const char *key, const QString &value)
{
    return QByteArray(key) + '=' + value.toUtf8();
}

} // namespace

QList<SimService> DeviceServices(const QString &productType, const QString &productName,
                                 const QString &serial, quint16 port, bool secondApi,
                                 bool apiEnabled)
{
    // "HWE-P1" with a serial ending in 00000a becomes "hwep1-00000A"; the serial in the TXT
    // records keeps its case.
    const QString name = productType.toLower().remove(u'-') + u'-' + serial.right(6).toUpper();
    QList<SimService> services;
    services.append({QStringLiteral("_hwenergy._tcp"), name, port,
                     {Record("api_enabled", apiEnabled ? QStringLiteral("1") : QStringLiteral("0")),
                      Record("path", QStringLiteral("/api/v1")), Record("serial", serial),
                      Record("product_name", productName), Record("product_type", productType)}});
    if (secondApi) {
        services.append(
            {QStringLiteral("_homewizard._tcp"), name, SecondApiPort,
             {Record("api_version", QStringLiteral("2.0.0")),
              Record("id", QStringLiteral("appliance/") + CertificateType(productType) + u'/' + serial),
              Record("serial", serial), Record("product_name", productName),
              Record("product_type", productType)}});
    }
    return services;
}

QString SimHostName(const QHostAddress &address)
{
    // The dots become hyphens because each dot in a host name would start a new label.
    return QStringLiteral("wwsim-") + address.toString().replace(u'.', u'-') + QStringLiteral(".local");
}
