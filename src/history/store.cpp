/*
 * Stores a batch in a single transaction: samples are inserted one by one while AddToRollup
 * gathers their rows in memory, then those rows are upserted and the counters of the devices
 * involved are saved. Upserts add to what is stored, so a minute split over two batches ends up as
 * one row, and a committed batch must not be written again. Write works on a copy of m_devices,
 * which replaces the original only after the commit, so memory and database stay in step. Prune
 * works apart from this with statements of its own.
 */
#include "history/store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace History {
namespace {

// Stored values are whole thousandths.
constexpr double Thousand = 1000.0;

// The largest number of thousandths a column holds (64 bits), with room.
constexpr double MaxMilli = 9e18;

// Scales to whole thousandths, 230.1 to 230100. The range check comes before llround, whose result
// is unspecified for a value that does not fit.
QVariant Milli(double v)
{
    // A value the column cannot hold is stored as none, never as garbage.
    if (!Has(v) || !(std::abs(v * Thousand) < MaxMilli))
        return QVariant();
    return QVariant(qint64(std::llround(v * Thousand)));
}

// Used for the counter state, which LoadDevice reads back without scaling; the full double keeps
// the next step free of rounding.
QVariant Real(double v)
{
    return Has(v) ? QVariant(v) : QVariant();
}

// Sums and extremes of power in whole W: whole values take a third of the
// room of fractions in the file, and a minute's mean stays within a watt.
QVariant Watts(double v)
{
    return Has(v) ? QVariant(std::round(v)) : QVariant();
}

double FromVariant(const QVariant &v)
{
    return v.isNull() ? Missing : v.toDouble();
}

bool Fail(const QSqlQuery &q, QString *error)
{
    *error = q.lastError().text();
    return false;
}

// Binding is by position: device and t, the 19 quantities in the order of the enum, then gas_t and
// tariff. OR IGNORE skips a row that collides with a unique key and still reports success.
const QString InsertSample = QStringLiteral(
    "INSERT OR IGNORE INTO samples(device,t,p,p1,p2,p3,u1,u2,u3,i1,i2,i3,pf,f,imp_t1,imp_t2,imp,"
    "exp_t1,exp_t2,exp,gas,gas_t,tariff) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");

// SQLite's two-argument min and max give NULL when either side is NULL, hence the crossed
// coalesce: a stored NULL and a new 200 become min(200,200). Counts and sums add up, while a
// counter takes the newer value unless that is NULL. The conflict clause needs a unique key on
// device and t.
const QString UpsertMinute = QStringLiteral(
    "INSERT INTO minutes(device,t,n,psum,pmin,pmax,nph,p1sum,p2sum,p3sum,imp_t1,imp_t2,exp_t1,"
    "exp_t2,gas) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(device,t) DO UPDATE SET "
    "n=n+excluded.n, psum=psum+excluded.psum,"
    " pmin=min(coalesce(pmin,excluded.pmin),coalesce(excluded.pmin,pmin)),"
    " pmax=max(coalesce(pmax,excluded.pmax),coalesce(excluded.pmax,pmax)),"
    " nph=nph+excluded.nph, p1sum=p1sum+excluded.p1sum, p2sum=p2sum+excluded.p2sum,"
    " p3sum=p3sum+excluded.p3sum, imp_t1=coalesce(excluded.imp_t1,imp_t1),"
    " imp_t2=coalesce(excluded.imp_t2,imp_t2), exp_t1=coalesce(excluded.exp_t1,exp_t1),"
    " exp_t2=coalesce(excluded.exp_t2,exp_t2), gas=coalesce(excluded.gas,gas)");

// A table name cannot be bound, so it is put into the text. The d_ columns follow the order of
// Counter, in which WritePeriods binds PeriodRow::delta.
QString UpsertPeriod(const QString &table)
{
    return QStringLiteral("INSERT INTO ") + table
           + QStringLiteral(
               "(device,t,n,psum,pmax,d_imp,d_exp,d_imp_t1,d_imp_t2,d_exp_t1,d_exp_t2,d_gas) "
               "VALUES(?,?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(device,t) DO UPDATE SET "
               "n=n+excluded.n, psum=psum+excluded.psum,"
               " pmax=max(coalesce(pmax,excluded.pmax),coalesce(excluded.pmax,pmax)),"
               " d_imp=d_imp+excluded.d_imp, d_exp=d_exp+excluded.d_exp,"
               " d_imp_t1=d_imp_t1+excluded.d_imp_t1, d_imp_t2=d_imp_t2+excluded.d_imp_t2,"
               " d_exp_t1=d_exp_t1+excluded.d_exp_t1, d_exp_t2=d_exp_t2+excluded.d_exp_t2,"
               " d_gas=d_gas+excluded.d_gas");
}

bool WritePeriods(QSqlQuery &q, qint64 device, const std::map<qint64, PeriodRow> &rows,
                  QString *error)
{
    for (const auto &[t, r] : rows) {
        // addBindValue starts from the first placeholder again after each exec, so one query
        // serves all rows.
        q.addBindValue(device);
        q.addBindValue(t);
        q.addBindValue(r.n);
        q.addBindValue(Watts(r.powerSum));
        q.addBindValue(Watts(r.powerMax));
        for (double d : r.delta)
            q.addBindValue(d);
        if (!q.exec())
            return Fail(q, error);
    }
    return true;
}

bool WriteMinutes(QSqlQuery &q, qint64 device, const std::map<qint64, MinuteRow> &rows,
                  QString *error)
{
    for (const auto &[t, r] : rows) {
        q.addBindValue(device);
        q.addBindValue(t);
        q.addBindValue(r.n);
        q.addBindValue(Watts(r.powerSum));
        q.addBindValue(Watts(r.powerMin));
        q.addBindValue(Watts(r.powerMax));
        q.addBindValue(r.phaseCount);
        for (double s : r.phaseSum)
            q.addBindValue(Watts(s));
        for (double c : r.last)
            q.addBindValue(Milli(c));
        if (!q.exec())
            return Fail(q, error);
    }
    return true;
}

bool WriteSample(QSqlQuery &q, qint64 device, const Sample &s, QString *error)
{
    q.addBindValue(device);
    q.addBindValue(s.utcMs);
    for (double v : s.v)
        q.addBindValue(Milli(v));
    q.addBindValue(s.gasStamp ? QVariant(s.gasStamp) : QVariant());
    q.addBindValue(s.tariff ? QVariant(s.tariff) : QVariant());
    return q.exec() || Fail(q, error);
}

} // namespace

