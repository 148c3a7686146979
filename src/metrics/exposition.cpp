/*
 * Writes the page that Prometheus scrapes. A table of metric families holds for each its name,
 * kind, help text and a function that takes its series out of a reading. FormatExposition first
 * writes the inventory (version, devices, up or down), then walks the table family by family and,
 * within each, device by device. Missing values travel through the helpers unchanged and are
 * dropped only at the end, where a family without lines loses its head too.
 */
#include "metrics/exposition.h"

#include <QLocale>

#include <cmath>
#include <functional>

#include "app/version.h"

namespace Metrics {
namespace {

using History::Quantity;

enum class Kind { Gauge, Counter };

// One series of a family for one reading: an extra label (or none) and the
// value, when the reading has it.
struct Series
{
    QByteArray extraLabel; // e.g. phase="l1"; empty for none
    double value = History::Missing;
};

// One row of the table. The series function may return missing values; FormatExposition leaves
// them out.
struct Family
{
    const char *name;
    Kind kind;
    const char *help;
    std::function<QList<Series>(const Reading &)> series;
};

double Quant(const Reading &r, Quantity q)
{
    return r.sample.v[q];
}

// 1.5 kWh becomes 5400000 J. A missing value is passed on unscaled, so that the later History::Has
// test still recognises it.
double Joules(double kwh)
{
    return History::Has(kwh) ? kwh * JoulesPerKwh : kwh;
}

// Returns all three phases whatever the device measures; a phase without a value gives no line on
// the page.
QList<Series> Phases(const Reading &r, Quantity l1, Quantity l2, Quantity l3)
{
    return {{QByteArrayLiteral("phase=\"l1\""), Quant(r, l1)},
            {QByteArrayLiteral("phase=\"l2\""), Quant(r, l2)},
            {QByteArrayLiteral("phase=\"l3\""), Quant(r, l3)}};
}

QList<Series> Tariffs(const Reading &r, Quantity t1, Quantity t2)
{
    return {{QByteArrayLiteral("tariff=\"1\""), Joules(Quant(r, t1))},
            {QByteArrayLiteral("tariff=\"2\""), Joules(Quant(r, t2))}};
}

QList<Series> One(double value)
{
    return {{QByteArray(), value}};
}

const QList<Family> &Families()
{
    using History::Quantity;
    // Built once, on first use. The order of the entries is the order of the families on the page.
    static const QList<Family> families{
        {"wattwacht_power_watts", Kind::Gauge,
         "Active power in watts; negative while power flows back to the grid.",
         [](const Reading &r) { return One(Quant(r, History::Power)); }},
        {"wattwacht_phase_power_watts", Kind::Gauge, "Active power per phase in watts.",
         [](const Reading &r) {
             return Phases(r, History::PowerL1, History::PowerL2, History::PowerL3);
         }},
        {"wattwacht_voltage_volts", Kind::Gauge, "Voltage per phase in volts.",
         [](const Reading &r) {
             return Phases(r, History::VoltageL1, History::VoltageL2, History::VoltageL3);
         }},
        {"wattwacht_current_amperes", Kind::Gauge, "Current per phase in amperes.",
         [](const Reading &r) {
             return Phases(r, History::CurrentL1, History::CurrentL2, History::CurrentL3);
         }},
        {"wattwacht_frequency_hertz", Kind::Gauge, "Grid frequency in hertz.",
         [](const Reading &r) { return One(Quant(r, History::Frequency)); }},
        {"wattwacht_power_factor_ratio", Kind::Gauge, "Power factor, 0 to 1.",
         [](const Reading &r) { return One(Quant(r, History::PowerFactor)); }},
        {"wattwacht_state_of_charge_ratio", Kind::Gauge, "Battery state of charge, 0 to 1.",
         [](const Reading &r) {
             // A charge of 85 percent is served as 0.85; a missing one must not be divided, or it
             // might no longer count as missing.
             return One(History::Has(r.stateOfChargePct) ? r.stateOfChargePct / 100.0
                                                         : History::Missing);
         }},
        {"wattwacht_import_energy_joules_total", Kind::Counter,
         "Energy taken from the grid in joules, all tariffs together (1 kWh = 3600000 J).",
         [](const Reading &r) { return One(Joules(Quant(r, History::ImportTotal))); }},
        {"wattwacht_export_energy_joules_total", Kind::Counter,
         "Energy delivered to the grid in joules, all tariffs together (1 kWh = 3600000 J).",
         [](const Reading &r) { return One(Joules(Quant(r, History::ExportTotal))); }},
        {"wattwacht_tariff_import_energy_joules_total", Kind::Counter,
         "Energy taken from the grid in joules, per tariff.",
         [](const Reading &r) { return Tariffs(r, History::ImportT1, History::ImportT2); }},
        {"wattwacht_tariff_export_energy_joules_total", Kind::Counter,
         "Energy delivered to the grid in joules, per tariff.",
         [](const Reading &r) { return Tariffs(r, History::ExportT1, History::ExportT2); }},
        {"wattwacht_gas_cubic_meters_total", Kind::Counter, "Gas used in cubic metres.",
         [](const Reading &r) { return One(Quant(r, History::Gas)); }},
        {"wattwacht_last_reading_timestamp_seconds", Kind::Gauge,
         "When the latest reading of the device arrived, in seconds since 1970 UTC.",
         [](const Reading &r) { return One(double(r.sample.utcMs) / 1000.0); }},
    };
    return families;
}

QByteArray Label(const char *name, const QString &value)
{
    return QByteArray(name) + "=\"" + EscapeLabelValue(value).toUtf8() + '"';
}

QByteArray Labels(const Reading &r, const QByteArray &extra)
{
    // Gives for example {serial="abc",product_type="x",phase="l1"}; extra must already be a
    // finished, escaped label, as it is put in unchanged.
    QByteArray out = '{' + Label("serial", r.sample.device) + ','
                     + Label("product_type", r.sample.type);
    if (!extra.isEmpty())
        out += ',' + extra;
    return out + '}';
}

// The help text goes in unescaped, so it must hold no line feed or backslash.
QByteArray Head(const char *name, Kind kind, const char *help)
{
    return QByteArrayLiteral("# HELP ") + name + ' ' + help + '\n' + QByteArrayLiteral("# TYPE ")
           + name + ' '
           + (kind == Kind::Gauge ? QByteArrayLiteral("gauge") : QByteArrayLiteral("counter"))
           + '\n';
}

// What the program is and which devices it knows, up or not.
QByteArray Inventory(const QList<DeviceState> &devices)
{
    QByteArray out = Head("wattwacht_build_info", Kind::Gauge,
                          "The version of Wattwacht that serves these figures; always 1.");
    out += "wattwacht_build_info{" + Label("version", QLatin1String(Wattwacht::Version)) + "} 1\n";
    // Without devices the two heads below would stand there with no series under them.
    if (devices.isEmpty())
        return out;
    out += Head("wattwacht_device_info", Kind::Gauge,
                "The devices polled, with their names; always 1.");
    // The name is a label here alone, so a renamed device starts a new series of this family while
    // its measurements go on under the same labels.
    for (const DeviceState &d : devices)
        out += "wattwacht_device_info"
               + Labels(d.reading, Label("name", d.reading.name)) + " 1\n";
    out += Head("wattwacht_device_up", Kind::Gauge,
                "1 while the device answers, 0 once it has been silent for a few poll intervals.");
    // Devices that are down are listed as well: the 0 is what tells a silent device from a removed
    // one, as its figures are gone in both cases.
    for (const DeviceState &d : devices)
        out += "wattwacht_device_up" + Labels(d.reading, {}) + (d.up ? " 1\n" : " 0\n");
    return out;
}

} // namespace

QString EscapeLabelValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // One pass over the input, so a backslash that was just added is not escaped again: a"b
    // becomes a\"b, and a single backslash becomes two.
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QByteArray FormatValue(double value)
{
    // NaN and the infinities are spelled out first, because the format prescribes their spelling
    // and the size test below makes sense for finite numbers only.
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("+Inf") : QByteArrayLiteral("-Inf");
    // Plain digits where that stays short (meter totals in joules run into
    // the tens of billions), the exponent form beyond.
    constexpr double PlainUpTo = 1e15;
    // 0 needs its own test, as it lies below 1e-6 but is written plainly. So 44442000000 is
    // written in full, while 1e15 and 0.0000005 go to the 'g' form.
    const bool plain = std::fabs(value) < PlainUpTo && (value == 0 || std::fabs(value) >= 1e-6);
    // QByteArray::number does not follow the user's locale, so the decimal sign stays a point, as
    // the format requires.
    return QByteArray::number(value, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
}

QByteArray FormatExposition(const QList<DeviceState> &devices)
{
    QByteArray out = Inventory(devices);
    for (const Family &f : Families()) {
        // Collected per family over all devices, because the format wants the lines of one family
        // together under a single head, and whether a head is due is known only afterwards.
        QByteArray lines;
        for (const DeviceState &d : devices) {
            // Old figures are withheld rather than repeated; the inventory has already reported
            // this device as down.
            if (!d.up)
                continue;
            for (const Series &s : f.series(d.reading)) {
                // Leaving the line out says "not measured"; a 0 would read as a real value.
                if (!History::Has(s.value))
                    continue;
                lines += f.name + Labels(d.reading, s.extraLabel) + ' ' + FormatValue(s.value)
                         + '\n';
            }
        }
        if (!lines.isEmpty())
            out += Head(f.name, f.kind, f.help) + lines;
    }
    return out;
}

QByteArray FormatExposition(const QList<Reading> &readings)
{
    // With up set for each reading, no age is judged here: whoever calls this must have left out
    // stale readings.
    QList<DeviceState> devices;
    devices.reserve(readings.size());
    for (const Reading &r : readings)
        devices.append({r, true});
    return FormatExposition(devices);
}

} // namespace Metrics
