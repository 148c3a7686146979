/*
 * Turns a simulated socket's state into JSON and back, and applies PUT bodies to it. A body must
 * first parse to an object, then name a known member, then hold values of the right kind and
 * range; only after that is the lock weighed against the current state. Changes gather in a copy
 * that is stored once all checks have passed, so a refusal leaves the caller's state untouched.
 */
#include "socketstate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

QByteArray BoolText(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

SimStateReply Refused(int status, int id, const QByteArray &description)
{
    return {status, SimErrorJson(id, description)};
}

} // namespace

SimSocketState SocketStateFromJson(const QByteArray &json)
{
    SimSocketState state;
    // Text that does not parse yields an empty object, so each member below keeps the default
    // already in state, as does one of the wrong type.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    state.powerOn = object.value(QLatin1String("power_on")).toBool(state.powerOn);
    state.switchLock = object.value(QLatin1String("switch_lock")).toBool(state.switchLock);
    state.brightness = object.value(QLatin1String("brightness")).toInt(state.brightness);
    return state;
}

QByteArray SocketStateJson(const SimSocketState &state)
{
    return "{\"power_on\":" + BoolText(state.powerOn) + ",\"switch_lock\":" + BoolText(state.switchLock)
           + ",\"brightness\":" + QByteArray::number(state.brightness) + '}';
}

QByteArray SimErrorJson(int id, const QByteArray &description)
{
    return "{\"error\":{\"id\":" + QByteArray::number(id) + ",\"description\":\"" + description + "\"}}";
}

SimStateReply ApplySocketStatePut(SimSocketState *state, const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Refused(400, 2, "Body contains invalid JSON");

    const QJsonObject object = doc.object();
    const QJsonValue power = object.value(QLatin1String("power_on"));
    const QJsonValue lock = object.value(QLatin1String("switch_lock"));
    const QJsonValue bright = object.value(QLatin1String("brightness"));
    if (power.isUndefined() && lock.isUndefined() && bright.isUndefined())
        return Refused(400, 7, "No valid parameters given");
    if ((!power.isUndefined() && !power.isBool()) || (!lock.isUndefined() && !lock.isBool()))
        return Refused(400, 8, "Invalid value for parameter");
    if (!bright.isUndefined()) {
        // A whole number is required because toInt() below would turn 12.5 into 0; 128 passes,
        // while 256 and 12.5 are refused.
        const double value = bright.toDouble(-1);
        if (!bright.isDouble() || value < 0 || value > 255 || value != std::floor(value))
            return Refused(400, 8, "Invalid value for parameter");
    }

    SimSocketState next = *state;
    if (lock.isBool())
        next.switchLock = lock.toBool();
    // The new lock value already counts here: {"switch_lock":false,"power_on":true} unlocks and
    // switches in one request. Asking a locked socket for the relay state it already has is no
    // change and passes.
    if (power.isBool() && power.toBool() != state->powerOn && next.switchLock)
        return Refused(403, 9, "Switch is locked");
    if (power.isBool())
        next.powerOn = power.toBool();
    if (!bright.isUndefined())
        next.brightness = bright.toInt();
    *state = next;

    QByteArray reply;
    auto add = [&reply](const char *key, const QByteArray &value) {
        // The first member opens the brace, later ones add a comma. At least one member is present
        // by now, so the closing brace always has its partner.
        reply += (reply.isEmpty() ? "{\"" : ",\"") + QByteArray(key) + "\":" + value;
    };
    if (power.isBool())
        add("power_on", BoolText(next.powerOn));
    if (lock.isBool())
        add("switch_lock", BoolText(next.switchLock));
    if (!bright.isUndefined())
        add("brightness", QByteArray::number(next.brightness));
    return {200, reply + '}'};
}
