// wwmqttpub --port N [--host H] [--user U] [--prefix P] [--serial S]
//           [--type T] [--interval ms] [--count n] <data reply .json>
// Publishes the reply's readings as device S every interval ms (count times,
// 0: until stopped), with its availability and discovery configs. With a
// user, the password is the first line of standard input (never an
// argument: it would show in the process list).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#include "history/replysample.h"
#include "mqtt/publisher.h"

// The timers and lambdas refer to locals of this function, which stay alive because app.exec()
// runs the event loop inside it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("broker"),
                                  QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("port"),
                                  QStringLiteral("port"), QStringLiteral("1883"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("user"),
                                  QStringLiteral("user"));
    const QCommandLineOption prefix(QStringLiteral("prefix"), QStringLiteral("topic prefix"),
                                    QStringLiteral("prefix"), QStringLiteral("wattwacht"));
    const QCommandLineOption serial(QStringLiteral("serial"), QStringLiteral("serial"),
                                    QStringLiteral("serial"), QStringLiteral("3c39e7a1b2c3"));
    const QCommandLineOption type(QStringLiteral("type"), QStringLiteral("product type"),
                                  QStringLiteral("type"), QStringLiteral("HWE-P1"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("ms"),
                                      QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("readings"),
                                   QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({host, port, user, prefix, serial, type, interval, count});
    parser.addPositionalArgument(QStringLiteral("reply"), QStringLiteral("data reply (.json)"));
    parser.process(app);
    // showHelp() ends the process with the given exit code, so the code below can count on exactly
    // one argument.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    QFile file(parser.positionalArguments().constFirst());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "wwmqttpub: cannot read the reply\n");
        return 2;
    }
    // Read once, before the loop: each tick publishes these same values under a new timestamp.
    // Text that is no JSON object leaves the object empty, and every lookup in it then gives an
    // empty string.
    const QJsonObject reply = QJsonDocument::fromJson(file.readAll()).object();

    Mqtt::Settings settings;
    settings.enabled = true;
    settings.host = parser.value(host);
    settings.port = quint16(parser.value(port).toUInt());
    settings.user = parser.value(user);
    settings.prefix = parser.value(prefix);
    QString password;
    // Read only when a user is given, so a run without one never waits for standard input.
    if (!settings.user.isEmpty())
        password = QTextStream(stdin).readLine();

    Mqtt::DeviceInfo device;
    device.serial = parser.value(serial);
    device.productType = parser.value(type);
    // A reply without a product name falls back to the type, so productType has to be set first.
    device.productName = reply.value(QStringLiteral("product_name")).toString(device.productType);
    device.firmware = reply.value(QStringLiteral("firmware_version")).toString();

    Mqtt::Publisher publisher;
    // Connected before configure(), so that a status reported during that call is printed too.
    QObject::connect(&publisher, &Mqtt::Publisher::statusChanged, &app, [](const QString &text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    publisher.configure(settings, password);

    const int limit = parser.value(count).toInt();
    int sent = 0;
    // Seventeen significant digits are enough for a double to survive the trip through text
    // unchanged. Strings pass as they are; a missing key or a boolean gives an empty string.
    const auto lookup = [&reply](const QString &key) {
        const QJsonValue v = reply.value(key);
        return v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toString();
    };
    const auto tick = [&] {
        const auto sample = History::SampleFromReply(lookup, device.serial, device.productType,
                                                     QDateTime::currentMSecsSinceEpoch());
        const QJsonValue soc = reply.value(QStringLiteral("state_of_charge_pct"));
        // A charge level that is absent or not a number is passed as History::Missing rather than
        // 0, which would read as an empty battery.
        publisher.publish(device, sample, parser.value(interval).toInt(),
                          soc.isDouble() ? soc.toDouble() : History::Missing);
        // With a limit of 0 the left side is already false, so sent is never raised and the
        // program runs until stopped. A count that is no number reads as 0 as well.
        if (limit > 0 && ++sent >= limit)
            QTimer::singleShot(1000, &app, &QCoreApplication::quit);
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, tick);
    timer.start(parser.value(interval).toInt());
    // The repeating timer first fires after a full interval; this extra shot publishes as soon as
    // the event loop starts. With --interval 5000 the readings go out at about 0, 5 and 10
    // seconds.
    QTimer::singleShot(0, &app, tick);
    return app.exec();
}
