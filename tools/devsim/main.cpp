// wwsim: HomeWizard-style devices on loopback addresses, for trying the
// program without hardware. Runs until SIGINT/SIGTERM or "quit" on stdin.
#include "simannouncer.h"
#include "simargs.h"
#include "simcontrol.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
constexpr quint16 SecondApiPort = 443;

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

void Print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Reads command lines from stdin while the event loop runs.
class StdinCommands : public QObject
{
public:
    explicit StdinCommands(SimServer *server)
        : m_server(server)
        , m_notifier(STDIN_FILENO, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &StdinCommands::readSome);
    }

private:
    void readSome()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // End of input: keep serving until a signal ends the program.
            m_notifier.setEnabled(false);
            return;
        }
        m_pending.append(buffer, n);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            const SimCommandResult result = RunSimCommand(*m_server, line);
            Print(result.ok ? stdout : stderr, result.output);
            if (result.quit) {
                QCoreApplication::quit();
                return;
            }
        }
    }

    SimServer *m_server;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wwsim"));

    SimOptions options;
    QString error;
    if (!ParseSimArguments(app.arguments().mid(1), &options, &error)) {
        Print(stderr, QStringLiteral("wwsim: ") + error + u'\n' + SimUsage());
        return 2;
    }
    if (options.help) {
        Print(stdout, SimUsage());
        return 0;
    }

    QSslConfiguration tls;
    if (!options.tlsCert.isEmpty()) {
        QFile certFile(options.tlsCert);
        QFile keyFile(options.tlsKey);
        const QList<QSslCertificate> certs = certFile.open(QIODevice::ReadOnly)
                                                 ? QSslCertificate::fromData(certFile.readAll(), QSsl::Pem)
                                                 : QList<QSslCertificate>();
        const QByteArray keyBytes = keyFile.open(QIODevice::ReadOnly) ? keyFile.readAll() : QByteArray();
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (certs.isEmpty() || key.isNull()) {
            Print(stderr, QStringLiteral("wwsim: cannot read the certificate or key\n"));
            return 1;
        }
        tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(certs);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    }

    const bool root = ::geteuid() == 0;
    SimServer server;
    for (const SimDeviceArg &arg : std::as_const(options.devices)) {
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
    SimAnnouncer announcer;
    if (options.announce) {
        if (!announcer.start(&error)) {
            Print(stderr, QStringLiteral("wwsim: cannot announce: ") + error + u'\n');
            return 1;
        }
        for (SimDevice *device : server.devices()) {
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
    for (const SimDevice *device : server.devices())
        Print(stdout, device->productType() + u' ' + device->baseUrl()
                          + (options.announce ? u' ' + device->serial() : QString()) + u'\n');

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) {
        Print(stderr, QStringLiteral("wwsim: cannot set up signal handling\n"));
        return 1;
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    StdinCommands commands(&server);
    const int code = app.exec();
    server.stop();
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    return code;
}