Store::Store(QSqlDatabase db)
    : m_db(db)
{
}

// Defined here because the header only declares QSqlQuery, and unique_ptr needs the complete type
// to delete it.
Store::~Store() = default;

// Compiles a statement on first use; the store owns it. The slot is filled only when prepare
// succeeded, so a failure is tried again at the next call.
QSqlQuery *Store::Prepared(Statement which, QString *error)
{
    auto &q = m_statements[size_t(which)];
    if (q)
        return q.get();
    static const QString texts[] = {
        InsertSample,
        UpsertMinute,
        UpsertPeriod(QStringLiteral("quarters")),
        UpsertPeriod(QStringLiteral("hours")),
        QStringLiteral("UPDATE devices SET state_ms=?,c_imp=?,c_exp=?,c_imp_t1=?,c_imp_t2=?,"
                       "c_exp_t1=?,c_exp_t2=?,c_gas=? WHERE id=?"),
    };
    // Checks the number of texts only; their order has to be kept in line with the Statement enum
    // by hand.
    static_assert(std::size(texts) == StatementCount);
    auto made = std::make_unique<QSqlQuery>(m_db);
    if (!made->prepare(texts[which])) {
        Fail(*made, error);
        return nullptr;
    }
    q = std::move(made);
    return q.get();
}

// Resets the statements but keeps them compiled. Write calls it before commit or rollback, so that
// none is still active then.
void Store::FinishStatements()
{
    for (auto &q : m_statements)
        if (q)
            q->finish();
}

bool Store::LoadDevice(const Sample &s, DeviceState *state, QString *error)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id,state_ms,c_imp,c_exp,c_imp_t1,c_imp_t2,c_exp_t1,c_exp_t2,"
                             "c_gas FROM devices WHERE key=?"));
    q.addBindValue(s.device);
    if (!q.exec())
        return Fail(q, error);
    if (q.next()) {
        state->id = q.value(0).toLongLong();
        state->counters.utcMs = q.value(1).toLongLong();
        for (int c = 0; c < CounterCount; ++c)
            state->counters.last[size_t(c)] = FromVariant(q.value(2 + c));
        return true;
    }
    // A new device keeps the default counter state, all Missing, so its first readings count no
    // energy. The insert belongs to the transaction of Write and goes with its rollback.
    QSqlQuery add(m_db);
    add.prepare(QStringLiteral("INSERT INTO devices(key,type) VALUES(?,?)"));
    add.addBindValue(s.device);
    add.addBindValue(s.type);
    if (!add.exec())
        return Fail(add, error);
    state->id = add.lastInsertId().toLongLong();
    return true;
}

