/*
 * Turns device answers, readings and the passing of time into alert events. Answered, Reading and
 * Capacity update the state and queue events through Emit; silence and the end of an outage are
 * noticed only inside TakeEvents, which therefore has to be called regularly. Devices that fall
 * silent at about the same time are tied to a shared Outage and told as one event, and their
 * returns are gathered too. State is tracked even while an alert is switched off, so switching it
 * on later does not bring up what was already marked as told.
 */
#include "household/alerts.h"

#include <algorithm>

namespace Household {

AlertRules::AlertRules(const HouseholdSettings &settings)
    : m_settings(settings)
{
}

void AlertRules::SetSettings(const HouseholdSettings &settings)
{
    m_settings = settings;
}

void AlertRules::SetDevices(const QStringList &serials, qint64 nowMs)
{
    QStringList order;
    for (const QString &s : serials) {
        const QString key = SerialKey(s);
        if (key.isEmpty() || order.contains(key))
            continue;
        order.append(key);
        if (!m_devices.contains(key))
            m_devices.insert(key, Device{nowMs});
    }
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // An outage must not keep the name of an erased device: m_devices[m] in CheckSilence would
        // create it anew.
        for (Outage &o : m_outages) {
            o.members.removeAll(it.key());
            o.returned.removeAll(it.key());
        }
        it = m_devices.erase(it);
    }
    m_order = order;
}

void AlertRules::Answered(const QString &serial, qint64 nowMs)
{
    const auto it = m_devices.find(SerialKey(serial));
    if (it == m_devices.end())
        return;
    it->lastAnswerMs = std::max(it->lastAnswerMs, nowMs);
    if (it->silent)
        Back(it.key(), *it, nowMs);
}

qint64 AlertRules::LastAnswerMs(const QString &serial) const
{
    const auto it = m_devices.constFind(SerialKey(serial));
    return it == m_devices.constEnd() ? -1 : it->lastAnswerMs;
}

// A return is told only if the silence was. An announced member of an outage is put in returned
// instead, where CheckReturns gathers those who come back within the window into one event.
void AlertRules::Back(const QString &serial, Device &device, qint64 nowMs)
{
    device.silent = false;
    const bool told = device.announced;
    device.announced = false;
    if (device.outage != 0) {
        Outage &o = m_outages[device.outage];
        device.outage = 0;
        if (told) {
            o.returned.append(serial);
            if (o.firstReturnMs < 0)
                o.firstReturnMs = nowMs;
        }
        return;
    }
    if (told)
        Emit({EventKind::DeviceBack, nowMs, {serial}, device.silentSinceMs});
}

void AlertRules::Reading(const QString &serial, const History::Sample &sample,
                         double stateOfChargePct, qint64 nowMs)
{
    const QString key = SerialKey(serial);
    const auto it = m_devices.find(key);
    if (it == m_devices.end())
        return;
    Answered(key, nowMs);
    Device &d = *it;
    const AlertSettings &a = m_settings.alerts;

    const std::optional<PowerLimit> limit = m_settings.Entry(key).powerLimit;
    const double power = sample.v[History::Power];
    // With a limit of 2500 W for 60 s, 2600 W starts the clock and is told once when 60 s have
    // passed. A reading of 2500 W, a missing power or no limit at all sets it back.
    if (limit && History::Has(power) && power > limit->watts) {
        if (d.aboveSinceMs < 0)
            d.aboveSinceMs = nowMs;
        if (!d.limitTold && nowMs - d.aboveSinceMs >= qint64(limit->seconds) * 1000) {
            d.limitTold = true;
            if (a.powerLimit)
                Emit({EventKind::PowerAboveLimit, nowMs, {key}, d.aboveSinceMs, power,
                      limit->watts});
        }
    } else {
        d.aboveSinceMs = -1;
        d.limitTold = false;
    }

    if (!History::Has(stateOfChargePct))
        return;
    // The first charge seen only sets the marks: a battery that is already full at the start is no
    // news.
    const bool first = !d.chargeSeen;
    d.chargeSeen = true;
    if (stateOfChargePct >= a.batteryFullPct && !d.fullTold) {
        d.fullTold = true;
        if (a.battery && !first)
            Emit({EventKind::BatteryFull, nowMs, {key}, 0, stateOfChargePct, a.batteryFullPct});
    } else if (stateOfChargePct < a.batteryFullPct - BatteryRearmPct) {
        // With full at 95 and a margin of 5, the alert comes at 95 and is ready again only below
        // 90, so a charge that wavers around 95 is not told over and over.
        d.fullTold = false;
    }
    if (stateOfChargePct <= a.batteryEmptyPct && !d.emptyTold) {
        d.emptyTold = true;
        if (a.battery && !first)
            Emit({EventKind::BatteryEmpty, nowMs, {key}, 0, stateOfChargePct, a.batteryEmptyPct});
    } else if (stateOfChargePct > a.batteryEmptyPct + BatteryRearmPct) {
        d.emptyTold = false;
    }
}

void AlertRules::Capacity(std::optional<double> projectedW, std::optional<double> peakW,
                          qint64 quarterStartMs, qint64 nowMs)
{
    if (!projectedW || quarterStartMs == m_toldQuarterMs)
        return;
    // A peak of 3000 W over a floor of 2500 W makes the mark 3000; without a peak the floor
    // decides.
    const double mark = std::max(peakW.value_or(0), m_settings.alerts.capacityFloorW);
    if (!(*projectedW > mark))
        return;
    m_toldQuarterMs = quarterStartMs;
    if (!m_settings.alerts.capacity)
        return;
    Event e{EventKind::CapacityAbovePeak, nowMs, {}, 0, *projectedW, mark};
    e.quarterStartMs = quarterStartMs;
    Emit(e);
}

