// The household as the window and the recorder keep it: fed with every
// reading of every device, it holds the latest of each, follows the grid
// meter's running quarter-hour and runs the alert rules; asked at a moment,
// it gives the figures (balance now, today's, capacity) and the events due.
// Today's balance and the month's peak come from the history, which the
// caller reads (DayBalanceOf, MonthPeak) where its reads belong and hands
// in. The clock is the caller's: every call takes the moment it stands for.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "household/alerts.h"
#include "household/figures.h"
#include "household/householdfile.h"
#include "live/reading.h"

namespace Household {

// A reading older than this many poll intervals is stale (as at /metrics),
// but never sooner than after StaleMinMs.
inline constexpr int StaleIntervals = 3;
inline constexpr qint64 StaleMinMs = 10 * 1000;
qint64 StaleAfterMs(int intervalMs);

class Monitor
{
public:
    explicit Monitor(const HouseholdSettings &settings = {});

    void SetSettings(const HouseholdSettings &settings);
    const HouseholdSettings &Settings() const { return m_settings; }

    // The devices of the list in its order: serial and product type. A device
    // that leaves the list is forgotten with its latest reading.
    void SetDevices(const std::vector<std::pair<QString, QString>> &devices, qint64 nowMs);
    // The devices of the list as the day balance wants them, with their roles.
    std::vector<HouseholdDevice> Devices() const;
    // The serial of the grid meter (the first P1 meter in the list), or empty.
    QString GridMeter() const;

    // The grid meter's readings of the running quarter from the history, at
    // the start, so that its projection is known at once.
    void SeedQuarter(const std::vector<History::Sample> &gridReadings);
    // A reading arrived at nowMs (sample.device is the serial).
    void Reading(const History::Sample &sample, double stateOfChargePct, qint64 nowMs);
    // The same from the live layer's feed.
    void Put(const Live::Reading &reading, qint64 nowMs)
    {
        Reading(reading.sample, reading.stateOfChargePct, nowMs);
    }
    // The device answered without a reading.
    void Answered(const QString &serial, qint64 nowMs);

    void SetToday(const DayBalance &today) { m_today = today; }
    // The month's peak (MonthPeak), again after every quarter; one of another
    // month than the moment asked about is not used.
    void SetMonthPeak(const std::optional<QuarterPeak> &peak) { m_peak = peak; }

    // The figures at nowMs; a reading older than staleAfterMs counts as old.
    Figures FiguresAt(qint64 nowMs, qint64 staleAfterMs) const;
    // The events due by nowMs, each once.
    std::vector<Event> TakeEvents(qint64 nowMs);

    // One device as its tile shows it.
    struct DeviceState
    {
        std::optional<DeviceNow> latest; // absent before the first reading
        qint64 lastAnswerMs = -1;        // -1: not in the list
        bool answering = false;          // answered within SilentAfterMs
    };
    DeviceState StateOf(const QString &serial, qint64 nowMs, qint64 staleAfterMs) const;

private:
    struct Latest
    {
        DeviceNow reading;
        qint64 arrivedMs = -1; // -1: none yet
    };
    HouseholdSettings m_settings;
    std::vector<std::pair<QString, QString>> m_devices; // serial (key), product type
    QHash<QString, Latest> m_latest;
    QuarterProjection m_quarter;
    DayBalance m_today;
    std::optional<QuarterPeak> m_peak;
    AlertRules m_rules;
};

} // namespace Household
