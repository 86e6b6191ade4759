#pragma once

#include "FieldKind.h"
#include "FileIdentity.h"
#include "ResultSet.h"
#include "Value.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;

namespace engine {

class DatabaseError;
class FileCheck;
namespace sql {
class Statement;
}

// One changed column of a row being written back: the value as read (to see
// whether another process changed it meanwhile) and the value to store.
struct ColumnChange
{
    QString column;
    FieldKind kind = FieldKind::Unknown;
    Value before;
    Value after;
};

// A column of a row as it was read, to see whether another process changed
// it meanwhile.
struct ColumnValue
{
    QString column;
    FieldKind kind = FieldKind::Unknown;
    Value value;
};

// An open velmora database: the program's only door to SQLite. Every request
// has taken effect when it returns; no read stays open after it returns, so
// other processes sharing the file are never blocked by a half-read result.
// Failures raise EngineError (DatabaseError for connect, row writes and row
// deletions) with the engine's message.
class Connection
{
public:
    // Opens the database that the settings text names, for the given user.
    // Relative file names are looked for in `directory`, or in the working
    // directory when it is empty. The file is never created. The password is
    // checked and not kept. Raises DatabaseError.
    static std::unique_ptr<Connection> open(const QString& settingsText, const QString& user,
                                            const QString& password,
                                            const QString& directory = QString());
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The absolute path of the open file.
    const QString& fileName() const { return m_fileName; }

    // True when the file can only be read (a read-only file, a folder where no
    // journal can be written, a settings mode of "Read", a damaged file, or
    // one found replaced).
    bool isReadOnly() const { return m_readOnly || m_damaged || m_replaced; }
    // Why, in words for the user ("the file '...' cannot be written"); empty
    // when the file can be written.
    QString readOnlyReason() const;
    // True once a request, or the check of the file, has found the file
    // damaged. From then on every write is refused with DamagedFileError.
    bool isDamaged() const { return m_damaged; }
    // True once a request has found that the file at the connection's path is
    // no longer the one it opened: another file was put in its place, renamed
    // there or copied over it. From then on every write is refused, saying
    // so, with nothing written; reads go on, from the file as it now is.
    bool isReplaced() const { return m_replaced; }

    // The version of the file's schema (engine::schema) as it was opened, or
    // kSchemaVersion once upgradeSchema() has brought it up to it.
    int schemaVersion() const { return m_schemaVersion; }
    // Brings a file of an older version up to kSchemaVersion in one
    // transaction (engine::schema::upgrade), as any write: the check's answer
    // is taken first and the hook before a change is called. Raises as
    // transaction() does (DamagedFileError for a file the check found
    // damaged, the refusal of a file that can only be read), and the file is
    // then as it was. Nothing for a file of kSchemaVersion.
    void upgradeSchema();

    // Checks the structure of the file on a second, read-only connection in a
    // thread of its own, so that the check costs the caller no time.
    // finishCheck() takes its answer; writes wait for it first.
    void startCheck();
    // The check is owed but not begun: startCheck() begins it when the caller
    // has time to spare; finishCheck(), and so every write, begins it first
    // if nothing did.
    void deferCheck() { m_checkOwed = true; }
    // Waits for the check that startCheck() began, if any. When it found the
    // file damaged, the connection becomes damaged and DamagedFileError is
    // raised.
    void finishCheck();
    // Whether finishCheck() would return at once: no check is owed or runs,
    // or it has its answer.
    bool isCheckFinished() const;

    // Told with true when a request starts to wait for another program's
    // lock, and with false once that request has its answer.
    void setWaitHandler(std::function<void(bool waiting)> handler);
    // Called again and again while a request waits for another program's
    // lock, every few milliseconds at first and then every tenth of a second,
    // so that the caller can keep its windows painted. It must not use this
    // connection, and must not raise.
    void setWaitTicker(std::function<void()> ticker);
    // Called before a write that changes the file outside a transaction, and
    // before a transaction begins, with nothing written yet. Returning false
    // refuses the write as the file being locked by another program, without
    // a wait of its own: the hook met that lock itself. It must not raise.
    void setBeforeChange(std::function<bool()> hook);
    // Called when the write or transaction that the hook before a change was
    // called for ends: with true when it took effect, with false when it
    // raised (the hook's refusal included). It must not raise.
    void setAfterChange(std::function<void(bool done)> hook);

