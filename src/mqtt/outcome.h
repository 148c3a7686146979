// What became of a connection to the broker, and how the user is told.
#pragma once

#include <QString>

#include "engine/backoff.h"

namespace Mqtt {

enum class Outcome {
    Ok,
    Refused,       // nothing listens there, or the broker turned the client away
    NotAuthorised, // wrong user name or password
    TlsFailure,    // the secure connection could not be made (certificate, CA file)
    HostNotFound,
    Timeout,
    Lost,          // the connection was there and broke off
    Invalid,       // settings the library does not accept
};

// From the return code of a connect (and errno when it was a system error).
Outcome OutcomeOfConnect(int mosquittoRc, int error);
// From the broker's answer to the connect (its return code).
Outcome OutcomeOfConnack(int rc);

// One Dutch sentence for the user.
QString OutcomeText(Outcome outcome, const QString &host, quint16 port);

// The waits between attempts to reach the broker: from the first doubling up
// to the last, reset once a connection is made.
class Backoff : public TBackoffWaits
{
public:
    static constexpr int FirstMs = 1000;
    static constexpr int LastMs = 60000;
    Backoff()
        : TBackoffWaits(FirstMs, LastMs)
    {
    }
};

} // namespace Mqtt
