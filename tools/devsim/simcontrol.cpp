/*
 * Runs one line of text against the server and returns what to print. The line is split at spaces
 * and passes through stages: commands without a single target device come first, then the name is
 * checked, the device looked up, and finally a value demanded. Later stages rely on the earlier
 * ones, so words.at(1), the device and words.at(2) need no further check there. The order of the
 * branches therefore matters. Bad input gives an error text and leaves the program running; only
 * quit and exit set the quit flag.
 */
#include "simcontrol.h"

#include <cmath>

#include "simargs.h"
#include "fixtures.h"
#include "simserver.h"

#include <QHash>
#include <QStringList>

namespace {

SimCommandResult Error(const QString &text)
{
    return {false, false, QStringLiteral("error: ") + text + u'\n'};
}

SimCommandResult Ok(const QString &text = QStringLiteral("ok"))
{
    return {true, false, text + u'\n'};
}

// "127.0.0.2" or "127.0.0.2:8080".
SimDevice *FindDevice(SimServer &server, const QString &where)
{
    QString host = where;
    quint16 port = 0;
    const qsizetype colon = where.indexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        port = where.mid(colon + 1).toUShort(&ok);
        // Port 0 is what the server is asked for when none was typed, so a typed ":0" is refused
        // instead of being taken for that. Text such as ":abc" or ":70000" fails in toUShort().
        if (!ok || port == 0)
            return nullptr;
        host.truncate(colon);
    }
    const QHostAddress address(host);
    return address.isNull() ? nullptr : server.device(address, port);
}

QString Describe(const SimDevice *device)
{
    QString text = device->productType() + u' ' + device->baseUrl() + QStringLiteral(" fault=")
                   + SimFaultName(device->fault()) + QStringLiteral(" data=") + device->dataFile();
    if (device->live())
        text += QStringLiteral(" live");
    return text;
}

// Lists each method and path once, in the order of its first entry in the log. The number comes
// from the device's counters and not from the log, so it still includes requests whose entries
// were dropped. Two GET /api and one PUT give "3 requests", then a line with 2 and a line with 1.
QString Stats(const SimDevice *device)
{
    QStringList counted;
    QStringList lines;
    for (const SimLogEntry &entry : device->requestLog()) {
        const QString key = QString::fromLatin1(entry.method + ' ' + entry.path);
        if (counted.contains(key))
            continue;
        counted << key;
        lines << QStringLiteral("  %1 %2").arg(device->requestCount(entry.method, entry.path)).arg(key);
    }
    lines.prepend(QStringLiteral("%1 requests").arg(device->totalRequests()));
    const QByteArray put = device->lastPutBody();
    // lastPutBody() returns a null array when the log holds no PUT, and the line is then left out.
    if (!put.isNull())
        lines << QStringLiteral("  last PUT body: ") + QString::fromUtf8(put);
    return lines.join(u'\n');
}

} // namespace

