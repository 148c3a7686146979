// Why a device gave no reading, as a value: the kind decides what is done
// about it; the text is for the log and the user, never to be compared.
#pragma once

#include <QString>

struct THttpResult;

namespace Live {

enum class FailureKind {
    None,
    NoAnswer,      // no complete reply within the time limit
    Connection,    // refused, broken off, unreachable, not an address
    Certificate,   // the device's certificate did not pass; nothing was sent
    TokenRefused,  // the device refused its token (HTTP 401)
    HttpStatus,    // another status than 200
    NotData,       // a reply that is no JSON object
    NoSerial,      // a basic information reply without a serial
    Stopped,       // the session was stopped while asking
};

struct Failure
{
    FailureKind kind = FailureKind::None;
    int httpStatus = 0; // with HttpStatus and TokenRefused
    QString text;       // in the engine's words, for the log

    bool ok() const { return kind == FailureKind::None; }
};

inline constexpr int HttpOk = 200;
inline constexpr int HttpUnauthorised = 401;

// The failure a reply stands for; None for a JSON object with status 200.
Failure FailureOf(const THttpResult &reply);

} // namespace Live
