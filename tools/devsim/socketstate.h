// The switchable socket's state resource: relay, switch lock and the
// brightness of its status light.
#pragma once

#include <QByteArray>

struct SimSocketState
{
    bool powerOn = false;
    bool switchLock = false;
    int brightness = 255;

    bool operator==(const SimSocketState &) const = default;
};

struct SimStateReply
{
    int status = 200;
    QByteArray body;
};

// The state as read from a recorded state reply; defaults for members that
// are missing.
SimSocketState SocketStateFromJson(const QByteArray &json);

// The full state, compact, members in the device's order.
QByteArray SocketStateJson(const SimSocketState &state);

// Applies a PUT body such as {"power_on": true} or {"brightness": 128}.
// 200 with the members that were set; 400 for a body that is no JSON object,
// holds none of the three members or a value of the wrong kind; 403 when a
// locked socket is asked to change its relay. Nothing changes unless 200.
SimStateReply ApplySocketStatePut(SimSocketState *state, const QByteArray &body);

// A device's error reply: {"error":{"id":..,"description":".."}}.
QByteArray SimErrorJson(int id, const QByteArray &description);
