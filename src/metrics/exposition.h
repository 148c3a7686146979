// The Prometheus text exposition format (version 0.0.4) of the latest
// readings: gauges for power, voltage, current, frequency, power factor and
// state of charge; counters for the meter totals. Every quantity is in its SI
// base unit, as Prometheus names them: energy in joules (1 kWh = 3.6 MJ),
// gas in cubic metres, charge as a ratio 0..1. Every series carries the
// labels serial and product_type; per-phase series add phase, tariff series
// add tariff. The device's name is a label of its wattwacht_device_info
// series only; wattwacht_device_up is 1 or 0 per device, and
// wattwacht_build_info names the program's version.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "metrics/latest.h"

namespace Metrics {

// What the endpoint answers with.
inline constexpr char ContentType[] = "text/plain; version=0.0.4; charset=utf-8";

inline constexpr double JoulesPerKwh = 3.6e6;

// A label value with backslash, double quote and line feed escaped.
QString EscapeLabelValue(const QString &value);

// A sample value as the format writes it: the shortest text that reads back
// as the same number, without an exponent up to 1e15; "+Inf",
// "-Inf", "NaN".
QByteArray FormatValue(double value);

// The whole exposition of these devices, one metric family after another
// (HELP, TYPE, then its series); families no reading has are left out, and
// so are the figures of a device that is down.
QByteArray FormatExposition(const QList<DeviceState> &devices);
// The same for devices that are all up.
QByteArray FormatExposition(const QList<Reading> &readings);

} // namespace Metrics