bool Store::Write(const std::vector<Sample> &batch, qint64 keepSamplesSinceMs, QString *error)
{
    if (batch.empty())
        return true;
    if (!m_db.transaction()) {
        *error = m_db.lastError().text();
        return false;
    }
    // Worked on copies: the committed state changes only with the commit.
    QHash<QString, DeviceState> devices = m_devices;
    // By device id. Six samples within one minute end as one upsert of that minute.
    std::map<qint64, Rollup> rollups;
    // The statements are compiled once per connection: compiling them anew
    // for every batch cost more than the batch's own writing.
    QSqlQuery *insert = Prepared(Statement::Insert, error);
    bool ok = insert;
    for (const Sample &s : batch) {
        if (!ok)
            break;
        auto it = devices.find(s.device);
        if (it == devices.end()) {
            DeviceState loaded;
            if (!LoadDevice(s, &loaded, error)) {
                ok = false;
                break;
            }
            it = devices.insert(s.device, loaded);
        }
        if (s.utcMs >= keepSamplesSinceMs)
            ok = WriteSample(*insert, it->id, s, error);
        AddToRollup(rollups[it->id], it->counters, s);
    }
    // Each is fetched only if the one before succeeded, so hours alone tells whether all are
    // there.
    QSqlQuery *minutes = ok ? Prepared(Statement::Minute, error) : nullptr;
    QSqlQuery *quarters = minutes ? Prepared(Statement::Quarter, error) : nullptr;
    QSqlQuery *hours = quarters ? Prepared(Statement::Hour, error) : nullptr;
    ok = ok && hours;
    for (const auto &[device, r] : rollups) {
        if (!ok)
            break;
        ok = WriteMinutes(*minutes, device, r.minutes, error)
             && WritePeriods(*quarters, device, r.quarters, error)
             && WritePeriods(*hours, device, r.hours, error);
    }
    QSqlQuery *state = ok ? Prepared(Statement::DeviceCounters, error) : nullptr;
    ok = ok && state;
    for (auto it = devices.cbegin(); ok && it != devices.cend(); ++it) {
        if (!rollups.count(it->id))
            continue;
        state->addBindValue(it->counters.utcMs);
        for (double c : it->counters.last)
            state->addBindValue(Real(c));
        state->addBindValue(it->id);
        ok = state->exec() || Fail(*state, error);
    }
    FinishStatements();
    if (ok && !m_db.commit()) {
        *error = m_db.lastError().text();
        ok = false;
    }
    if (!ok) {
        m_db.rollback();
        return false;
    }
    m_devices = devices;
    return true;
}

int Store::Prune(qint64 nowMs, int limit, QString *error)
{
    // samples.t is in milliseconds, minutes.t in seconds, as BucketStart gives it.
    const qint64 samplesBefore = nowMs - SamplesKeptSeconds * 1000;
    const qint64 minutesBefore = nowMs / 1000 - MinutesKeptSeconds;
    int removed = 0;
    const std::pair<QString, qint64> cuts[] = {
        {QStringLiteral("samples"), samplesBefore},
        {QStringLiteral("minutes"), minutesBefore},
    };
    for (const auto &[table, before] : cuts) {
        // Oldest first, a bounded number at a time: each call is short.
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("DELETE FROM ") + table
                  + QStringLiteral(" WHERE (device,t) IN (SELECT device,t FROM ") + table
                  + QStringLiteral(" WHERE t<? ORDER BY t LIMIT ?)"));
        q.addBindValue(before);
        q.addBindValue(limit);
        if (!q.exec()) {
            Fail(q, error);
            // Prune opens no transaction of its own, so samples already removed can stay removed
            // when the minutes fail.
            return -1;
        }
        removed += q.numRowsAffected();
    }
    return removed;
}

} // namespace History
