// wwsim: HomeWizard-style devices on loopback addresses, for trying the
// program without hardware. Runs until SIGINT/SIGTERM or "quit" on stdin.
#include "simannouncer.h"
#include "simprocess.h"
#include "simargs.h"
#include "simcontrol.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

#include <cstdio>

namespace {

// Devices on this port, and no others, get the TLS configuration in main.
constexpr quint16 SecondApiPort = 443;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wwsim"));

    SimOptions options;
    QString error;
    if (!ParseSimArguments(app.arguments().mid(1), &options, &error)) {
        Print(stderr, QStringLiteral("wwsim: ") + error + u'\n' + SimUsage());
        // Exit code 2 means a bad command line; failures after parsing give 1.
        return 2;
    }
    if (options.help) {
        Print(stdout, SimUsage());
        return 0;
    }

    // Stays null when no certificate was named, which is what the device loop tests.
    QSslConfiguration tls;
    if (!options.tlsCert.isEmpty()) {
        QFile certFile(options.tlsCert);
        QFile keyFile(options.tlsKey);
        const QList<QSslCertificate> certs = certFile.open(QIODevice::ReadOnly)
                                                 ? QSslCertificate::fromData(certFile.readAll(), QSsl::Pem)
                                                 : QList<QSslCertificate>();
        const QByteArray keyBytes = keyFile.open(QIODevice::ReadOnly) ? keyFile.readAll() : QByteArray();
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        // The PEM text is tried as an RSA key first and as an EC key second. A key file that
        // cannot be opened gives empty bytes, so both tries end in a null key and the error below.
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (certs.isEmpty() || key.isNull()) {
            Print(stderr, QStringLiteral("wwsim: cannot read the certificate or key\n"));
            return 1;
        }
        tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(certs);
        tls.setPrivateKey(key);
        // Clients are not asked for a certificate of their own.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    }

    const bool root = SimIsPrivileged();
    SimServer server;
    for (const SimDeviceArg &arg : std::as_const(options.devices)) {
        // Devices get their live and TLS settings here, before server.start opens them to clients.
        SimDevice *device = server.addDevice(arg.productType, arg.address, EffectivePort(arg, options, root), &error,
                                             arg.api);
        if (!device) {
            Print(stderr, QStringLiteral("wwsim: ") + error + u'\n');
            return 1;
        }
        device->setLive(options.live);
        if (!tls.isNull() && EffectivePort(arg, options, root) == SecondApiPort)
            device->setTls(tls);
    }
    if (!server.start(&error)) {
        Print(stderr, QStringLiteral("wwsim: cannot listen on ") + error + u'\n');
        return 1;
    }
    // Announcing follows server.start, because a device may have asked for port 0, any free port,
    // and the services must carry the port it really got.
    SimAnnouncer announcer;
    if (options.announce) {
        if (!announcer.start(&error)) {
            Print(stderr, QStringLiteral("wwsim: cannot announce: ") + error + u'\n');
            return 1;
        }
        for (SimDevice *device : server.devices()) {
            // The serial must be set before DeviceServices runs, since the instance name and TXT
            // records are built from it. Taking it from the address keeps two devices of one type
            // apart.
            device->setSerial(AnnouncedSerial(device->serial(), device->address()));
            const QList<SimService> services =
                DeviceServices(device->productType(), device->productName(), device->serial(),
                               device->port(), options.announceSecondApi);
            if (announcer.publish(device->address(), services, &error) < 0) {
                Print(stderr, QStringLiteral("wwsim: cannot announce: ") + error + u'\n');
                return 1;
            }
        }
    }
    // Printed only once the devices listen and, if asked for, have been handed to the announcer,
    // so the URLs can be used right away.
    for (const SimDevice *device : server.devices())
        Print(stdout, device->productType() + u' ' + device->baseUrl()
                          + (options.announce ? u' ' + device->serial() : QString()) + u'\n');

    if (!QuitOnStopRequest(&app)) {
        Print(stderr, QStringLiteral("wwsim: cannot set up signal handling\n"));
        return 1;
    }
    // Held until main returns, so commands are read while the event loop runs. As a later local it
    // is destroyed before the announcer and the server it points to.
    const std::unique_ptr<QObject> commands = ReadCommands(&server);
    const int code = app.exec();
    // The server stops first; the announcer withdraws its records afterwards, in its destructor.
    server.stop();
    return code;
}