SimCommandResult RunSimCommand(SimServer &server, const QString &line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    // A blank line succeeds without output, not even "ok".
    if (words.isEmpty())
        return {true, false, QString()};
    const QString command = words.first().toLower();
    if (command == u"quit" || command == u"exit")
        return {true, true, QString()};
    if (command == u"help")
        return Ok(SimUsage().trimmed());
    if (command == u"list") {
        QStringList lines;
        for (const SimDevice *device : server.devices())
            lines << Describe(device);
        return Ok(lines.join(u'\n'));
    }

    if (command == u"swap") {
        // The lookups are chained: with fewer than three words a stays null and b is not looked
        // up, so at() never reads past the end. Comparing a with b catches one device named twice,
        // for instance once with its port.
        SimDevice *a = words.size() > 2 ? FindDevice(server, words.at(1)) : nullptr;
        SimDevice *b = a ? FindDevice(server, words.at(2)) : nullptr;
        if (!a || !b || a == b)
            return Error(QStringLiteral("swap needs the addresses of two devices"));
        QString reason;
        if (!server.swapAddresses(a, b, &reason))
            return Error(reason);
        return Ok();
    }
    // The name is checked before the number of words, so a mistyped command is reported as unknown
    // and not as lacking an address. The code after the last branch takes whatever is left as
    // "live"; a name added here without its own branch would end up there.
    const QStringList known{QStringLiteral("fault"), QStringLiteral("random"), QStringLiteral("data"),
                            QStringLiteral("live"), QStringLiteral("stats"), QStringLiteral("serial"),
                            QStringLiteral("button"), QStringLiteral("revoke"), QStringLiteral("push"),
                            QStringLiteral("power")};
    if (!known.contains(command))
        return Error(QStringLiteral("unknown command \"%1\"; try help").arg(command));
    if (words.size() < 2)
        return Error(QStringLiteral("%1 needs an address").arg(command));
    SimDevice *device = FindDevice(server, words.at(1));
    if (!device)
        return Error(QStringLiteral("no device at %1").arg(words.at(1)));

    if (command == u"stats")
        return Ok(Stats(device));
    if (command == u"button" || command == u"revoke") {
        // The device consults its pairing only when it has a certificate, so for others these
        // commands report an error instead of doing nothing unnoticed.
        if (!device->secure())
            return Error(QStringLiteral("%1 does not speak TLS").arg(words.at(1)));
        if (command == u"button")
            device->pressButton();
        else
            device->revokeTokens();
        return Ok();
    }
    if (words.size() < 3)
        return Error(QStringLiteral("%1 needs a value").arg(command));
    const QString value = words.at(2);

    if (command == u"push") {
        if (!device->secure())
            return Error(QStringLiteral("%1 does not speak TLS").arg(words.at(1)));
        // This one acts once on the sessions now open and is not stored, while the values below
        // stay set until changed.
        if (value == u"kill") {
            device->killPushSessions();
            return Ok();
        }
        static const QHash<QString, SimPushFault> faults{{QStringLiteral("none"), SimPushFault::None},
                                                         {QStringLiteral("refuse"), SimPushFault::Refuse},
                                                         {QStringLiteral("huge"), SimPushFault::Huge},
                                                         {QStringLiteral("garbage"), SimPushFault::Garbage}};
        if (!faults.contains(value))
            return Error(QStringLiteral("push takes none, refuse, huge, garbage or kill"));
        device->setPushFault(faults.value(value));
        return Ok();
    }
    if (command == u"power") {
        if (value == u"off") {
            device->setPower(std::nullopt);
            return Ok();
        }
        bool ok = false;
        const double watts = value.toDouble(&ok);
        if (!ok || !std::isfinite(watts))
            return Error(QStringLiteral("power takes watts (negative for delivery) or off"));
        device->setPower(watts);
        return Ok();
    }
    if (command == u"serial") {
        device->setSerial(value);
        return Ok();
    }
    if (command == u"fault") {
        SimFault fault = SimFault::None;
        if (!SimFaultFromName(value, &fault))
            return Error(QStringLiteral("unknown fault \"%1\" (known: %2)").arg(value, SimFaultNames().join(u' ')));
        if (words.size() > 3) {
            bool ok = false;
            const int ms = words.at(3).toInt(&ok);
            if (!ok || ms < 0 || fault != SimFault::Slow)
                return Error(QStringLiteral("a delay in ms goes only with slow"));
            device->setSlowDelay(ms);
        }
        device->setFault(fault);
        return Ok();
    }
    if (command == u"random") {
        bool ok = false;
        const double probability = value.toDouble(&ok);
        if (!ok || probability < 0 || probability > 1)
            return Error(QStringLiteral("probability must lie between 0 and 1"));
        // The fixed default makes the same command draw the same sequence of faults again.
        quint32 seed = 1;
        if (words.size() > 3) {
            seed = words.at(3).toUInt(&ok);
            if (!ok)
                return Error(QStringLiteral("bad seed \"%1\"").arg(words.at(3)));
        }
        device->setRandomFaults(probability, seed);
        return Ok();
    }
    if (command == u"data") {
        if (!device->setDataFile(value)) {
            return Error(QStringLiteral("%1 has no %2 (known: %3)")
                             .arg(device->productType(), value,
                                  SimFixtures::DataFiles(device->productType(), device->api()).join(u' ')));
        }
        return Ok();
    }
    // live
    if (value != u"on" && value != u"off")
        return Error(QStringLiteral("live takes on or off"));
    device->setLive(value == u"on");
    return Ok();
}
