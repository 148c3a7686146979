// The simulator as a Windows console process: Ctrl-C, Ctrl-Break and closing
// the console end it; command lines come from standard input, read on a
// thread of their own (a console or pipe handle cannot be watched by the
// event loop) and run on the main thread.
#include "simprocess.h"

#include "simcontrol.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <cstring>

#include <windows.h>

namespace {

BOOL WINAPI OnConsoleEvent(DWORD)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
    return TRUE;
}

class StdinCommands : public QObject
{
public:
    explicit StdinCommands(SimServer *server)
        : m_server(server)
    {
        QPointer<StdinCommands> self(this);
        m_reader = QThread::create([self] {
            char buffer[4096];
            // End of input: keep serving until a stop request ends the program.
            while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
                const QString line = QString::fromLocal8Bit(buffer).trimmed();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, line] {
                        if (self)
                            self->run(line);
                    },
                    Qt::QueuedConnection);
            }
        });
        m_reader->start();
    }

    // The reader may sit in a blocking read for good: it is left to the end
    // of the process rather than waited for.
    ~StdinCommands() override
    {
        if (m_reader->isFinished())
            delete m_reader;
    }

private:
    void run(const QString &line)
    {
        const SimCommandResult result = RunSimCommand(*m_server, line);
        Print(result.ok ? stdout : stderr, result.output);
        if (result.quit)
            QCoreApplication::quit();
    }

    SimServer *m_server;
    QThread *m_reader = nullptr;
};

} // namespace

bool SimIsPrivileged()
{
    // Any user may listen on a low port on Windows.
    return true;
}

bool QuitOnStopRequest(QObject *)
{
    return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

std::unique_ptr<QObject> ReadCommands(SimServer *server)
{
    return std::make_unique<StdinCommands>(server);
}
