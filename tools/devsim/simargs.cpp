/*
 * Turns the command line into checked options and derives the port a device listens on and the
 * serial it is announced with. ParseSimArguments walks the arguments once and hands each one that
 * is not an option to ParseDeviceArg, which settles type, API and address. Parsing stops at the
 * first error and leaves the options partly filled, so they count only after a true result.
 */
#include "simargs.h"

#include "fixtures.h"
#include "simserver.h"

namespace {

bool ParsePort(const QString &text, int *port)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // Port 0 passes and stands for any free port. On failure *port keeps its old value.
    if (!ok || value < 0 || value > 65535)
        return false;
    *port = value;
    return true;
}

// Returns false in every case, so a caller can set the reason and leave in one statement.
bool Fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool ParseDeviceArg(const QString &text, int number, SimDeviceArg *arg, QString *error)
{
    *arg = SimDeviceArg();
    const QLatin1String secondApi("v2:");
    const bool v2 = text.startsWith(secondApi);
    const QString rest = v2 ? text.mid(secondApi.size()) : text;
    const qsizetype at = rest.indexOf(u'@');
    arg->productType = at < 0 ? rest : rest.left(at);
    const bool first = SimFixtures::HasProductType(arg->productType, SimApi::V1);
    const bool second = SimFixtures::HasProductType(arg->productType, SimApi::V2);
    // With the prefix the second API must know the type; without it, either API will do.
    if (v2 ? !second : !first && !second) {
        return Fail(error, QStringLiteral("unknown product type \"%1\" (known: %2; after v2: %3)")
                               .arg(arg->productType, SimFixtures::ProductTypes().join(u", "),
                                    SimFixtures::ProductTypes(SimApi::V2).join(u", ")));
    }
    // A type that only the second API knows gets it without the prefix; a type known to both needs
    // "v2:" for that.
    arg->api = v2 || !first ? SimApi::V2 : SimApi::V1;
    if (at < 0) {
        if (number < 1 || number > 254)
            return Fail(error, QStringLiteral("too many devices for default addresses"));
        arg->address = QHostAddress(QStringLiteral("127.0.0.%1").arg(number + 1));
        return true;
    }
    QString host = rest.mid(at + 1);
    const qsizetype colon = host.indexOf(u':');
    if (colon >= 0) {
        if (!ParsePort(host.mid(colon + 1), &arg->port))
            return Fail(error, QStringLiteral("bad port in \"%1\"").arg(text));
        host.truncate(colon);
    }
    if (!arg->address.setAddress(host) || arg->address.protocol() != QAbstractSocket::IPv4Protocol)
        return Fail(error, QStringLiteral("bad address in \"%1\"").arg(text));
    // Keeps the simulated devices reachable from this machine only.
    if (!IsLoopbackV4(arg->address))
        return Fail(error, QStringLiteral("%1 is not a loopback address; only 127.x.y.z is allowed").arg(host));
    return true;
}

bool ParseSimArguments(const QStringList &arguments, SimOptions *options, QString *error)
{
    *options = SimOptions();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == u"--live") {
            options->live = true;
        } else if (arg == u"--announce" || arg == u"--announce=v1") {
            options->announce = true;
        } else if (arg == u"--announce=v1+v2") {
            options->announce = true;
            options->announceSecondApi = true;
        } else if (arg == u"--help" || arg == u"-h") {
            options->help = true;
        } else if (arg == u"--port" || arg.startsWith(u"--port=")) {
            QString value;
            if (arg == u"--port") {
                // Moves on to the value, so the loop does not read it again as a device.
                if (++i >= arguments.size())
                    return Fail(error, QStringLiteral("--port needs a number"));
                value = arguments.at(i);
            } else {
                // 7 is the length of "--port=".
                value = arg.mid(7);
            }
            if (!ParsePort(value, &options->port))
                return Fail(error, QStringLiteral("bad port \"%1\"").arg(value));
        } else if (arg == u"--tls-cert" || arg == u"--tls-key") {
            // The next argument is taken as it stands, even if it starts with a dash; main finds
            // out whether the file can be read.
            if (++i >= arguments.size())
                return Fail(error, QStringLiteral("%1 needs a file").arg(arg));
            (arg == u"--tls-cert" ? options->tlsCert : options->tlsKey) = arguments.at(i);
        } else if (arg.startsWith(u'-')) {
            return Fail(error, QStringLiteral("unknown option \"%1\"").arg(arg));
        } else {
            SimDeviceArg device;
            // Devices with an address of their own count too: a plain type after one such device
            // is number 2 and gets 127.0.0.3.
            if (!ParseDeviceArg(arg, int(options->devices.size()) + 1, &device, error))
                return false;
            options->devices.append(device);
        }
    }
    // Checked after the loop, since the two options may come in either order and far apart.
    if (options->tlsCert.isEmpty() != options->tlsKey.isEmpty())
        return Fail(error, QStringLiteral("--tls-cert and --tls-key go together"));
    // Help works without devices, but an error earlier in the loop still comes first.
    if (options->devices.isEmpty() && !options->help)
        return Fail(error, QStringLiteral("no devices given"));
    return true;
}

quint16 EffectivePort(const SimDeviceArg &arg, const SimOptions &options, bool root)
{
    // The device's own port wins over --port, and a negative number means not given. An explicit 0
    // therefore counts as a choice and overrides both --port and the default.
    if (arg.port >= 0)
        return quint16(arg.port);
    if (options.port >= 0)
        return quint16(options.port);
    // Ports below 1024 usually need root on Linux, so other users get any free port.
    return root ? 80 : 0;
}

QString AnnouncedSerial(const QString &recordedSerial, const QHostAddress &address)
{
    constexpr quint32 LowBits = 0xffffff;
    return recordedSerial.left(6) + QStringLiteral("%1").arg(uint(address.toIPv4Address() & LowBits), 6, 16, QLatin1Char('0'));
}

QString SimUsage()
{
    // The type lists come from the fixtures, but the options are plain text and must be kept in
    // step with ParseSimArguments by hand.
    return QStringLiteral(
               "usage: wwsim [--live] [--port N] [--announce[=v1+v2]] [--tls-cert FILE --tls-key FILE] DEVICE...\n"
               "  DEVICE   TYPE, TYPE@127.x.y.z or TYPE@127.x.y.z:PORT, each after v2: for the\n"
               "           second API; TYPE one of: %1; after v2: %2\n"
               "  --live   changing readings instead of the recorded ones\n"
               "  --port N port for devices that name none (default 80 as root, else any free port)\n"
               "  --announce       announce the devices through the Avahi daemon (mDNS), each with\n"
               "                   a serial of its own; =v1+v2 also announces the second API\n"
               "  --tls-cert FILE --tls-key FILE  devices on port 443 speak TLS with this certificate\n"
               "                   and key (PEM), and want a token (the second API)\n"
               "Commands on stdin: fault ADDR MODE [MS], random ADDR PROBABILITY [SEED], data ADDR FILE,\n"
               "  live ADDR on|off, power ADDR WATTS|off, stats ADDR, serial ADDR SERIAL, swap ADDR ADDR, button ADDR, revoke ADDR,\n"
               "  push ADDR none|refuse|huge|garbage|kill,\n"
               "  list, help, quit\n")
        .arg(SimFixtures::ProductTypes().join(u' '), SimFixtures::ProductTypes(SimApi::V2).join(u' '));
}
