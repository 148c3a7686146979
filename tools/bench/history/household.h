// A generated household for the history's benchmark and screenshots: a
// P1 meter read every second.
#pragma once

#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "history/sample.h"

namespace HistoryBench {

using namespace History;

// A household: a base load, evening peaks, more in winter, solar panels that
// export around noon in summer; gas for heating, read every 5 minutes.
struct Household
{
    QString device = QStringLiteral("3c39e7a1b2c3");
    double importT1 = 10000, importT2 = 8000, exportT1 = 1000, exportT2 = 3000, gas = 2500;
    double gasShown = 2500;
    // Fixed seed: every new Household draws the same noise sequence.
    quint32 noise = 12345;

    // The state wraps at 32 bits; its upper 24 bits give a value from -0.5 up to, but not
    // including, 0.5.
    double Noise()
    {
        noise = noise * 1664525u + 1013904223u;
        return double(noise >> 8) / double(1u << 24) - 0.5;
    }

    // Each call adds one second of energy and gas whatever ms says, so steps of one second keep
    // the counters in line with the power.
    Sample Next(qint64 ms)
    {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
        const double hour = local.time().msecsSinceStartOfDay() / 3600000.0;
        constexpr double Pi = 3.14159265358979;
        const double season = std::cos(2 * Pi * (local.date().dayOfYear() - 15) / 365.0); // 1: winter
        const double evening = std::exp(-std::pow((hour - 19) / 2.0, 2)) * 1500;
        // Zero at 6:00 and 20:00, highest at 13:00: 1000 W at season 1, 4000 W at season -1.
        const double solar = std::max(0.0, std::sin(Pi * (hour - 6) / 14.0)) * (2500 - 1500 * season);
        // Negative means export: at 13:00 with season -1 it is 250 - 150 - 4000, about -3900 W,
        // give or take 60.
        const double power = 250 + 150 * season + evening - (hour > 6 && hour < 20 ? solar : 0)
                             + 120 * Noise();
        const bool lowTariff = hour < 7 || hour >= 23 || local.date().dayOfWeek() > 5;
        const double kwh = std::abs(power) / 3600.0 / 1000.0;
        if (power >= 0)
            (lowTariff ? importT1 : importT2) += kwh;
        else
            (lowTariff ? exportT1 : exportT2) += kwh;
        // Stops when season falls below -0.25; at season 1 it is 0.5 an hour.
        gas += std::max(0.0, 0.4 * season + 0.1) / 3600.0;
        if (ms % (300 * 1000) == 0) // the gas meter reports every 5 minutes
            gasShown = gas;
        Sample s;
        s.device = device;
        s.type = QStringLiteral("HWE-P1");
        s.utcMs = ms;
        s.v[Power] = std::round(power);
        for (int p = 0; p < 3; ++p) {
            s.v[size_t(PowerL1 + p)] = std::round(power / 3 + 20 * Noise());
            s.v[size_t(VoltageL1 + p)] = std::round((230 + 3 * Noise()) * 10) / 10;
            s.v[size_t(CurrentL1 + p)] = std::round(power / 3 / 230);
        }
        s.v[Frequency] = 50;
        // Only the shown values are rounded: a second at 250 W adds about 0.00007 kWh, which
        // rounding the running counter to 0.001 would lose.
        s.v[ImportT1] = std::round(importT1 * 1000) / 1000;
        s.v[ImportT2] = std::round(importT2 * 1000) / 1000;
        s.v[ImportTotal] = s.v[ImportT1] + s.v[ImportT2];
        s.v[ExportT1] = std::round(exportT1 * 1000) / 1000;
        s.v[ExportT2] = std::round(exportT2 * 1000) / 1000;
        s.v[ExportTotal] = s.v[ExportT1] + s.v[ExportT2];
        s.v[Gas] = std::round(gasShown * 1000) / 1000;
        // Local time as a number: 14:07 on 5 March 2024 gives 240305140700.
        s.gasStamp = local.toString(QStringLiteral("yyMMddHHmm00")).toLongLong();
        s.tariff = lowTariff ? 1 : 2;
        return s;
    }
};

} // namespace HistoryBench
