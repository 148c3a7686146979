/*
 * Turns a recorded reply into a moving one. SimLiveValues::apply splits the reply into members,
 * books the energy of the time since the last call, moves the power on, and then writes totals,
 * power, phases and currents back before joining the members. Power, energy sums and the random
 * generator carry over between calls, so the readings depend on the order and times of the calls.
 * A member that the recording lacks or holds as null is not filled in.
 */
#include "livevalues.h"

#include "jsonmembers.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMainsVolts = 230.0;
constexpr double kSocketMaxWatts = 3680.0;
constexpr double kGasM3PerHour = 0.2;

bool IsNumber(const QByteArray &raw, double *value)
{
    // An absent member or null leaves *value alone, so a caller can preset a default; other text
    // that is no number sets it to 0.
    if (raw.isEmpty() || raw == "null")
        return false;
    bool ok = false;
    *value = raw.toDouble(&ok);
    return ok;
}

// A number written the way the recorded value was: with three decimals when
// that had a fraction, else as a whole number.
QByteArray LikeRecorded(const QByteArray &recorded, double value)
{
    if (recorded.contains('.'))
        return QByteArray::number(value, 'f', 3);
    return QByteArray::number(qRound64(value));
}

QByteArray Decimals3(double value)
{
    return QByteArray::number(value, 'f', 3);
}

QByteArray Key(const QByteArray &pattern, int phase)
{
    // "active_power_l#_w" with phase 2 gives "active_power_l2_w"; tariff numbers go in the same
    // way.
    QByteArray key(pattern);
    key.replace('#', QByteArray::number(phase));
    return key;
}

void AddTo(QList<JsonMember> *members, const QByteArray &key, double amount)
{
    double value = 0;
    // A zero amount keeps the recorded text digit for digit, so the first reply shows the totals
    // as they were recorded.
    if (amount != 0 && IsNumber(JsonMemberValue(*members, key), &value))
        SetJsonMemberValue(members, key, Decimals3(value + amount));
}

} // namespace

SimLiveNames FirstApiLiveNames()
{
    // Filled by position: the order must match the fields of SimLiveNames.
    return {"active_power_w",
            "active_power_l#_w",
            "active_current_l#_a",
            "active_voltage_l#_v",
            "active_current_a",
            "active_voltage_v",
            "active_tariff",
            "total_power_import_kwh",
            "total_power_import_t#_kwh",
            "total_power_export_kwh",
            "total_power_export_t#_kwh",
            "total_gas_m3",
            "gas_timestamp"};
}

SimLiveNames SecondApiLiveNames()
{
    // The two empty names at the end make apply skip its gas part.
    return {"power_w",
            "power_l#_w",
            "current_l#_a",
            "voltage_l#_v",
            "current_a",
            "voltage_v",
            "tariff",
            "energy_import_kwh",
            "energy_import_t#_kwh",
            "energy_export_kwh",
            "energy_export_t#_kwh",
            {},
            {}};
}

SimLiveValues::SimLiveValues(quint32 seed, const SimLiveNames &names)
    : m_names(names)
    , m_rng(seed)
{
}

void SimLiveValues::reset()
{
    // The random generator is not seeded again, so the readings after a reset differ from those of
    // a fresh object.
    m_started = false;
    m_last = QDateTime();
    m_power = m_importKwh = m_exportKwh = m_gasM3 = 0;
}

void SimLiveValues::step(double basePower, Relay relay)
{
    // At a recorded 1000 W sigma is 80 W; below 312.5 W the floor of 25 W keeps small loads
    // moving.
    const double sigma = std::max(25.0, 0.08 * std::abs(basePower));
    // Three draws from 0 to 1 less 1.5 give a value between -1.5 and 1.5 that centres on zero and
    // favours the middle.
    const double noise = m_rng.generateDouble() + m_rng.generateDouble() + m_rng.generateDouble() - 1.5;
    // Closes a fifth of the gap to the recorded power: from 1500 W with a base of 1000 W it goes
    // to 1400 W, plus noise.
    m_power += 0.2 * (basePower - m_power) + noise * sigma;
    // Without a relay the power may turn negative, which apply counts as export; with one it stays
    // within 0 and the rating.
    if (relay != Relay::None)
        m_power = relay == Relay::On ? std::clamp(m_power, 0.0, kSocketMaxWatts) : 0.0;
}

