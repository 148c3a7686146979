// What the simulator needs of the system it runs on: whether it may take the
// low ports, stopping on the system's requests, and command lines from its
// standard input. One file per system.
#pragma once

#include <QObject>
#include <QString>

#include <cstdio>
#include <memory>

class SimServer;

// One text to a stream, flushed at once (the tests read it line by line).
inline void Print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// True when the process may listen on ports below 1024 without asking.
bool SimIsPrivileged();

// Quits the application when the system asks the process to stop (Ctrl-C,
// SIGTERM, the console closing). False when that cannot be set up.
bool QuitOnStopRequest(QObject *context);

// Reads command lines from standard input while the event loop runs and
// runs them on the server; lives as long as the returned object.
std::unique_ptr<QObject> ReadCommands(SimServer *server);
