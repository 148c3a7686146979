/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal: the handler writes the signal number as one
 * byte to a socket pair, and the notifier has ReadPipe emit StopRequested from the event loop. The
 * descriptors and old handlers are process-wide, so the destructor undoes the constructor's steps
 * in reverse order.
 */
#include "platform/stopsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
struct sigaction g_old[std::size(Handled)];

extern "C" void OnStopSignal(int signalNumber)
{
    // The write may change errno while the interrupted code is about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request: nothing is lost by dropping this.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TStopSignals::TStopSignals(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0)
        return; // another object holds the handlers
    // Non-blocking, so a full buffer cannot hang the handler and ReadPipe's loop ends once it is
    // empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TStopSignals::ReadPipe);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &action, &g_old[i]);
    m_installed = true;
}

TStopSignals::~TStopSignals()
{
    if (!m_installed)
        return;
    // Handlers go back first, so no later signal writes to a closed descriptor.
    for (size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &g_old[i], nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

QString TStopSignals::RequestName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("SIGTERM");
    }
}

void TStopSignals::ReadPipe()
{
    unsigned char byte = 0;
    int last = 0;
    // Waiting requests merge into one: SIGINT followed by SIGTERM emits only SIGTERM.
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last != 0)
        emit StopRequested(last);
}