QByteArray SimLiveValues::apply(const QByteArray &json, const QDateTime &now, Relay relay)
{
    QList<JsonMember> members;
    if (!SplitJsonMembers(json, &members))
        return json;
    double basePower = 0;
    IsNumber(JsonMemberValue(members, m_names.power), &basePower);

    if (!m_started) {
        m_started = true;
        m_power = basePower;
        if (relay == Relay::Off)
            m_power = 0;
    } else {
        // A clock set back counts as no time, and a gap of more than an hour as one hour.
        const double seconds = std::clamp(m_last.msecsTo(now) / 1000.0, 0.0, 3600.0);
        // m_power is still the power of the previous reply, so this must come before step. 1800 W
        // for 10 s gives 0.005 kWh.
        const double kwh = m_power * seconds / 3600.0 / 1000.0;
        if (kwh > 0)
            m_importKwh += kwh;
        else
            m_exportKwh -= kwh;
        // The random factor lies between 0.5 and 1.5. The draw is made for devices without gas
        // too; skipping it would shift the numbers that step gets.
        m_gasM3 += kGasM3PerHour * seconds / 3600.0 * (0.5 + m_rng.generateDouble());
        step(basePower, relay);
    }
    m_last = now;

    double tariffValue = 1;
    IsNumber(JsonMemberValue(members, m_names.tariff), &tariffValue);
    // Keeps the key within tariffs 1 to 4; a reply without a tariff counts as tariff 1. All energy
    // since the start goes to this one tariff.
    const int tariff = std::clamp(int(tariffValue), 1, 4);
    const QByteArray importTariff = Key(m_names.importTariff, tariff);
    const QByteArray exportTariff = Key(m_names.exportTariff, tariff);
    AddTo(&members, m_names.importTotal, m_importKwh);
    AddTo(&members, importTariff, m_importKwh);
    AddTo(&members, m_names.exportTotal, m_exportKwh);
    AddTo(&members, exportTariff, m_exportKwh);
    double unused = 0;
    if (!m_names.gas.isEmpty()) {
        AddTo(&members, m_names.gas, m_gasM3);
        if (IsNumber(JsonMemberValue(members, m_names.gasTimestamp), &unused))
            SetJsonMemberValue(&members, m_names.gasTimestamp,
                               now.toString(QStringLiteral("yyMMddHHmmss")).toLatin1());
    }

    const QByteArray recordedPower = JsonMemberValue(members, m_names.power);
    if (IsNumber(recordedPower, &unused))
        SetJsonMemberValue(&members, m_names.power, LikeRecorded(recordedPower, m_power));

    // Phases keep their recorded share of the power, or share it equally
    // when the recorded power was zero.
    QList<int> phases;
    // One negative recorded current shows that this device gives its currents a sign; otherwise
    // they are written as magnitudes.
    bool signedCurrents = false;
    for (int phase = 1; phase <= 3; ++phase) {
        double value = 0;
        if (IsNumber(JsonMemberValue(members, Key(m_names.phasePower, phase)), &value))
            phases << phase;
        if (IsNumber(JsonMemberValue(members, Key(m_names.phaseCurrent, phase)), &value) && value < 0)
            signedCurrents = true;
    }
    double currentSum = 0;
    for (int phase : phases) {
        const QByteArray powerKey = Key(m_names.phasePower, phase);
        const QByteArray recorded = JsonMemberValue(members, powerKey);
        double share = recorded.toDouble();
        // With 400 W of a recorded 1000 W, a power of 1200 W gives this phase 480 W. A recorded
        // power of 0 would divide by zero, so three phases then get 400 W each.
        share = basePower != 0 ? share * m_power / basePower : m_power / double(phases.size());
        SetJsonMemberValue(&members, powerKey, LikeRecorded(recorded, share));

        const QByteArray currentKey = Key(m_names.phaseCurrent, phase);
        const QByteArray recordedCurrent = JsonMemberValue(members, currentKey);
        double volts = kMainsVolts;
        // IsNumber may have overwritten the preset, so it is set again; a voltage of zero must not
        // reach the division.
        if (!IsNumber(JsonMemberValue(members, Key(m_names.phaseVoltage, phase)), &volts) || volts <= 0)
            volts = kMainsVolts;
        const double amps = (signedCurrents ? share : std::abs(share)) / volts;
        if (IsNumber(recordedCurrent, &unused))
            SetJsonMemberValue(&members, currentKey, LikeRecorded(recordedCurrent, amps));
        // Adds magnitudes, so a phase that feeds in does not cancel one that draws.
        currentSum += std::abs(amps);
    }
    const QByteArray recordedCurrent = JsonMemberValue(members, m_names.current);
    if (IsNumber(recordedCurrent, &unused)) {
        double volts = kMainsVolts;
        if (!IsNumber(JsonMemberValue(members, m_names.voltage), &volts) || volts <= 0)
            volts = kMainsVolts;
        // With one phase or none the total power decides: 1150 W at 230 V gives 5 A.
        const double amps = phases.size() > 1 ? currentSum : std::abs(m_power) / volts;
        SetJsonMemberValue(&members, m_names.current, LikeRecorded(recordedCurrent, amps));
    }
    return JoinJsonMembers(members);
}
