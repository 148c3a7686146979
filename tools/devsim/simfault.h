// The ways a simulated device can misbehave.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

enum class SimFault {
    None,    // answer normally
    Refuse,  // stop listening: connects are refused
    Hang,    // accept and read the request, never answer
    Slow,    // answer normally after a delay
    Http500, // status 500
    Http503, // status 503
    Garbage, // status 200 with a body that is not JSON
    Cutoff,  // status 200, Content-Length larger than what is sent, then close
    Empty,   // status 200 with an empty body
    Reorder, // status 200, the same JSON members in reverse order
    Huge,    // status 200 with a multi-megabyte (or endless) body
};

// "none", "refuse", "hang", ... as typed on the control channel.
QString SimFaultName(SimFault fault);
// Parses a name; false when the name is unknown.
bool SimFaultFromName(const QString &name, SimFault *fault);
QStringList SimFaultNames();

// Faults that replace the reply, so the device does not act on the request.
bool SimFaultSkipsAction(SimFault fault);

// The faults a random-fault draw picks from when no list is given: those that
// each request can show on its own and that end within a few seconds.
QList<SimFault> DefaultRandomFaults();
