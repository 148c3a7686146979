// Changing readings for demonstrations: the power wanders around the
// recorded value, the meter totals rise with the energy that flowed, the
// phase values follow the power, and a P1 meter's gas reading creeps up with
// its timestamp following the clock. Seeded, so a run can be repeated.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>

// The member names the live values touch; "#" stands for a phase or a
// tariff number. An empty name is left alone.
struct SimLiveNames
{
    QByteArray power;
    QByteArray phasePower;
    QByteArray phaseCurrent;
    QByteArray phaseVoltage;
    QByteArray current;
    QByteArray voltage;
    QByteArray tariff;
    QByteArray importTotal;
    QByteArray importTariff;
    QByteArray exportTotal;
    QByteArray exportTariff;
    QByteArray gas;
    QByteArray gasTimestamp;
};

// The first API's data reply and the second API's measurement (whose gas
// reading sits in its list of external meters, left to the caller).
SimLiveNames FirstApiLiveNames();
SimLiveNames SecondApiLiveNames();

class SimLiveValues
{
public:
    explicit SimLiveValues(quint32 seed = 1, const SimLiveNames &names = FirstApiLiveNames());

    // Whether the device has a relay: a socket draws nothing while it is off
    // and never more than its rating.
    enum class Relay { None, On, Off };

    // The data reply with live values put in, members kept in their order.
    // The first call starts from the reply's own values; each later call
    // adds the energy of the time since the previous one.
    QByteArray apply(const QByteArray &json, const QDateTime &now, Relay relay = Relay::None);

    // Starts again from the recorded values (e.g. after another data reply
    // was chosen).
    void reset();

    double power() const { return m_power; }
    // Energy and gas added since the start.
    double importedKwh() const { return m_importKwh; }
    double exportedKwh() const { return m_exportKwh; }
    double gasM3() const { return m_gasM3; }

private:
    void step(double basePower, Relay relay);

    SimLiveNames m_names;
    QRandomGenerator m_rng;
    bool m_started = false;
    QDateTime m_last;
    double m_power = 0;
    double m_importKwh = 0; // energy added since the start
    double m_exportKwh = 0;
    double m_gasM3 = 0;
};
