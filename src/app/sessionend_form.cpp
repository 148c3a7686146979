// The end of the program that the user did not ask for in the window: a
// logout or shutdown (SIGTERM, SIGHUP), Ctrl-C in a terminal (SIGINT), the
// desktop session ending or the application quitting. Each is a normal close:
// the device file with the daily reference, the history and the links are
// written and stopped as when the window is closed.
#include <QApplication>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "app/mainform.h"
#include "history/recorder.h"
#include "platform/stopsignals.h"

void TMainForm::WatchSessionEnd()
{
    auto *stops = new TStopSignals(this);
    connect(stops, &TStopSignals::StopRequested, this, [this] {
        close();
        // The window may have been hidden behind the mini display or the
        // tray: its close alone need not end the loop.
        QCoreApplication::quit();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!m_closed)
            close();
    });
#ifndef QT_NO_SESSIONMANAGER
    // The session asks to keep what is worth keeping; it may still be
    // cancelled, so the window stays. Its SIGTERM or quit follows.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
        if (m_closed || FirstRun)
            return;
        if (SaveParam)
            SaveDevices();
        if (HistoryRecorder())
            HistoryRecorder()->Flush();
    });
#endif
}
