#include "history/database.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>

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

enum class Verdict { Usable, NoDatabase, Damaged, Foreign, Newer };

// Whether an existing file can be used.
Verdict Judge(QSqlDatabase db)
{
    bool ok = false;
    const int app = PragmaInt(db, "application_id", &ok);
    if (!ok)
        return Verdict::NoDatabase;
    // A newer version's file is judged before anything else: whatever this
    // version makes of it, it is not ours to move or change.
    if (app == ApplicationId && VersionOf(db) > SchemaVersion)
        return Verdict::Newer;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()
            || q.value(0).toString() != QStringLiteral("ok"))
            return Verdict::Damaged;
    }
    if (app == 0 && !HasTables(db))
        return Verdict::Usable; // empty: a new file
    if (app != ApplicationId)
        return Verdict::Foreign;
    return Verdict::Usable;
}

QString VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::NoDatabase:
        return QStringLiteral("no database");
    case Verdict::Damaged:
        return QStringLiteral("damaged");
    case Verdict::Foreign:
        return QStringLiteral("another program's database");
    default:
        return {};
    }
}

bool FolderWritable(const QString &path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    return !folder.isDir() || folder.isWritable();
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

// SQLite's file header: where it keeps user_version and application_id.
constexpr qint64 HeaderSize = 100;
constexpr int UserVersionOffset = 60;
constexpr int ApplicationIdOffset = 68;

quint32 BigEndianAt(const QByteArray &bytes, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

// True when the file's header says a newer Wattwacht made it. Read from the
// file itself, so that SQLite never opens (nor tidies up) such a file.
bool HeaderSaysNewer(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(HeaderSize);
    return header.size() == HeaderSize && header.startsWith("SQLite format 3")
           && BigEndianAt(header, ApplicationIdOffset) == quint32(ApplicationId)
           && int(BigEndianAt(header, UserVersionOffset)) > SchemaVersion;
}

// Opens path to read. Where the folder can be written the connection is an
// ordinary one that refuses to write (closing it tidies the journal up as
// always). Reading a file in WAL mode needs its shared-memory file; in a
// folder that cannot be written there is none unless a writer left one, and
// as nobody can write there either the file is then read as it stands.
Trouble OpenToRead(Connection &c, const QString &path)
{
    if (!QFileInfo(path).isFile())
        return Trouble::Missing;
    if (HeaderSaysNewer(path))
        return Trouble::NewerVersion;
    QSqlDatabase db = c.Db();
    const bool writable = FolderWritable(path);
    db.setConnectOptions(writable ? QString() : QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.setDatabaseName(path);
    if (!db.open())
        return Trouble::Unreadable;
    bool ok = false;
    int app = PragmaInt(db, "application_id", &ok);
    if (!ok && !writable) {
        db.close();
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
                               .toString(QUrl::FullyEncoded)
                           + QStringLiteral("?immutable=1"));
        if (!db.open())
            return Trouble::Unreadable;
        app = PragmaInt(db, "application_id", &ok);
    }
    if (!ok)
        return Trouble::Unreadable;
    if (app != ApplicationId)
        return Trouble::NotOurs;
    const int version = VersionOf(db);
    if (version > SchemaVersion)
        return Trouble::NewerVersion;
    if (version != SchemaVersion)
        return Trouble::NotOurs;
    QString error;
    Exec(db, QStringLiteral("PRAGMA query_only=1"), &error);
    Exec(db, QStringLiteral("PRAGMA busy_timeout=5000"), &error);
    return Trouble::None;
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
    // Nothing can be recorded in a folder that cannot be written, nor can a
    // file there be moved aside: it is left as it is.
    if (!FolderWritable(path)) {
        r.trouble = Trouble::ReadOnlyFolder;
        r.error = TroubleText(r.trouble, path);
        return r;
    }
    if (HeaderSaysNewer(path)) {
        r.trouble = Trouble::NewerVersion;
        r.error = TroubleText(r.trouble, path);
        return r;
    }
    if (QFileInfo(path).isFile()) {
        QString why;
        if (!OpenFile(c, path, &why)) {
            r.error = why;
            r.trouble = Trouble::Unreadable;
            return r; // not even openable: the folder or file is not readable
        }
        const Verdict verdict = Judge(c.Db());
        if (verdict == Verdict::Newer) {
            c.Close();
            r.trouble = Trouble::NewerVersion;
            r.error = TroubleText(r.trouble, path);
            return r;
        }
        if (verdict != Verdict::Usable) {
            c.Close();
            r.movedAside = MoveAside(path);
            if (r.movedAside.isEmpty()) {
                r.error = VerdictText(verdict) + QStringLiteral(", and it cannot be moved aside");
                r.trouble = Trouble::Other;
                return r;
            }
        }
    }
    if (!c.Db().isOpen() && !OpenFile(c, path, &r.error)) {
        r.trouble = Trouble::Other;
        return r;
    }
    QSqlDatabase db = c.Db();
    if (!Configure(db) || !UpgradeSchema(db, SchemaVersion, &r.error)) {
        if (r.error.isEmpty())
            r.error = db.lastError().text();
        r.trouble = Trouble::Other;
        c.Close();
        return r;
    }
    r.ok = true;
    return r;
}

bool OpenForReading(Connection &c, const QString &path, Trouble *why)
{
    const Trouble trouble = OpenToRead(c, path);
    if (trouble != Trouble::None)
        c.Close();
    if (why)
        *why = trouble;
    return trouble == Trouble::None;
}

QString TroubleText(Trouble trouble, const QString &path)
{
    switch (trouble) {
    case Trouble::None:
        return {};
    case Trouble::Missing:
        return QStringLiteral("geen geschiedenis gevonden in %1").arg(path);
    case Trouble::NewerVersion:
        return QStringLiteral("de geschiedenis %1 is gemaakt door een nieuwere Wattwacht; deze "
                              "versie laat haar onaangeroerd")
            .arg(path);
    case Trouble::ReadOnlyFolder:
        return QStringLiteral("de map %1 is alleen-lezen; daar kan geen geschiedenis worden "
                              "bijgehouden")
            .arg(QFileInfo(path).absolutePath());
    case Trouble::NotOurs:
        return QStringLiteral("%1 is geen geschiedenis die deze Wattwacht kan lezen").arg(path);
    case Trouble::Unreadable:
        return QStringLiteral("de geschiedenis %1 kan niet worden gelezen").arg(path);
    case Trouble::Other:
        break;
    }
    return QStringLiteral("de geschiedenis %1 kan niet worden gebruikt").arg(path);
}

} // namespace History
