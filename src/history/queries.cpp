/*
 * Runs the read queries on the history database and turns their rows into structs. Samples are
 * stored in milliseconds and in thousandths, while minute, quarter and hour rows carry their time
 * in seconds and sums with a count; callers see milliseconds and means throughout. A NULL column
 * becomes Missing on the way, so that no data stays distinct from zero. The readers that take an
 * error check it when the query runs and again after the last row, because a read can fail
 * halfway.
 */
#include "history/queries.h"

#include "history/rollup.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace History {
namespace {

constexpr double Thousand = 1000.0;

double Value(const QSqlQuery &q, int column)
{
    const QVariant v = q.value(column);
    return v.isNull() ? Missing : v.toDouble();
}

double Milli(const QSqlQuery &q, int column)
{
    const double v = Value(q, column);
    return Has(v) ? v / Thousand : v;
}

// A sum over no samples gives Missing instead of a division by zero.
double Mean(double sum, double n)
{
    return Has(sum) && n > 0 ? sum / n : Missing;
}

// SQLite's result codes for a file that is not what it should be.
const QLatin1String Corrupt("11");
const QLatin1String NotADatabase("26");

// After a query ran or its rows were read to the end: true when it failed
// somewhere, with why in error.
bool Failed(const QSqlQuery &q, QString *error)
{
    // next() returns false both at the end of the rows and on a failure; only lastError() tells
    // the two apart. That is why the readers call this after their loop too.
    const QSqlError e = q.lastError();
    if (!e.isValid())
        return false;
    if (error) {
        const QString code = e.nativeErrorCode();
        *error = (code == Corrupt || code == NotADatabase
                      ? QStringLiteral("de geschiedenis is beschadigd")
                      : QStringLiteral("de geschiedenis kan niet worden gelezen"))
                 + QStringLiteral(" (") + e.text().trimmed() + QLatin1Char(')');
    }
    return true;
}

} // namespace

QList<DeviceInfo> Devices(QSqlDatabase db, QString *error)
{
    QList<DeviceInfo> list;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT id,key,type FROM devices ORDER BY id"))) {
        Failed(q, error);
        return list;
    }
    while (q.next())
        list.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    Failed(q, error);
    return list;
}

