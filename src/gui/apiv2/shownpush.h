// The live push of the device the main window shows, when it is on the
// second API: while the link is live, the poll timer only paces the pushed
// readings, which reach the display through the engine's mailbox as a
// worker's data reply would; when the link drops, polling takes over and the
// link is tried again later.
#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class TAdevice;
class TThreadInteger;
class TThreadStringList;
class TTimer;

namespace SecondApi {

class TDeviceLinks;
class TPushFeed;

// What the push needs of the window that shows it. The references are to the
// window's own members: a pointer there may be null (before the window made
// it, or after it closed), and is read anew at every use.
struct ShownPushPort
{
    // The engine's mailbox and busy state.
    TThreadStringList *const &mailbox;
    TThreadInteger *const &busyState;
    // The poll timer: it waits while the link is made or is live and nothing
    // new came, and stops while a pushed reading is handled.
    TTimer *const &pollTimer;
    // The devices on the second API (null until one is used).
    TDeviceLinks *const &devices;
    const bool &closed;  // the window has closed
    const bool &running; // the engine may be driven
    // The device the designed pages show, or null.
    std::function<TAdevice *()> shownDevice;
    // True while a request, a result waiting for its handler or a socket
    // command keeps the engine from taking a reading.
    std::function<bool()> engineWorking;
    // The poll interval: the least time between two shown readings.
    std::function<int()> pollIntervalMs;
    // Turns the poll timer on or off as the shown page wants.
    std::function<void()> updatePollTimer;
    // The battery group: whether the shown device has one to show, and
    // showing a reply of it.
    std::function<bool()> batteryGroupDue;
    std::function<void(const QByteArray &reply)> showBatteryGroup;
    // Hands the reply now in the mailbox to its handler.
    std::function<void()> handleResult;
};

class ShownPush : public QObject
{
    Q_OBJECT
public:
    ShownPush(ShownPushPort port, QObject *parent);

    // The link and what it brought (made on first use).
    TPushFeed &feed();
    // The poll timer's turn: true when the push (live, or being made) takes
    // it, false when the shown device is polled as usual.
    bool pollTick();
    // The newest pushed measurement through the display path, when the
    // engine is idle; false when there was none to show.
    bool showPending();
    // False while the push is live and its follow-up requests are not due.
    bool followUpDue();
    // True while the link brings the battery group's changes.
    bool batteriesPushed() const;

private:
    // True when the link is for the device shown.
    bool forShown(const TAdevice *device) const;

    ShownPushPort m_port;
    TPushFeed *m_feed = nullptr;
};

} // namespace SecondApi
