/*
 * Writes one device's history over a span of time as CSV, at the resolution asked for. WriteCsv()
 * picks a function by resolution, which writes its header and then its rows through one Writer.
 * The Writer holds the columns, the locale's style and whether writing still succeeds. Header()
 * has to come before Row(), which takes the decimals from the columns it stored. Read errors come
 * back as a text and write errors stay in the Writer; WriteCsv() looks at both at the end.
 */
#include "history/csvexport.h"

#include <QDateTime>

#include <vector>

#include "history/periods.h"
#include "history/queries.h"
#include "history/rollup.h"

namespace History {
namespace {

struct Column
{
    const char *header;
    int decimals;
};

class Writer
{
public:
    Writer(QIODevice &out, const QLocale &locale)
        : m_out(out)
        , m_style(CsvStyleFor(locale))
    {
    }
    void Header(std::initializer_list<Column> columns)
    {
        // Kept for Row(), which writes no more values than there are columns here.
        m_columns.assign(columns.begin(), columns.end());
        QByteArray line = "tijd";
        for (const Column &c : m_columns)
            line += m_style.separator.toLatin1() + QByteArray(c.header);
        Put(line);
    }
    // A row: the moment and one value per column (NaN leaves it empty).
    void Row(const QDateTime &moment, const std::vector<double> &values)
    {
        // A local QDateTime prints no offset in ISO form, so it is first turned into one with a
        // fixed offset. That tells the hour that occurs twice when summer time ends apart:
        // 02:30:00+02:00 and then 02:30:00+01:00.
        QString line = moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate);
        for (size_t i = 0; i < values.size() && i < m_columns.size(); ++i) {
            // Written for a missing value too, so that later values stay in their column: 1.5, NaN
            // and 2 with three decimals become ;1,500;;2,000 in the comma style.
            line += m_style.separator;
            if (Has(values[i])) {
                QString n = QString::number(values[i], 'f', m_columns[i].decimals);
                // QString::number() writes a point whatever the locale and does not group digits,
                // so the point is all there is to replace.
                if (m_style.decimal != QLatin1Char('.'))
                    n.replace(QLatin1Char('.'), m_style.decimal);
                line += n;
            }
        }
        Put(line.toUtf8());
        ++m_rows;
    }
    bool Ok() const { return m_ok; }
    qint64 Rows() const { return m_rows; }

private:
    void Put(QByteArray line)
    {
        line += "\r\n";
        // After one short write m_ok stays false and later lines are skipped, so nothing follows a
        // cut-off line. Row() goes on counting, so Rows() only means something while Ok() is true.
        m_ok = m_ok && m_out.write(line) == line.size();
    }
    QIODevice &m_out;
    CsvStyle m_style;
    std::vector<Column> m_columns;
    bool m_ok = true;
    qint64 m_rows = 0;
};

QDateTime Local(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs);
}

std::vector<double> Energy(const std::array<double, CounterCount> &e)
{
    // The order is that of EnergyColumns and of the last eight columns in WriteRows(); a change
    // here has to be made in both.
    return {e[CImportT1], e[CImportT2], e[CImport], e[CExportT1], e[CExportT2], e[CExport],
            NetOf(e), e[CGas]};
}

const std::initializer_list<Column> EnergyColumns = {
    {"verbruik_t1_kwh", 3}, {"verbruik_t2_kwh", 3}, {"verbruik_kwh", 3},
    {"teruglevering_t1_kwh", 3}, {"teruglevering_t2_kwh", 3}, {"teruglevering_kwh", 3},
    {"netto_kwh", 3}, {"gas_m3", 3}};

void WriteRaw(Writer &w, QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
              QString *error)
{
    // The columns up to gas_m3 take s.v in its own order, and the last two are appended below.
    // Another order in s.v would put values under the wrong header without any error.
    w.Header({{"vermogen_w", 3}, {"vermogen_l1_w", 3}, {"vermogen_l2_w", 3}, {"vermogen_l3_w", 3},
              {"spanning_l1_v", 3}, {"spanning_l2_v", 3}, {"spanning_l3_v", 3},
              {"stroom_l1_a", 3}, {"stroom_l2_a", 3}, {"stroom_l3_a", 3}, {"arbeidsfactor", 3},
              {"frequentie_hz", 3}, {"verbruik_t1_kwh", 3}, {"verbruik_t2_kwh", 3},
              {"verbruik_kwh", 3}, {"teruglevering_t1_kwh", 3}, {"teruglevering_t2_kwh", 3},
              {"teruglevering_kwh", 3}, {"gas_m3", 3}, {"gas_tijdstempel", 0}, {"tarief", 0}});
    for (const Sample &s : Samples(db, device, fromMs, toMs, error)) {
        std::vector<double> values(s.v.begin(), s.v.end());
        // Zero means no stamp or no tariff and gives an empty field instead of a 0.
        values.push_back(s.gasStamp ? double(s.gasStamp) : Missing);
        values.push_back(s.tariff ? double(s.tariff) : Missing);
        w.Row(Local(s.utcMs), values);
    }
}

