// The simulator as a POSIX process: SIGINT and SIGTERM end it through a
// pipe read in the event loop; command lines come from stdin.
#include "simprocess.h"

#include "simcontrol.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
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

bool SimIsPrivileged()
{
    return ::geteuid() == 0;
}

bool QuitOnStopRequest(QObject *context)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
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
    return true;
}

std::unique_ptr<QObject> ReadCommands(SimServer *server)
{
    return std::make_unique<StdinCommands>(server);
}
