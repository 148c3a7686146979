// The history database: one SQLite file in the data folder, its schema and
// the steps that bring an older file up to date.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace History {

inline constexpr auto FileName = "wwhistory.sqlite";
// The schema's version, kept in the file's user_version.
inline constexpr int SchemaVersion = 2;
// Marks the file as ours in SQLite's application_id ("WWHI").
inline constexpr int ApplicationId = 0x57574849;

// A named Qt SQL connection that is removed again when this ends. Each thread
// uses connections of its own.
class Connection
{
public:
    explicit Connection(const QString &name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    QSqlDatabase Db() const;
    QString Name() const { return m_name; }
    void Close();

private:
    QString m_name;
};

// Why a history cannot be used as it is.
enum class Trouble {
    None,
    Missing,        // there is no file yet
    NewerVersion,   // written by a newer Wattwacht: left as it is
    ReadOnlyFolder, // the folder cannot be written: read, never recorded
    NotOurs,        // no database of ours, or one this version cannot read
    Unreadable,     // the file cannot be opened or read
    Other,
};

struct OpenResult
{
    bool ok = false;
    // Where a damaged or foreign file was moved; empty when none was.
    QString movedAside;
    QString error;
    Trouble trouble = Trouble::None;
};

// Opens (or creates) the database at path for writing: WAL journal, the
// schema brought to SchemaVersion in one transaction. A file that is no
// SQLite database, fails the quick check or belongs to another program is
// moved aside under a dated name and a fresh one is started. A file from a
// newer version, or one in a folder that cannot be written, is left as it is
// (trouble says which).
OpenResult OpenForWriting(Connection &connection, const QString &path);

// Opens an existing database to read, never to write, also in a folder that
// cannot be written; false when there is none yet, it is not ours, a newer
// version made it or it cannot be read (why says which when given).
bool OpenForReading(Connection &connection, const QString &path, Trouble *why = nullptr);

// Says in Dutch why the history at path cannot be used, for a window, the
// recorder's log and the command line.
QString TroubleText(Trouble trouble, const QString &path);

// Brings an open database from its version up to target, in one transaction.
bool UpgradeSchema(QSqlDatabase db, int target, QString *error);

// The schema version of an open database.
int VersionOf(QSqlDatabase db);

} // namespace History
