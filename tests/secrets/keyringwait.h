// Runs a keyring call to its end and hands back what it answered.
#pragma once

#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <utility>

#include "secrets/keyring.h"

namespace KeyringWait {

// Gives back nullopt when the keyring reports the key as not found. A secret that was found but is
// empty still comes back as a value.
inline std::optional<QString> Read(Secrets::Keyring &keyring, const QString &key)
{
    bool done = false;
    std::optional<QString> result;
    keyring.read(key, [&](bool found, const QString &secret) {
        done = true;
        if (found)
            result = secret;
    });
    // Runs the event loop while waiting. A timeout must not return: the callback still points at
    // these locals.
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        qFatal("keyring read did not finish");
    return result;
}

// call gets the completion callback and must pass it on. False means it finished without success.
template <typename Call> bool Run(Call call)
{
    bool done = false, ok = false;
    call([&](bool success) {
        done = true;
        ok = success;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        qFatal("keyring call did not finish");
    return ok;
}

} // namespace KeyringWait