    // Copies the whole database into a new file at `path`, which must not
    // exist yet; the copy is a database as this one, of one moment (other
    // programs writing meanwhile wait for it, as they wait for a read), and on
    // the disk when this returns. Within readTogether() it is of the moment
    // those reads see. Raises EngineError, and then no file is left at
    // `path`: when the file cannot be made or written, saying why; when this
    // file is found damaged, saying so, the connection damaged from then on;
    // LockedFileError when another program's lock kept this file from being
    // read, after the usual wait.
    void copyTo(const QString& path);

    // Every row and column of a table, by name (any letter case).
    ResultSet readTable(const QString& table);

    // Whether `column` is the one column of the primary key of the table
    // `table` and declared INTEGER: then every row has a value in it, no two
    // rows the same, and a range of it is found without a sort. False for a
    // view, another key or no such table.
    bool isIntegerKey(const QString& table, const QString& column);

    // The rows of a statement that yields rows. `parameters` fill its "?"
    // marks in order.
    ResultSet runQuery(const QString& statementText, const std::vector<Value>& parameters = {});

    // What runQuery() would give for a statement, without its rows: the
    // columns as described, their cells empty. Nothing is read from the
    // tables, so this costs the same for any number of rows. A computed column
    // without a declared type gets a text kind. Raises as runQuery().
    ResultSet describe(const QString& statementText);

    // As runQuery(), for a statement run many times with other parameters: it
    // is prepared and described on its first run and kept prepared until the
    // connection closes, so that a later run costs only the reading. The rows
    // are the connection's, valid until the next runKept() of the same text;
    // their memory is reused for it.
    const ResultSet& runKept(const QString& statementText, const std::vector<Value>& parameters);

    // Called during every read between rows, once per 4,096 rows, with the
    // rows read so far by that read; not called for shorter reads. It must
    // not use this connection.
    void setReadTicker(std::function<void(std::size_t rows)> ticker);

    // Runs `work`, whose reads then share one read of the file: it is locked
    // for reading once for all of them rather than once per read, and sees
    // them all as of one moment, and they share one wait for another
    // program's lock: once one of them has waited its full time and failed,
    // the later ones fail at once with the same message. A write inside ends
    // the shared read first; the lock is given up when `work` returns or
    // raises. Inside a transaction, only runs `work`.
    void readTogether(const std::function<void()>& work);

    // Runs a statement that yields no rows; returns the number of rows it changed.
    qint64 execute(const QString& statementText);

    // The key (auto-numbered ID) of the row that the last successful insert
    // through this connection added, whether by execute() or insertRow();
    // 0 before any.
    qint64 lastInsertedKey() const;

    // Runs `work` as one transaction: what it writes through this connection
    // takes effect together when it returns, and not at all when it raises;
    // the failure is then raised again as it came. Waits for another
    // program's lock as any write does. A transaction inside another joins
    // it. Raises DatabaseError when the transaction cannot begin or end.
    void transaction(const std::function<void()>& work);

    // Adds a row with the given columns; the other columns get the engine's
    // values. Returns the new row's key (its auto-numbered ID). Raises
    // DatabaseError. The insert of each table and set of columns is kept
    // prepared until the connection closes.
    qint64 insertRow(const QString& table, const std::vector<QString>& columns,
                     const std::vector<Value>& values);

    // Writes the changed columns of the row whose key column holds `key`.
    // Fails, changing nothing, when the row is gone or when another process
    // changed one of these columns since the row was read. Raises DatabaseError.
    void updateRow(const QString& table, const QString& keyColumn, qint64 key,
                   const std::vector<ColumnChange>& changes);

    // Deletes the row whose key column holds `key`. Fails, deleting
    // nothing, when the row is gone or when another process changed one of
    // the columns of `asRead` (the row's columns as read) since it was read.
    // Raises DatabaseError.
    void deleteRow(const QString& table, const QString& keyColumn, qint64 key,
                   const std::vector<ColumnValue>& asRead = {});

private:
    class Waiting;
    struct Kept;
    struct CopyFailure;