void WriteMinutes(Writer &w, QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                  QString *error)
{
    w.Header({{"vermogen_gem_w", 1}, {"vermogen_min_w", 1}, {"vermogen_max_w", 1},
              {"vermogen_l1_gem_w", 1}, {"vermogen_l2_gem_w", 1}, {"vermogen_l3_gem_w", 1}});
    for (const PowerPoint &p : PowerLine(db, device, fromMs, toMs, LineSource::Minutes, error))
        w.Row(Local(p.utcMs), {p.power, p.min, p.max, p.phase[0], p.phase[1], p.phase[2]});
}

void WriteRows(Writer &w, QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
               RowTable table, QString *error)
{
    w.Header({{"vermogen_gem_w", 1}, {"vermogen_max_w", 1}, {"verbruik_t1_kwh", 3},
              {"verbruik_t2_kwh", 3}, {"verbruik_kwh", 3}, {"teruglevering_t1_kwh", 3},
              {"teruglevering_t2_kwh", 3}, {"teruglevering_kwh", 3}, {"netto_kwh", 3},
              {"gas_m3", 3}});
    for (const EnergyRow &r : EnergyRows(db, device, fromMs, toMs, table, error)) {
        // The two power values go first, as in the header, and the energy values follow.
        std::vector<double> values{r.meanPower, r.maxPower};
        const std::vector<double> e = Energy(r.delta);
        values.insert(values.end(), e.begin(), e.end());
        w.Row(Local(r.utcMs), values);
    }
}

void WriteDays(Writer &w, QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
               QString *error)
{
    w.Header(EnergyColumns);
    const Period period{Local(fromMs), Local(toMs)};
    // Days are built from the hour rows, which MakeBars() gathers into one bar per day.
    const auto hours = EnergyRows(db, device, fromMs, toMs, RowTable::Hours, error);
    // A day that is not present gets no row at all. The others are stamped with the first moment
    // of the local day, which is not 00:00 where the clock skips midnight.
    for (const Bar &b : MakeBars(hours, period, BarUnit::Day))
        if (b.present)
            w.Row(b.start.startOfDay(), Energy(b.energy));
}

} // namespace

bool ParseResolution(const QString &text, Resolution *resolution)
{
    static const std::pair<const char *, Resolution> names[] = {
        {"raw", Resolution::Raw},         {"minute", Resolution::Minute},
        {"quarter", Resolution::Quarter}, {"hour", Resolution::Hour},
        {"day", Resolution::Day}};
    // The match is exact, case included: "day" is found, while "Day" returns false and leaves
    // *resolution as it was.
    for (const auto &[name, r] : names)
        if (text == QLatin1String(name)) {
            *resolution = r;
            return true;
        }
    return false;
}

CsvStyle CsvStyleFor(const QLocale &locale)
{
    // With a decimal comma the fields are split by semicolons, as 1,5 would otherwise read as two
    // fields. Any other decimal sign gets the comma and point style.
    if (locale.decimalPoint() == QStringLiteral(","))
        return {QLatin1Char(';'), QLatin1Char(',')};
    return {QLatin1Char(','), QLatin1Char('.')};
}

qint64 WriteCsv(QIODevice &out, QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                Resolution resolution, const QLocale &locale, QString *error)
{
    Writer w(out, locale);
    // A text of its own, so that a failed read is noticed even when the caller passes no error.
    QString readError;
    switch (resolution) {
    case Resolution::Raw:
        WriteRaw(w, db, device, fromMs, toMs, &readError);
        break;
    case Resolution::Minute:
        WriteMinutes(w, db, device, fromMs, toMs, &readError);
        break;
    case Resolution::Quarter:
        WriteRows(w, db, device, fromMs, toMs, RowTable::Quarters, &readError);
        break;
    case Resolution::Hour:
        WriteRows(w, db, device, fromMs, toMs, RowTable::Hours, &readError);
        break;
    case Resolution::Day:
        WriteDays(w, db, device, fromMs, toMs, &readError);
        break;
    }
    if (!readError.isEmpty()) {
        if (error)
            *error = readError;
        // The header goes out before the reading starts, so after -1 the output may already hold
        // the beginning of a file.
        return -1;
    }
    if (!w.Ok()) {
        if (error)
            *error = QStringLiteral("schrijven mislukt (%1)").arg(out.errorString());
        return -1;
    }
    // The header is not counted: 0 means that it was written without a row below it.
    return w.Rows();
}

} // namespace History