qint64 DeviceId(QSqlDatabase db, const QString &key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id FROM devices WHERE key=?"));
    // The lower-case form is tried first and the key as typed second, so a key stored with
    // capitals is found only when it is given with the same capitals.
    q.addBindValue(key.trimmed().toLower());
    if (q.exec() && q.next())
        return q.value(0).toLongLong();
    // An address keeps its case as it is.
    q.prepare(QStringLiteral("SELECT id FROM devices WHERE key=?"));
    q.addBindValue(key.trimmed());
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

std::vector<PowerPoint> PowerLine(QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                                  LineSource source, QString *error)
{
    std::vector<PowerPoint> line;
    QSqlQuery q(db);
    // Rows are read once from front to back, so the driver need not keep those already passed.
    q.setForwardOnly(true);
    if (source == LineSource::Samples) {
        q.prepare(QStringLiteral("SELECT t,p,p1,p2,p3 FROM samples WHERE device=? AND t>=? AND "
                                 "t<? ORDER BY t"));
        q.addBindValue(device);
        q.addBindValue(fromMs);
        q.addBindValue(toMs);
        if (!q.exec()) {
            Failed(q, error);
            return line;
        }
        while (q.next()) {
            PowerPoint p;
            p.utcMs = q.value(0).toLongLong();
            p.power = Milli(q, 1);
            for (int i = 0; i < 3; ++i)
                p.phase[size_t(i)] = Milli(q, 2 + i);
            line.push_back(p);
        }
        Failed(q, error);
        return line;
    }
    q.prepare(QStringLiteral("SELECT t,n,psum,pmin,pmax,nph,p1sum,p2sum,p3sum FROM minutes "
                             "WHERE device=? AND t>=? AND t<? ORDER BY t"));
    q.addBindValue(device);
    q.addBindValue(fromMs / 1000);
    // Row times are whole seconds, so the exclusive end is rounded up: for toMs 60001 the bound is
    // 61 and the row at 60 is kept, where rounding down would drop it.
    q.addBindValue((toMs + 999) / 1000);
    if (!q.exec()) {
        Failed(q, error);
        return line;
    }
    while (q.next()) {
        PowerPoint p;
        p.utcMs = q.value(0).toLongLong() * 1000;
        // Sums and extremes of a minute are taken as stored, without the division by 1000 that
        // sample columns need.
        p.power = Mean(Value(q, 2), Value(q, 1));
        p.min = Value(q, 3);
        p.max = Value(q, 4);
        p.samples = q.value(1).toInt();
        // The phases have a count of their own; dividing by n would give too low a mean when some
        // samples lack phase values.
        const double nph = Value(q, 5);
        for (int i = 0; i < 3; ++i)
            p.phase[size_t(i)] = Mean(Value(q, 6 + i), nph);
        line.push_back(p);
    }
    Failed(q, error);
    return line;
}

std::vector<EnergyRow> EnergyRows(QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                                  RowTable table, QString *error)
{
    std::vector<EnergyRow> rows;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // A table name cannot be bound as a value, so it is put into the text, picked from two fixed
    // names.
    q.prepare(QStringLiteral("SELECT t,n,psum,pmax,d_imp,d_exp,d_imp_t1,d_imp_t2,d_exp_t1,"
                             "d_exp_t2,d_gas FROM ")
              + (table == RowTable::Quarters ? QStringLiteral("quarters") : QStringLiteral("hours"))
              + QStringLiteral(" WHERE device=? AND t>=? AND t<? ORDER BY t"));
    q.addBindValue(device);
    q.addBindValue(fromMs / 1000);
    q.addBindValue((toMs + 999) / 1000);
    if (!q.exec()) {
        Failed(q, error);
        return rows;
    }
    while (q.next()) {
        EnergyRow r;
        r.utcMs = q.value(0).toLongLong() * 1000;
        r.meanPower = Mean(Value(q, 2), Value(q, 1));
        r.maxPower = Value(q, 3);
        // Column 4 + c has to be counter c: the order of the d_ columns in the query is tied to
        // the numbering of the counters.
        for (int c = 0; c < CounterCount; ++c)
            r.delta[size_t(c)] = Value(q, 4 + c);
        rows.push_back(r);
    }
    Failed(q, error);
    return rows;
}

std::vector<Sample> Samples(QSqlDatabase db, qint64 device, qint64 fromMs, qint64 toMs,
                            QString *error)
{
    std::vector<Sample> list;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The columns from p to gas stand in the order of the quantity indices, and gas_t and tariff
    // are found by counting on from QuantityCount. A new quantity has to be added in the same
    // place in both.
    q.prepare(QStringLiteral("SELECT t,p,p1,p2,p3,u1,u2,u3,i1,i2,i3,pf,f,imp_t1,imp_t2,imp,exp_t1,"
                             "exp_t2,exp,gas,gas_t,tariff FROM samples WHERE device=? AND t>=? AND "
                             "t<? ORDER BY t"));
    q.addBindValue(device);
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    if (!q.exec()) {
        Failed(q, error);
        return list;
    }
    while (q.next()) {
        Sample s;
        s.utcMs = q.value(0).toLongLong();
        for (int i = 0; i < QuantityCount; ++i)
            s.v[size_t(i)] = Milli(q, 1 + i);
        // The gas stamp and the tariff are not measured values and are read without scaling; NULL
        // becomes 0.
        s.gasStamp = q.value(1 + QuantityCount).toLongLong();
        s.tariff = q.value(2 + QuantityCount).toInt();
        list.push_back(s);
    }
    Failed(q, error);
    return list;
}

std::pair<qint64, qint64> Span(QSqlDatabase db, qint64 device)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT min(t),max(t) FROM hours WHERE device=?"));
    q.addBindValue(device);
    // min() and max() return one row even when nothing matches, so an unknown device shows as a
    // NULL and not as a missing row.
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return {0, 0};
    // t is the start of an hour, so the last hour's length is added to get the end of the span.
    return {q.value(0).toLongLong() * 1000, (q.value(1).toLongLong() + HourSeconds) * 1000};
}

} // namespace History
