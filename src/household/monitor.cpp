/*
 * Holds one latest reading per listed device and combines these with the day balance and month's
 * peak handed in from outside. Reading passes each sample on to the map of latest readings, to the
 * quarter projection if it is the grid meter's, and to the alert rules. SetDevices has to come
 * first, since a reading of an unlisted device is dropped. FiguresAt and StateOf only look, while
 * TakeEvents also feeds the rules.
 */
#include "household/monitor.h"

#include <QDateTime>

#include <algorithm>

namespace Household {
namespace {

// The peak when it is of the local month of nowMs: a peak handed in last
// month says nothing about this one.
std::optional<QuarterPeak> OfMonth(const std::optional<QuarterPeak> &peak, qint64 nowMs)
{
    if (!peak)
        return peak;
    const QDate a = QDateTime::fromMSecsSinceEpoch(peak->startMs).date();
    const QDate b = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    // The year counts too: a peak of December 2024 is not one of December 2025.
    if (a.year() != b.year() || a.month() != b.month())
        return std::nullopt;
    return peak;
}

} // namespace

qint64 StaleAfterMs(int intervalMs)
{
    // An interval of 2000 ms gives 6000, raised to 10000; one of 5000 gives 15000. The product is
    // made in 64 bits, so a large interval cannot overflow an int.
    return std::max<qint64>(StaleMinMs, qint64(StaleIntervals) * std::max(intervalMs, 0));
}

Monitor::Monitor(const HouseholdSettings &settings)
    : m_settings(settings)
    , m_rules(settings)
{
}

void Monitor::SetSettings(const HouseholdSettings &settings)
{
    m_settings = settings;
    m_rules.SetSettings(settings);
}

void Monitor::SetDevices(const std::vector<std::pair<QString, QString>> &devices, qint64 nowMs)
{
    // Has to be asked before the list is cleared, to tell below whether the meter changed.
    const QString gridBefore = GridMeter();
    m_devices.clear();
    QStringList serials;
    for (const auto &[serial, type] : devices) {
        const QString key = SerialKey(serial);
        // Of a serial listed twice the first entry wins, with its type.
        if (key.isEmpty() || serials.contains(key))
            continue;
        serials.append(key);
        m_devices.emplace_back(key, type);
    }
    for (auto it = m_latest.begin(); it != m_latest.end();)
        it = serials.contains(it.key()) ? std::next(it) : m_latest.erase(it);
    // Another meter's readings must not continue this quarter's projection, so it starts empty; a
    // SeedQuarter before this point would be lost.
    if (GridMeter() != gridBefore)
        m_quarter = QuarterProjection();
    m_rules.SetDevices(serials, nowMs);
}

std::vector<HouseholdDevice> Monitor::Devices() const
{
    std::vector<HouseholdDevice> out;
    for (const auto &[serial, type] : m_devices)
        out.push_back({serial, type, EffectiveRole(type, m_settings.Entry(serial).role)});
    return out;
}

QString Monitor::GridMeter() const
{
    // The role from the settings is deliberately not passed: only the product type decides here.
    for (const auto &[serial, type] : m_devices)
        if (EffectiveRole(type, Role::None) == Role::Grid)
            return serial;
    return {};
}

void Monitor::SeedQuarter(const std::vector<History::Sample> &gridReadings)
{
    for (const History::Sample &s : gridReadings)
        m_quarter.Add(s);
}

void Monitor::Reading(const History::Sample &sample, double stateOfChargePct, qint64 nowMs)
{
    const QString key = SerialKey(sample.device);
    const auto type = std::find_if(m_devices.begin(), m_devices.end(),
                                   [&](const auto &d) { return d.first == key; });
    if (type == m_devices.end())
        return;
    Latest &l = m_latest[key];
    l.reading.sample = sample;
    l.reading.sample.device = key;
    // A sample without a type of its own takes the one from the list.
    if (l.reading.sample.type.isEmpty())
        l.reading.sample.type = type->second;
    l.reading.stateOfChargePct = stateOfChargePct;
    l.arrivedMs = nowMs;
    if (key == GridMeter())
        m_quarter.Add(sample);
    m_rules.Reading(key, sample, stateOfChargePct, nowMs);
}

void Monitor::Answered(const QString &serial, qint64 nowMs)
{
    m_rules.Answered(serial, nowMs);
}

Figures Monitor::FiguresAt(qint64 nowMs, qint64 staleAfterMs) const
{
    Figures f;
    std::vector<DeviceNow> now;
    for (const auto &[serial, type] : m_devices) {
        const auto it = m_latest.constFind(serial);
        DeviceNow d;
        d.sample.device = serial;
        d.sample.type = type;
        // A listed device without a reading still enters the balance, marked as not fresh.
        d.fresh = false;
        if (it != m_latest.constEnd()) {
            d = it->reading;
            d.fresh = nowMs - it->arrivedMs <= staleAfterMs;
            // The newest sample of any device sets the moment, even a stale one.
            f.utcMs = std::max(f.utcMs, d.sample.utcMs);
        }
        now.push_back(d);
    }
    f.now = BalanceOf(now, m_settings);
    f.today = m_today;
    f.capacityProjectedW = m_quarter.ProjectedW(nowMs);
    f.capacityPeak = OfMonth(m_peak, nowMs);
    return f;
}

Monitor::DeviceState Monitor::StateOf(const QString &serial, qint64 nowMs,
                                      qint64 staleAfterMs) const
{
    DeviceState state;
    const QString key = SerialKey(serial);
    state.lastAnswerMs = m_rules.LastAnswerMs(key);
    if (state.lastAnswerMs < 0)
        return state;
    state.answering = nowMs - state.lastAnswerMs < SilentAfterMs;
    if (const auto it = m_latest.constFind(key); it != m_latest.constEnd()) {
        state.latest = it->reading;
        state.latest->fresh = nowMs - it->arrivedMs <= staleAfterMs;
    }
    return state;
}

std::vector<Event> Monitor::TakeEvents(qint64 nowMs)
{
    const std::optional<QuarterPeak> peak = OfMonth(m_peak, nowMs);
    // The rules get the projection of this moment before their events are taken, so that a
    // capacity event does not wait for the next call.
    m_rules.Capacity(m_quarter.ProjectedW(nowMs),
                     peak ? std::optional(peak->averageW) : std::nullopt,
                     m_quarter.QuarterStartMs(), nowMs);
    return m_rules.TakeEvents(nowMs);
}

} // namespace Household