void AlertRules::CheckSilence(qint64 nowMs)
{
    QStringList due;
    for (const QString &s : std::as_const(m_order)) {
        const Device &d = m_devices[s];
        if (!d.silent && nowMs - d.lastAnswerMs >= SilentAfterMs)
            due.append(s);
    }
    // Earliest silence first, so that a group forms around the device that stopped first; equal
    // times keep the order of the list.
    std::stable_sort(due.begin(), due.end(), [&](const QString &a, const QString &b) {
        return m_devices[a].lastAnswerMs < m_devices[b].lastAnswerMs;
    });
    for (const QString &s : std::as_const(due)) {
        Device &d = m_devices[s];
        if (d.silent)
            continue; // went into an outage with an earlier one
        // Time in silence does not count as time above the power limit.
        d.aboveSinceMs = -1;
        // An outage that is still on and stopped at about the same time.
        int joined = 0;
        for (auto it = m_outages.begin(); it != m_outages.end(); ++it) {
            const bool open = std::any_of(it->members.begin(), it->members.end(),
                                          [&](const QString &m) {
                                              return m_devices[m].outage == it.key();
                                          });
            // With a window of 60 s, an outage whose members last answered between 100 and 130 s
            // takes in a device last heard from 40 to 190 s. Joining can move the upper end along
            // and emits nothing.
            if (open && d.lastAnswerMs <= it->lastAnswerMs + OutageWindowMs
                && d.lastAnswerMs >= it->sinceMs - OutageWindowMs) {
                joined = it.key();
                break;
            }
        }
        if (joined != 0) {
            Outage &o = m_outages[joined];
            o.members.append(s);
            o.lastAnswerMs = std::max(o.lastAnswerMs, d.lastAnswerMs);
            d.silent = true;
            d.silentSinceMs = d.lastAnswerMs;
            d.announced = o.announced;
            d.outage = joined;
            continue;
        }
        // Others that stopped answering within the window of this one.
        QStringList group;
        for (const QString &o : std::as_const(m_order)) {
            const Device &other = m_devices[o];
            // Others may fall short of the silence limit by up to the window: with 300 s and 60 s,
            // 240 s of silence is enough. This puts a device that stopped shortly after into the
            // same event. The group includes s itself.
            if (!other.silent && nowMs - other.lastAnswerMs >= SilentAfterMs - OutageWindowMs
                && std::abs(other.lastAnswerMs - d.lastAnswerMs) <= OutageWindowMs)
                group.append(o);
        }
        const bool tell = m_settings.alerts.deviceSilent;
        if (group.size() >= OutageMinDevices) {
            const int id = m_nextOutage++;
            Outage o;
            o.members = group;
            o.announced = tell;
            o.sinceMs = d.lastAnswerMs;
            for (const QString &m : std::as_const(group)) {
                Device &member = m_devices[m];
                member.silent = true;
                member.silentSinceMs = member.lastAnswerMs;
                member.announced = tell;
                member.outage = id;
                member.aboveSinceMs = -1;
                o.sinceMs = std::min(o.sinceMs, member.lastAnswerMs);
                o.lastAnswerMs = std::max(o.lastAnswerMs, member.lastAnswerMs);
            }
            m_outages.insert(id, o);
            if (tell)
                Emit({EventKind::NetworkDown, nowMs, group, o.sinceMs});
            continue;
        }
        d.silent = true;
        d.silentSinceMs = d.lastAnswerMs;
        // Without the alert the device still counts as silent, but Back will not tell its return.
        d.announced = tell;
        if (tell)
            Emit({EventKind::DeviceSilent, nowMs, {s}, d.lastAnswerMs});
    }
}

void AlertRules::CheckReturns(qint64 nowMs)
{
    for (auto it = m_outages.begin(); it != m_outages.end();) {
        Outage &o = *it;
        QStringList still;
        for (const QString &m : std::as_const(o.members))
            if (m_devices.contains(m) && m_devices[m].outage == it.key())
                still.append(m);
        // Waits until all members are back or the window since the first return is over, so that
        // stragglers share the event.
        const bool due = !o.returned.isEmpty()
                         && (still.isEmpty() || nowMs - o.firstReturnMs >= OutageWindowMs);
        if (due) {
            QStringList back;
            for (const QString &s : std::as_const(m_order))
                if (o.returned.contains(s))
                    back.append(s);
            if (back.size() >= OutageMinDevices)
                Emit({EventKind::NetworkBack, nowMs, back, o.sinceMs});
            else if (!back.isEmpty())
                Emit({EventKind::DeviceBack, nowMs, back, m_devices[back.first()].silentSinceMs});
            o.returned.clear();
            // Those still silent are told back one by one from now on.
            for (const QString &m : std::as_const(still))
                m_devices[m].outage = 0;
            // Their outage is 0 now, so nothing refers to the entry any more and it is erased
            // below.
            still.clear();
        }
        if (still.isEmpty() && o.returned.isEmpty())
            it = m_outages.erase(it);
        else
            ++it;
    }
}

void AlertRules::Emit(Event event)
{
    m_pending.push_back(std::move(event));
}

std::vector<Event> AlertRules::TakeEvents(qint64 nowMs)
{
    // Returns come first, so an outage that is over is gone before CheckSilence looks for one to
    // join.
    CheckReturns(nowMs);
    CheckSilence(nowMs);
    std::vector<Event> events;
    // Swapping hands out each event once; the stable sort keeps events of equal time in the order
    // they were queued.
    events.swap(m_pending);
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.utcMs < b.utcMs; });
    return events;
}

} // namespace Household
