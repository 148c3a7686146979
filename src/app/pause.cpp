#include "app/mainform.h"
#include "app/cursor.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {
int g_pauseDepth = 0;
}

int PauseDepth()
{
    return g_pauseDepth;
}

void Pause(quint32 milliseconds)
{
    if (milliseconds == 0)
        return;
    // A local event loop that the timer ends: events keep flowing (timers,
    // clicks, the workers' hand-over steps) and nothing spins meanwhile.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(qMin<quint32>(milliseconds, quint32(INT_MAX))));
    ++g_pauseDepth;
    loop.exec(QEventLoop::AllEvents);
    --g_pauseDepth;
}