    Connection(sqlite3* db, QString fileName, bool readOnly);
    ResultSet read(const QString& text, const std::vector<Value>& parameters);
    // Reads the rows of a prepared and bound statement into `rs`.
    void readInto(const sql::Statement& statement, ResultSet& rs, Cells cells = Cells::Fresh);
    // Runs a statement the engine made, raising DatabaseError; returns the
    // number of rows it changed.
    qint64 write(const QString& text, const std::vector<Value>& values);
    void run(const char* text);
    // Runs a command that yields no rows through `kept`, preparing it on
    // first use; returns SQLite's code, SQLITE_OK when done.
    int runCommand(std::unique_ptr<sql::Statement>& kept, const char* text);
    // One statement's way through SQLite: prepared as exactly one statement,
    // stepped (true for a row, false at its end); a failure is raised as an
    // Error with the message the user sees.
    template <typename Error> sql::Statement prepare(const QString& text, bool mustYieldRows);
    template <typename Error> bool step(const sql::Statement& statement);
    // Before every write: the check's answer, a damaged or replaced file's
    // refusal, the hook before a change; its refusal is raised as Error.
    template <typename Error = DatabaseError> void beforeWrite();
    // Marks the connection replaced when the file at the path is not the
    // one it opened (FileIdentity); SQLite's pages of the old file are
    // dropped then.
    void lookForReplacement();
    // Notes the file's state after a request, to compare the next write
    // with: after every write, after reads now and then.
    void noteFileState(bool afterWrite);
    // Ends the read readTogether() began, if one is going on.
    void endSharedRead();
    // Whether the table holds a row whose key column holds `key`.
    bool rowExists(const QString& table, const QString& keyColumn, qint64 key);
    // copyTo()'s two ways. copyBytes() writes the file's bytes to `target`
    // under a read lock and syncs them; false, with nothing written, when
    // the bytes would not hold the database (a file in write-ahead mode, a
    // transaction of this connection that writes). backupTo() copies through
    // SQLite's backup into the empty file at `path`. Both leave a failure in
    // `failure` and raise only what they did not expect.
    bool copyBytes(int target, const QString& path, CopyFailure& failure);
    void backupTo(const QString& path, CopyFailure& failure);
    // A copy's failure from SQLite's code: a lock, a damaged file (the
    // connection is marked so), or SQLite's message of `db`.
    void noteCopyFailure(int rc, sqlite3* db, CopyFailure& failure);
    static int onBusy(void* self, int count);
    template <typename Error> [[noreturn]] void fail(int rc);
    [[noreturn]] void failDamaged();
    [[noreturn]] void failReplaced();

    sqlite3* m_db;
    QString m_fileName;
    bool m_readOnly;
    bool m_readOnlyMode = false; // the settings asked for reading only
    int m_schemaVersion = 0;
    bool m_exclusive = false;
    bool m_damaged = false;
    bool m_damageRaised = false;
    bool m_replaced = false;
    bool m_waiting = false;
    bool m_sharedRead = false;
    bool m_sharedReadRefused = false; // a read of the shared read met a lock
    bool m_checkOwed = false;
    bool m_changeAnnounced = false;                  // the hook before a change was called
    bool m_wrote = false;                            // the outermost request under way writes
    int m_requests = 0;                              // requests under way, one inside another
    std::chrono::steady_clock::time_point m_noted{}; // the file's state last noted
    FileIdentity m_identity;
    std::function<void(bool)> m_waitHandler;
    std::function<void()> m_waitTicker;
    std::function<bool()> m_beforeChange;
    std::function<void(bool)> m_afterChange;
    std::unique_ptr<FileCheck> m_check;
    std::function<void(std::size_t)> m_readTicker;
    std::map<QString, std::unique_ptr<Kept>> m_kept; // finalized before m_db closes
    std::map<QString, std::unique_ptr<sql::Statement>> m_keptInserts; // by text; as m_kept
    // The commands that begin and end a read made together, kept prepared
    // (finalized before m_db closes).
    std::unique_ptr<sql::Statement> m_beginRead, m_endRead;
};

// Double-quotes an identifier for SQLite, doubling inner double quotes.
QString quoteIdentifier(const QString& name);

} // namespace engine
