// The system's requests to stop on Windows: Ctrl-C and Ctrl-Break in the
// console (reported as SIGINT), the console closed, the user logging off or
// the machine shutting down (reported as SIGTERM). The console handler runs
// on a thread of its own; it posts the request to the object's thread. For
// the closing kinds Windows ends the process as soon as the handler returns,
// so the handler waits until the object is gone (the recorder has stopped
// and written its history by then) or the system's grace time runs out.
// A WM_CLOSE sent to the main thread (taskkill without /F, or another
// program's QProcess::terminate) asks the same as a closed console.
#include "platform/stopsignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <csignal>

#include <windows.h>

namespace {

QPointer<TStopSignals> g_receiver;
std::atomic<bool> g_installed{false};
HANDLE g_finished = nullptr;

// Windows allows about five seconds after a close event; a little less, so
// that the handler returns before the process is ended without it.
constexpr DWORD CloseGraceMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    int number = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        number = SIGINT;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        number = SIGTERM;
        break;
    default:
        return FALSE;
    }
    if (!g_installed.load())
        return FALSE;
    QMetaObject::invokeMethod(g_receiver.data(), "StopRequested", Qt::QueuedConnection,
                              Q_ARG(int, number));
    if (number == SIGTERM && g_finished != nullptr)
        WaitForSingleObject(g_finished, CloseGraceMs);
    return TRUE;
}

// WM_CLOSE as a thread message: a console program has no window to get it.
class CloseMessageFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd != nullptr || msg->message != WM_CLOSE || !g_installed.load())
            return false;
        QMetaObject::invokeMethod(g_receiver.data(), "StopRequested", Qt::QueuedConnection,
                                  Q_ARG(int, SIGTERM));
        return true;
    }
};

CloseMessageFilter g_closeFilter;

} // namespace

TStopSignals::TStopSignals(QObject *parent)
    : QObject(parent)
{
    if (g_installed.load())
        return; // another object holds the handler
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_receiver = this;
    if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) {
        CloseHandle(g_finished);
        g_finished = nullptr;
        g_receiver = nullptr;
        return;
    }
    g_installed = true;
    m_installed = true;
    if (auto *app = QCoreApplication::instance())
        app->installNativeEventFilter(&g_closeFilter);
}

TStopSignals::~TStopSignals()
{
    if (!m_installed)
        return;
    g_installed = false;
    if (auto *app = QCoreApplication::instance())
        app->removeNativeEventFilter(&g_closeFilter);
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_receiver = nullptr;
    // A handler waiting for a close may let the process end now.
    SetEvent(g_finished);
}

QString TStopSignals::RequestName(int signalNumber)
{
    return signalNumber == SIGINT ? QStringLiteral("Ctrl-C") : QStringLiteral("console gesloten");
}

void TStopSignals::ReadPipe()
{
}
