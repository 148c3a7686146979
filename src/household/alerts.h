// The household's alerts, each event told once: a device that has not
// answered for two minutes and its return, several devices that stopped
// together (a network outage: one event for all of them), the capacity
// tariff's quarter-hour projected above the month's peak, a device's power
// above the user's limit for the user's duration, a battery full or empty.
// The caller owns the clock: every call takes the moment (ms since 1970 UTC)
// it stands for, so tests step time as they like.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "history/sample.h"
#include "household/householdfile.h"

namespace Household {

// A device that has not answered for this long is silent.
inline constexpr qint64 SilentAfterMs = 2 * 60 * 1000;
// Devices whose last answers lie within this span of each other went silent
// together: one outage.
inline constexpr qint64 OutageWindowMs = 30 * 1000;
// At least this many devices silent together are an outage.
inline constexpr int OutageMinDevices = 2;
// A battery that was full (empty) is told again only after its charge went
// this far below (above) the mark.
inline constexpr double BatteryRearmPct = 5;

enum class EventKind {
    DeviceSilent,      // serials: the device; sinceMs: its last answer
    DeviceBack,        // serials: the device; sinceMs: its last answer before the silence
    NetworkDown,       // serials: every device that stopped; sinceMs: the first last answer
    NetworkBack,       // serials: the devices answering again; sinceMs: as NetworkDown
    CapacityAbovePeak, // value: the projection, limit: the month's peak (or the floor), W
    PowerAboveLimit,   // serials: the device; value: its power, limit: the limit, W; sinceMs
    BatteryFull,       // serials: the device; value: its charge, limit: the mark, %
    BatteryEmpty,
};

struct Event
{
    EventKind kind = EventKind::DeviceSilent;
    qint64 utcMs = 0;     // when the rule saw it
    QStringList serials;  // in the order of the device list
    qint64 sinceMs = 0;
    double value = History::Missing;
    double limit = History::Missing;
    qint64 quarterStartMs = 0; // CapacityAbovePeak: the quarter
    bool operator==(const Event &) const = default;
};

class AlertRules
{
public:
    explicit AlertRules(const HouseholdSettings &settings = {});

    void SetSettings(const HouseholdSettings &settings);

    // The devices of the list, by serial. A device new to the list counts as
    // answered at nowMs; one no longer in it is forgotten without an event.
    void SetDevices(const QStringList &serials, qint64 nowMs);

    // A reading of a device arrived at nowMs: it answered; its power (as the
    // device reports it: what it draws, a solar meter's output being
    // negative) and its state of charge are checked against the limits.
    void Reading(const QString &serial, const History::Sample &sample, double stateOfChargePct,
                 qint64 nowMs);
    // The device answered without a reading (its first API's basic information).
    void Answered(const QString &serial, qint64 nowMs);

    // The running quarter's projection and the month's peak (absent when the
    // month has none yet: the floor of the settings counts instead).
    void Capacity(std::optional<double> projectedW, std::optional<double> peakW,
                  qint64 quarterStartMs, qint64 nowMs);

    // Every event due by nowMs that has not been handed out yet, oldest first.
    std::vector<Event> TakeEvents(qint64 nowMs);

    // When the device last answered (or joined the list); -1 for a device
    // not in the list.
    qint64 LastAnswerMs(const QString &serial) const;

private:
    struct Device
    {
        qint64 lastAnswerMs = 0;
        qint64 silentSinceMs = 0; // its last answer before the silence
        bool silent = false;    // its silence has been seen (alone or in an outage)
        bool announced = false; // and told
        int outage = 0;         // the outage it belongs to, 0 for none
        qint64 aboveSinceMs = -1; // above its power limit since, -1 when not
        bool limitTold = false;
        bool fullTold = false;
        bool emptyTold = false;
        bool chargeSeen = false; // a first charge only sets the marks
    };
    struct Outage
    {
        QStringList members;   // went silent together
        QStringList returned;  // answered again, not yet told
        qint64 sinceMs = 0;
        qint64 lastAnswerMs = 0; // the latest last answer of its members
        qint64 firstReturnMs = -1;
        bool announced = false;
    };

    void CheckSilence(qint64 nowMs);
    void CheckReturns(qint64 nowMs);
    void Emit(Event event);
    void Back(const QString &serial, Device &device, qint64 nowMs);

    HouseholdSettings m_settings;
    QStringList m_order;
    QHash<QString, Device> m_devices;
    QHash<int, Outage> m_outages;
    int m_nextOutage = 1;
    qint64 m_toldQuarterMs = -1;
    std::vector<Event> m_pending;
};

} // namespace Household
