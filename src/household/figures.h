// Everything the household shows at one moment, as it is handed on to other
// programs (MQTT, the Prometheus endpoint): the balance now, today's, and the
// capacity tariff's quarter-hour.
#pragma once

#include <optional>

#include "household/balance.h"
#include "household/capacity.h"
#include "household/daybalance.h"

namespace Household {

struct Figures
{
    qint64 utcMs = 0; // the moment of the latest reading
    BalanceNow now;
    DayBalance today;
    std::optional<double> capacityProjectedW;
    std::optional<QuarterPeak> capacityPeak;
};

} // namespace Household
