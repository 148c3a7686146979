#include "history/database.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace History {
namespace {

// Each step brings the schema one version further.
const char *const Step1[] = {
    "CREATE TABLE devices(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, type TEXT,"
    " state_ms INTEGER, c_imp REAL, c_exp REAL, c_imp_t1 REAL, c_imp_t2 REAL,"
    " c_exp_t1 REAL, c_exp_t2 REAL, c_gas REAL)",
    // Every sample, in thousandths of W, V, A, kWh, m³, Hz and of the power factor.
    "CREATE TABLE samples(device INTEGER NOT NULL, t INTEGER NOT NULL,"
    " p INTEGER, p1 INTEGER, p2 INTEGER, p3 INTEGER, u1 INTEGER, u2 INTEGER, u3 INTEGER,"
    " i1 INTEGER, i2 INTEGER, i3 INTEGER, pf INTEGER, f INTEGER,"
    " imp_t1 INTEGER, imp_t2 INTEGER, imp INTEGER, exp_t1 INTEGER, exp_t2 INTEGER, exp INTEGER,"
    " gas INTEGER, gas_t INTEGER, PRIMARY KEY(device, t)) WITHOUT ROWID",
    // Minutes: power in W, the last counters in Wh and litres.
    "CREATE TABLE minutes(device INTEGER NOT NULL, t INTEGER NOT NULL, n INTEGER,"
    " psum REAL, pmin REAL, pmax REAL, nph INTEGER, p1sum REAL, p2sum REAL, p3sum REAL,"
    " imp_t1 INTEGER, imp_t2 INTEGER, exp_t1 INTEGER, exp_t2 INTEGER, gas INTEGER,"
    " PRIMARY KEY(device, t)) WITHOUT ROWID",
    // Hours: power in W, what the counters grew in kWh and m³.
    "CREATE TABLE hours(device INTEGER NOT NULL, t INTEGER NOT NULL, n INTEGER,"
    " psum REAL, pmax REAL, d_imp REAL, d_exp REAL, d_imp_t1 REAL, d_imp_t2 REAL,"
    " d_exp_t1 REAL, d_exp_t2 REAL, d_gas REAL, PRIMARY KEY(device, t)) WITHOUT ROWID",
};
const char *const Step2[] = {
    "ALTER TABLE samples ADD COLUMN tariff INTEGER",
    "CREATE TABLE quarters(device INTEGER NOT NULL, t INTEGER NOT NULL, n INTEGER,"
    " psum REAL, pmax REAL, d_imp REAL, d_exp REAL, d_imp_t1 REAL, d_imp_t2 REAL,"
    " d_exp_t1 REAL, d_exp_t2 REAL, d_gas REAL, PRIMARY KEY(device, t)) WITHOUT ROWID",
};

bool Exec(QSqlDatabase db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

template<size_t N>
bool RunStep(QSqlDatabase db, const char *const (&step)[N], QString *error)
{
    for (const char *sql : step)
        if (!Exec(db, QString::fromLatin1(sql), error))
            return false;
    return true;
}

int PragmaInt(QSqlDatabase db, const char *name, bool *ok)
{
    QSqlQuery q(db);
    *ok = q.exec(QStringLiteral("PRAGMA ") + QLatin1String(name)) && q.next();
    return *ok ? q.value(0).toInt() : 0;
}

bool HasTables(QSqlDatabase db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")) && q.next()
           && q.value(0).toInt() > 0;
}

// Why an existing file cannot be used, or empty when it can.
QString Unusable(QSqlDatabase db)
{
    bool ok = false;
    const int app = PragmaInt(db, "application_id", &ok);
    if (!ok)
        return QStringLiteral("no database");
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()
            || q.value(0).toString() != QStringLiteral("ok"))
            return QStringLiteral("damaged");
    }
    if (app == 0 && !HasTables(db))
        return {}; // empty: a new file
    if (app != ApplicationId)
        return QStringLiteral("another program's database");
    const int version = PragmaInt(db, "user_version", &ok);
    if (!ok || version > SchemaVersion)
        return QStringLiteral("a newer version's database");
    return {};
}

