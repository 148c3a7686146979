// One data reply of a device as the history keeps it. Quantities a reply
// does not carry are NaN (stored as NULL).
#pragma once

#include <QString>

#include <array>
#include <cmath>
#include <limits>

namespace History {

inline constexpr double Missing = std::numeric_limits<double>::quiet_NaN();
inline bool Has(double v)
{
    return !std::isnan(v);
}

// The quantities of a sample, in the order of the database columns. Powers
// in W, voltages in V, currents in A, counters in kWh, gas in m³.
enum Quantity : int {
    Power,
    PowerL1,
    PowerL2,
    PowerL3,
    VoltageL1,
    VoltageL2,
    VoltageL3,
    CurrentL1,
    CurrentL2,
    CurrentL3,
    PowerFactor,
    Frequency,
    ImportT1,
    ImportT2,
    ImportTotal,
    ExportT1,
    ExportT2,
    ExportTotal,
    Gas,
    QuantityCount
};

struct Sample
{
    QString device;  // the serial, or the address of a device without one
    QString type;    // product type, e.g. "HWE-P1"
    qint64 utcMs = 0; // moment of the reply, ms since 1970 UTC
    std::array<double, QuantityCount> v{};
    qint64 gasStamp = 0; // the gas meter's own time stamp (YYMMDDhhmmss), 0 when none
    int tariff = 0;      // the tariff in force (P1 meter), 0 when not told
    // The quantities (bit 1 << Quantity) the reply carried as a value that
    // no meter of a household shows or that is no number: left out.
    quint32 dropped = 0;

    Sample() { v.fill(Missing); }
};

// The counters whose growth makes the energy bars, in the order of the
// delta columns of the quarter and hour rows.
enum Counter : int { CImport, CExport, CImportT1, CImportT2, CExportT1, CExportT2, CGas, CounterCount };

// The quantity a counter is read from.
inline constexpr std::array<Quantity, CounterCount> CounterQuantity{
    ImportTotal, ExportTotal, ImportT1, ImportT2, ExportT1, ExportT2, Gas};

} // namespace History
