/*
 * Parses the text members of a device's reply into numbers and files them in a Sample by quantity.
 * Read fetches a member through the lookup and tells absent, numeric and unreadable apart; Take
 * then checks the value against the bounds of its quantity and either stores it or sets the
 * quantity's bit in Sample::dropped. SampleFromReply reads the members with one name first, then
 * those with a fallback name, and derives totals last, because they build on tariff counters that
 * have already been checked.
 */
#include "history/replysample.h"

#include <QLatin1String>

#include <charconv>
#include <string>
#include <utility>

#include "history/rollup.h"

namespace History {
namespace {

// What a member holds: nothing, a number, or something that is no finite
// number (too large for a double, text).
struct Member
{
    // Missing with bad unset means absent; bad is only set together with Missing, so a caller that
    // looks at the value alone sees both cases as no reading.
    double value = Missing;
    bool bad = false;
};

// A member's digits as bytes, for std::from_chars. Replies' numbers are
// short; a longer text takes the heap.
constexpr qsizetype ShortNumber = 40;

Member Read(const ReplyLookup &lookup, QLatin1String key)
{
    const QString value = lookup(QString(key));
    const QStringView text = QStringView(value).trimmed();
    if (text.isEmpty() || text == QLatin1String("null"))
        return {};
    double v = 0;
    if (ReadReplyNumber(text, &v))
        return {v, false};
    return {Missing, true};
}

// For members without a Quantity, and so without a bit in Sample::dropped: unreadable text simply
// becomes Missing.
double Number(const ReplyLookup &lookup, QLatin1String key)
{
    return Read(lookup, key).value;
}

// What a household's meters can show, well inside what the columns hold
// (thousandths in 64 bits): a value outside is a device's fault, never a
// reading. Powers up to what a household connection can draw.
constexpr double MaxPowerW = MaxHouseholdKw * 1000;
constexpr double MaxVoltageV = 1000;
constexpr double MaxCurrentA = 1000;
constexpr double MaxFrequencyHz = 100;
constexpr double MaxCounter = 1e9; // kWh or m³: more digits than a meter has
// A gas time stamp has 12 digits (YYMMDDhhmmss).
constexpr double MaxGasStamp = 1e12;

struct Bounds
{
    double low;
    double high;
};

// Both ends belong to the range. Power and current may be negative; the default covers the
// counters, gas included, which start at 0.
Bounds BoundsOf(Quantity q)
{
    switch (q) {
    case Power:
    case PowerL1:
    case PowerL2:
    case PowerL3:
        return {-MaxPowerW, MaxPowerW};
    case VoltageL1:
    case VoltageL2:
    case VoltageL3:
        return {0, MaxVoltageV};
    case CurrentL1:
    case CurrentL2:
    case CurrentL3:
        return {-MaxCurrentA, MaxCurrentA};
    case PowerFactor:
        return {-1, 1};
    case Frequency:
        return {0, MaxFrequencyHz};
    default:
        return {0, MaxCounter};
    }
}

// Indexed by Quantity, so the order has to follow the enum. A quantity read under its fallback
// name is still reported under the name listed here.
const QLatin1String MemberNames[QuantityCount] = {
    QLatin1String("active_power_w"),      QLatin1String("active_power_l1_w"),
    QLatin1String("active_power_l2_w"),   QLatin1String("active_power_l3_w"),
    QLatin1String("active_voltage_l1_v"), QLatin1String("active_voltage_l2_v"),
    QLatin1String("active_voltage_l3_v"), QLatin1String("active_current_l1_a"),
    QLatin1String("active_current_l2_a"), QLatin1String("active_current_l3_a"),
    QLatin1String("active_power_factor"), QLatin1String("active_frequency_hz"),
    QLatin1String("total_power_import_t1_kwh"), QLatin1String("total_power_import_t2_kwh"),
    QLatin1String("total_power_import_kwh"),    QLatin1String("total_power_export_t1_kwh"),
    QLatin1String("total_power_export_t2_kwh"), QLatin1String("total_power_export_kwh"),
    QLatin1String("total_gas_m3"),
};

// Reads a quantity: a value out of bounds or no number is left out and noted.
void Take(Sample &s, Quantity q, const Member &m)
{
    const Bounds b = BoundsOf(q);
    // An absent member passes as Missing without a bit. A voltage of 1200 on phase 1 exceeds 1000,
    // so v becomes Missing and bit 4 (value 16) is set.
    if (m.bad || (Has(m.value) && !(m.value >= b.low && m.value <= b.high))) {
        s.v[q] = Missing;
        s.dropped |= 1u << q;
        return;
    }
    s.v[q] = m.value;
}

// The first of two members that holds anything.
Member FirstOf(const ReplyLookup &lookup, QLatin1String a, QLatin1String b)
{
    const Member m = Read(lookup, a);
    // An unreadable first member also wins, so that Take notes it instead of the second one
    // covering it up.
    return Has(m.value) || m.bad ? m : Read(lookup, b);
}

// Tariff 1 is required, tariff 2 optional: 100 and Missing give 100, Missing and 50 give Missing.
double SumOfTariffs(double t1, double t2)
{
    if (!Has(t1))
        return Missing;
    return Has(t2) ? t1 + t2 : t1;
}

} // namespace

bool ReadReplyNumber(QStringView text, double *value)
{
    text = text.trimmed();
    // One "+" may lead, as in QString::toDouble; from_chars takes none.
    if (text.startsWith(u'+')) {
        text = text.sliced(1);
        // from_chars would take the minus of "+-5" as the number's own sign, so a second sign is
        // refused here.
        if (text.startsWith(u'+') || text.startsWith(u'-'))
            return false;
    }
    char shortBuffer[ShortNumber];
    std::string longBuffer;
    char *bytes = shortBuffer;
    if (text.size() > ShortNumber) {
        longBuffer.resize(size_t(text.size()));
        bytes = longBuffer.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Narrowing to char would cut U+0131 down to 0x31, the digit 1; anything outside ASCII is
        // refused before that.
        if (c >= 128)
            return false;
        bytes[i] = char(c);
    }
    const char *end = bytes + text.size();
    double v = 0;
    const auto [stop, error] = std::from_chars(bytes, end, v, std::chars_format::general);
    // from_chars reads a valid beginning and stops, so "12abc" is caught by stop != end. It also
    // accepts "inf" and "nan", which isfinite rejects; empty text gives an error. On false *value
    // is left as it was.
    if (error != std::errc() || stop != end || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QStringList DroppedMembers(quint32 dropped)
{
    QStringList names;
    for (int q = 0; q < QuantityCount; ++q)
        if (dropped & (1u << q))
            names.append(MemberNames[q]);
    return names;
}

QString DeviceKey(const QString &serial, const QString &address)
{
    // Case and outer blanks in a serial make no second device: " AB12 " and "ab12" share a key. An
    // address keeps its case.
    const QString s = serial.trimmed();
    return s.isEmpty() ? address.trimmed() : s.toLower();
}

Sample SampleFromReply(const ReplyLookup &lookup, const QString &device, const QString &type,
                       qint64 utcMs)
{
    Sample s;
    s.device = device;
    s.type = type;
    s.utcMs = utcMs;
    static const std::pair<Quantity, QLatin1String> plain[] = {
        {Power, QLatin1String("active_power_w")},
        {PowerL1, QLatin1String("active_power_l1_w")},
        {PowerL2, QLatin1String("active_power_l2_w")},
        {PowerL3, QLatin1String("active_power_l3_w")},
        {VoltageL2, QLatin1String("active_voltage_l2_v")},
        {VoltageL3, QLatin1String("active_voltage_l3_v")},
        {CurrentL2, QLatin1String("active_current_l2_a")},
        {CurrentL3, QLatin1String("active_current_l3_a")},
        {Frequency, QLatin1String("active_frequency_hz")},
        {ImportT1, QLatin1String("total_power_import_t1_kwh")},
        {ImportT2, QLatin1String("total_power_import_t2_kwh")},
        {ImportTotal, QLatin1String("total_power_import_kwh")},
        {ExportT1, QLatin1String("total_power_export_t1_kwh")},
        {ExportT2, QLatin1String("total_power_export_t2_kwh")},
        {ExportTotal, QLatin1String("total_power_export_kwh")},
        {Gas, QLatin1String("total_gas_m3")},
    };
    for (const auto &[q, key] : plain)
        Take(s, q, Read(lookup, key));
    Take(s, VoltageL1, FirstOf(lookup, QLatin1String("active_voltage_l1_v"),
                               QLatin1String("active_voltage_v")));
    Take(s, CurrentL1, FirstOf(lookup, QLatin1String("active_current_l1_a"),
                               QLatin1String("active_current_a")));
    Take(s, PowerFactor, FirstOf(lookup, QLatin1String("active_power_factor"),
                                 QLatin1String("active_power_factor_l1")));
    // A reported total wins over the sum. A total dropped by Take is filled in here too, while its
    // bit in dropped stays set.
    if (!Has(s.v[ImportTotal]))
        s.v[ImportTotal] = SumOfTariffs(s.v[ImportT1], s.v[ImportT2]);
    if (!Has(s.v[ExportTotal]))
        s.v[ExportTotal] = SumOfTariffs(s.v[ExportT1], s.v[ExportT2]);
    if (Has(s.v[Gas])) {
        const double stamp = Number(lookup, QLatin1String("gas_timestamp"));
        // The range is checked before the cast, as converting a double too large for qint64 is
        // undefined.
        s.gasStamp = Has(stamp) && stamp > 0 && stamp < MaxGasStamp ? qint64(stamp) : 0;
    }
    const double tariff = Number(lookup, QLatin1String("active_tariff"));
    s.tariff = Has(tariff) && tariff >= 1 && tariff <= 4 ? int(tariff) : 0;
    return s;
}

} // namespace History