bool Configure(QSqlDatabase db)
{
    QString error;
    return Exec(db, QStringLiteral("PRAGMA busy_timeout=5000"), &error)
           && Exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), &error)
           && Exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), &error);
}

QString MoveAside(const QString &path)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = info.path() + QLatin1Char('/') + info.completeBaseName()
                     + QStringLiteral("-unusable-") + stamp + QLatin1Char('.') + info.suffix();
    for (int n = 2; QFile::exists(target); ++n)
        target = info.path() + QLatin1Char('/') + info.completeBaseName()
                 + QStringLiteral("-unusable-") + stamp + QLatin1Char('-') + QString::number(n)
                 + QLatin1Char('.') + info.suffix();
    if (!QFile::rename(path, target))
        return {};
    for (const char *extra : {"-wal", "-shm"}) {
        const QString from = path + QLatin1String(extra);
        if (QFile::exists(from) && !QFile::rename(from, target + QLatin1String(extra)))
            QFile::remove(from);
    }
    return target;
}

bool OpenFile(Connection &c, const QString &path, QString *error)
{
    QSqlDatabase db = c.Db();
    db.setDatabaseName(path);
    if (db.open())
        return true;
    *error = db.lastError().text();
    return false;
}

} // namespace

Connection::Connection(const QString &name)
    : m_name(name)
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
}

Connection::~Connection()
{
    Close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Connection::Db() const
{
    return QSqlDatabase::database(m_name, false);
}

void Connection::Close()
{
    QSqlDatabase db = Db();
    if (db.isOpen())
        db.close();
}

int VersionOf(QSqlDatabase db)
{
    bool ok = false;
    return PragmaInt(db, "user_version", &ok);
}

bool UpgradeSchema(QSqlDatabase db, int target, QString *error)
{
    int version = VersionOf(db);
    if (version >= target)
        return true;
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    bool ok = true;
    if (version < 1 && target >= 1)
        ok = RunStep(db, Step1, error)
             && Exec(db, QStringLiteral("PRAGMA application_id=%1").arg(ApplicationId), error);
    if (ok && version < 2 && target >= 2)
        ok = RunStep(db, Step2, error);
    ok = ok && Exec(db, QStringLiteral("PRAGMA user_version=%1").arg(target), error);
    if (ok && db.commit())
        return true;
    if (ok)
        *error = db.lastError().text();
    db.rollback();
    return false;
}

OpenResult OpenForWriting(Connection &c, const QString &path)
{
    OpenResult r;
    if (QFileInfo(path).isFile()) {
        QString why;
        if (!OpenFile(c, path, &why)) {
            r.error = why;
            return r; // not even openable: the folder or file is not readable
        }
        why = Unusable(c.Db());
        if (!why.isEmpty()) {
            c.Close();
            r.movedAside = MoveAside(path);
            if (r.movedAside.isEmpty()) {
                r.error = why + QStringLiteral(", and it cannot be moved aside");
                return r;
            }
        }
    }
    if (!c.Db().isOpen() && !OpenFile(c, path, &r.error))
        return r;
    QSqlDatabase db = c.Db();
    if (!Configure(db) || !UpgradeSchema(db, SchemaVersion, &r.error)) {
        if (r.error.isEmpty())
            r.error = db.lastError().text();
        c.Close();
        return r;
    }
    r.ok = true;
    return r;
}

bool OpenForReading(Connection &c, const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QString error;
    if (!OpenFile(c, path, &error))
        return false;
    QSqlDatabase db = c.Db();
    bool ok = false;
    if (PragmaInt(db, "application_id", &ok) != ApplicationId || VersionOf(db) != SchemaVersion) {
        c.Close();
        return false;
    }
    Exec(db, QStringLiteral("PRAGMA busy_timeout=5000"), &error);
    return true;
}

} // namespace History
