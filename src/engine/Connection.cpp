#include "Connection.h"

#include "ConnectionSettings.h"
#include "DatabaseFormat.h"
#include "DateTimeCodec.h"
#include "EngineError.h"
#include "FileCheck.h"
#include "FindText.h"
#include "ResultReading.h"
#include "Schema.h"
#include "Sql.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace engine {

QString quoteIdentifier(const QString& name)
{
    // A quote inside a name is doubled, as SQL requires, so a"b becomes "a""b" and cannot end the
    // identifier early.
    QString out = name;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

Connection::Connection(sqlite3* db, QString fileName, bool readOnly)
    : m_db(db), m_fileName(std::move(fileName)), m_readOnly(readOnly)
{
}

// A statement kept prepared for runKept(), with the columns it gives and the
// rows of its last run, whose cells the next run reuses.
struct Connection::Kept
{
    sql::Statement statement;
    ResultSet shape;
    ResultSet rows;
};

Connection::~Connection()
{
    m_kept.clear();
    m_keptInserts.clear();
    m_beginRead.reset();
    m_endRead.reset();
    sqlite3_close_v2(m_db);
}

template <typename Error> void Connection::fail(int rc)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        // Another file put in its place reads as this one gone wrong.
        lookForReplacement();
        if (m_replaced)
            failReplaced();
        failDamaged();
    }
    if (primary == SQLITE_BUSY && m_sharedRead)
        m_sharedReadRefused = true;
    if (rc == SQLITE_READONLY_DBMOVED)
        throw Error(QStringLiteral("The file '%1' was moved or deleted while velmora was "
                                   "running; changes cannot be saved")
                        .arg(m_fileName));
    if (primary == SQLITE_READONLY) {
        QString reason = readOnlyReason();
        if (reason.isEmpty())
            reason = QStringLiteral("the file '%1' cannot be written").arg(m_fileName);
        throw Error(QStringLiteral("The database can only be read (%1); changes cannot be saved")
                        .arg(reason));
    }
    if (primary == SQLITE_CANTOPEN)
        throw Error(sql::cannotOpen(m_fileName, sqlite3_system_errno(m_db)));
    throw Error(sql::messageFor(m_db, rc));
}

template <typename Error>
sql::Statement Connection::prepare(const QString& text, bool mustYieldRows)
{
    return sql::prepare(m_db, text, mustYieldRows, [this](int rc) { fail<Error>(rc); });
}

template <typename Error> bool Connection::step(const sql::Statement& st)
{
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail<Error>(rc);
    return false;
}

void Connection::failDamaged()
{
    // The mark is set before the throw, so even if a caller swallows the exception, the next
    // beforeWrite() refuses again.
    m_damaged = true;
    const QFileInfo file(m_fileName);
    throw DamagedFileError(
        QStringLiteral("The file '%1' is damaged; velmora saves nothing more to it. Restore it "
                       "from a backup in the folder '%2'")
            .arg(m_fileName, file.dir().filePath(QString::fromLatin1(kBackupFolder))));
}

void Connection::failReplaced()
{
    throw DatabaseError(QStringLiteral("The file '%1' was replaced by another file while velmora "
                                       "was running; changes cannot be saved")
                            .arg(m_fileName));
}

QString Connection::readOnlyReason() const
{
    if (m_damaged)
        return QStringLiteral("the file '%1' is damaged").arg(m_fileName);
    if (m_replaced)
        return QStringLiteral("the file '%1' was replaced by another file").arg(m_fileName);
    const QFileInfo file(m_fileName);
    if (m_readOnlyMode)
        return QStringLiteral("the settings open the file '%1' for reading only").arg(m_fileName);
    // Asked anew: the permissions may have changed since the file was opened.
    if (::access(QFile::encodeName(m_fileName).constData(), W_OK) != 0)
        return QStringLiteral("the file '%1' cannot be written").arg(m_fileName);
    if (::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) != 0)
        return QStringLiteral("its folder '%1' cannot be written").arg(file.absolutePath());
    if (m_readOnly)
        return QStringLiteral("the file '%1' cannot be written").arg(m_fileName);
    return {};
}

// One request, from its start to its answer. At the answer the wait for a
// lock that the request began ends, and, for the outermost, the file's state
// is kept and the hook after a change learns how the change went: it took
// effect unless the request is left by a failure.
class Connection::Waiting
{
public:
    explicit Waiting(Connection& c)
        : m_c(c), m_outermost(c.m_requests++ == 0), m_failures(std::uncaught_exceptions())
    {
    }
    ~Waiting()
    {
        --m_c.m_requests;
        if (std::exchange(m_c.m_waiting, false) && m_c.m_waitHandler)
            m_c.m_waitHandler(false);
        if (!m_outermost)
            return;
        m_c.noteFileState(std::exchange(m_c.m_wrote, false));
        if (std::exchange(m_c.m_changeAnnounced, false) && m_c.m_afterChange)
            m_c.m_afterChange(std::uncaught_exceptions() == m_failures);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    Connection& m_c;
    const bool m_outermost;
    const int m_failures;
};

void Connection::lookForReplacement()
{
    if (m_replaced || !m_identity.isReplaced(m_db))
        return;
    m_replaced = true;
    // The pages held of the old file must not be read as the new one's.
    sqlite3_db_release_memory(m_db);
}

void Connection::noteFileState(bool afterWrite)
{
    // Looking costs a few calls of the system: after reads, which come many
    // to a student switch, the state is kept at most twice a second.
    constexpr auto kReadNotes = std::chrono::milliseconds(500);
    const auto now = std::chrono::steady_clock::now();
    if (m_replaced || (!afterWrite && now - m_noted < kReadNotes))
        return;
    m_identity.note(m_db);
    m_noted = now;
}

int Connection::onBusy(void* self, int count)
{
    auto& c = *static_cast<Connection*>(self);
    // The reads made together have had their wait.
    if (c.m_sharedRead && c.m_sharedReadRefused)
        return 0;
    if (!c.m_waiting) {
        c.m_waiting = true;
        if (c.m_waitHandler)
            c.m_waitHandler(true);
    }
    if (c.m_waitTicker)
        c.m_waitTicker();
    // Short sleeps first, as SQLite's own handler does, up to the limit.
    static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int totals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int last = int(std::size(delays)) - 1;
    int delay = delays[std::min(count, last)];
    const int prior = count <= last ? totals[count] : totals[last] + delays[last] * (count - last);
    if (prior + delay > kBusyTimeoutMs) {
        delay = kBusyTimeoutMs - prior;
        if (delay <= 0)
            return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}

void Connection::setWaitHandler(std::function<void(bool)> handler)
{
    m_waitHandler = std::move(handler);
}

void Connection::setWaitTicker(std::function<void()> ticker)
{
    m_waitTicker = std::move(ticker);
}

void Connection::setBeforeChange(std::function<bool()> hook)
{
    m_beforeChange = std::move(hook);
}

void Connection::setAfterChange(std::function<void(bool)> hook)
{
    m_afterChange = std::move(hook);
}

void Connection::startCheck()
{
    // Cleared before anything can go wrong, so a check that cannot be made counts as settled and
    // is not tried again at each write.
    m_checkOwed = false;
    // A file kept to this connection cannot be read by another.
    if (m_check || m_exclusive)
        return;
    try {
        m_check = std::make_unique<FileCheck>(m_fileName);
    } catch (const std::system_error&) {
        // Without a thread to be had, the file goes unchecked.
    }
}

bool Connection::isCheckFinished() const
{
    return !m_checkOwed && (!m_check || m_check->isFinished());
}

void Connection::finishCheck()
{
    if (m_checkOwed)
        startCheck();
    if (!m_check)
        return;
    // The answer is taken before the check is dropped, and the check is dropped before the throw.
    // From then on m_damaged alone carries the result.
    const bool damaged = m_check->damaged();
    m_check.reset();
    if (damaged)
        failDamaged();
}

// Returns a code instead of throwing, because endSharedRead() also runs from a destructor. The
// statement is kept only once it has been prepared, so a failed attempt is made anew next time.
int Connection::runCommand(std::unique_ptr<sql::Statement>& kept, const char* text)
{
    if (!kept) {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, text, -1, &st, nullptr);
        sql::Statement prepared(st);
        if (rc != SQLITE_OK)
            return rc;
        kept = std::make_unique<sql::Statement>(std::move(prepared));
    }
    const int rc = sqlite3_step(kept->get());
    // Reset at once, since a statement left in mid-step would stay active and hold up the
    // transaction's end.
    sqlite3_reset(kept->get());
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void Connection::readTogether(const std::function<void()>& work)
{
    if (m_sharedRead || !sqlite3_get_autocommit(m_db)) {
        work();
        return;
    }
    // A deferred transaction takes no lock until its first read.
    if (const int rc = runCommand(m_beginRead, "BEGIN"); rc != SQLITE_OK)
        fail<DatabaseError>(rc);
    m_sharedRead = true;
    m_sharedReadRefused = false;
    struct End
    {
        Connection& c;
        ~End() { c.endSharedRead(); }
    } end{*this};
    work();
}

void Connection::endSharedRead()
{
    if (!std::exchange(m_sharedRead, false))
        return;
    m_sharedReadRefused = false;
    // Only reads were made: ending the transaction gives up the read lock.
    if (!sqlite3_get_autocommit(m_db))
        runCommand(m_endRead, "COMMIT");
}

template <typename Error> void Connection::beforeWrite()
{
    endSharedRead();
    // Only writes are refused on a file put in its place, so only they look
    // for one: a read reads the file at the path, as SQLite does.
    if (sqlite3_get_autocommit(m_db)) {
        lookForReplacement();
        m_wrote = true;
    }
    finishCheck();
    if (m_damaged)
        failDamaged();
    if (m_replaced)
        failReplaced();
    if (m_beforeChange && !isReadOnly() && sqlite3_get_autocommit(m_db)) {
        m_changeAnnounced = true;
        if (!m_beforeChange())
            fail<Error>(SQLITE_BUSY);
    }
}

// A copy's failure, in the words copyTo() raises.
struct Connection::CopyFailure
{
    QString message; // empty while the copy goes well
    bool locked = false;
};

namespace {

// The bytes of the file read and written at a time by copyBytes().
constexpr int kCopyBlock = 4 << 20;

// Writes all `size` bytes of `data` to `fd`; false with errno set when the
// system refuses.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// SQLite's own descriptor of the connection's open file, for the kernel to
// copy from; -1 when it cannot be told. SQLite gives its file out only as an
// sqlite3_file; its unix file systems keep the descriptor right after the
// methods, the file system and the record of the file's locks (struct
// unixFile). What is found there counts only when the file system is one of
// those, the second field is indeed that file system, and the descriptor is
// of the very file at `fileName`: reading from it then reads the file
// SQLite holds locked. Never closed here: that would drop SQLite's locks.
int sqliteDescriptor(sqlite3* db, sqlite3_file* file, const QString& fileName)
{
    sqlite3_vfs* vfs = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs ||
        !vfs->zName || std::strncmp(vfs->zName, "unix", 4) != 0)
        return -1;
    struct UnixFileHead
    {
        const sqlite3_io_methods* methods;
        sqlite3_vfs* vfs;
        void* inode;
        int descriptor;
    };
    UnixFileHead head{};
    std::memcpy(&head, file, sizeof head);
    struct stat opened
    {
    }, atPath{};
    if (head.methods != file->pMethods || head.vfs != vfs || head.descriptor < 0 ||
        ::fstat(head.descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        ::stat(QFile::encodeName(fileName).constData(), &atPath) != 0 ||
        opened.st_dev != atPath.st_dev || opened.st_ino != atPath.st_ino)
        return -1;
    return head.descriptor;
}

} // namespace

void Connection::noteCopyFailure(int rc, sqlite3* db, CopyFailure& failure)
{
    const int primary = rc & 0xff;
    failure.locked = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        m_damaged = true;
        failure.message = QStringLiteral("the file '%1' is damaged").arg(m_fileName);
        return;
    }
    if (failure.locked && m_sharedRead)
        m_sharedReadRefused = true;
    failure.message = sql::messageFor(db, rc);
}

bool Connection::copyBytes(int target, const QString& path, CopyFailure& failure)
{
    // A transaction of this connection that writes may have put pages of its
    // own into the file already, the file's old pages being in its journal.
    if (sqlite3_txn_state(m_db, "main") == SQLITE_TXN_WRITE)
        return false;
    const bool ownRead = sqlite3_get_autocommit(m_db) != 0;
    if (ownRead) {
        if (const int rc = runCommand(m_beginRead, "BEGIN"); rc != SQLITE_OK) {
            noteCopyFailure(rc, m_db, failure);
            return true;
        }
    }
    // Ends the read begun here (within readTogether() that read goes on).
    struct EndRead
    {
        Connection& c;
        bool own;
        ~EndRead()
        {
            if (own && !sqlite3_get_autocommit(c.m_db))
                c.runCommand(c.m_endRead, "COMMIT");
        }
    } endRead{*this, ownRead};

    // A read of the schema locks the file for reading (a journal left by a
    // writer that died is rolled back first): while the lock is held, no
    // other program can write to the file, so that its bytes are one state of
    // the database.
    {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_schema", -1, &st, nullptr);
        const sql::Statement schemaRead(st);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            noteCopyFailure(rc, m_db, failure);
            return true;
        }
    }
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return false;
    sqlite3_int64 size = 0;
    if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK) {
        noteCopyFailure(rc, m_db, failure);
        return true;
    }
    // Read through SQLite's own handle of the file: a handle of the file
    // opened and closed here would drop every lock this process holds on it.
    const auto block = std::make_unique<char[]>(kCopyBlock);
    const int head = int(std::min<sqlite3_int64>(size, 100));
    if (const int rc = file->pMethods->xRead(file, block.get(), head, 0); rc != SQLITE_OK) {
        noteCopyFailure(rc, m_db, failure);
        return true;
    }
    // The file's versions say it is in write-ahead mode: the newest changes
    // are then in a log beside it, which the bytes of the file leave out.
    if (head < 20 || block[18] != 1 || block[19] != 1)
        return false;
    const auto cannotWrite = [&](int error) {
        failure.message =
            QStringLiteral("The file '%1' cannot be written: %2").arg(path, systemCause(error));
        return true;
    };
    sqlite3_int64 offset = 0;
    // The kernel copies the bytes from one file to the other several times
    // faster than a read and a write of each block (the copy with its sync
    // in little more than half the time); where it cannot (another file
    // system, an older kernel), the blocks are read and written.
    if (const int source = sqliteDescriptor(m_db, file, m_fileName); source >= 0) {
        while (offset < size) {
            loff_t from = offset;
            const ssize_t copied =
                ::copy_file_range(source, &from, target, nullptr, std::size_t(size - offset), 0);
            if (copied > 0) {
                offset += copied;
                continue;
            }
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
                errno != EOPNOTSUPP && errno != EBADF)
                return cannotWrite(errno);
            break;
        }
    }
    while (offset < size) {
        const int amount = int(std::min<sqlite3_int64>(kCopyBlock, size - offset));
        if (const int rc = file->pMethods->xRead(file, block.get(), amount, offset);
            rc != SQLITE_OK) {
            noteCopyFailure(rc, m_db, failure);
            return true;
        }
        if (!writeAll(target, block.get(), std::size_t(amount)))
            return cannotWrite(errno);
        offset += amount;
    }
    // On the disk before it is called a copy.
    if (::fsync(target) != 0)
        return cannotWrite(errno);
    return true;
}

void Connection::backupTo(const QString& path, CopyFailure& failure)
{
    const QByteArray native = QFile::encodeName(path);
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(native.constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        failure.message = (rc & 0xff) == SQLITE_CANTOPEN
                              ? sql::cannotOpen(path, target ? sqlite3_system_errno(target) : 0)
                              : sql::messageFor(target, rc);
    } else if (sqlite3_backup* copy = sqlite3_backup_init(target, "main", m_db, "main")) {
        rc = sqlite3_backup_step(copy, -1);
        sqlite3_backup_finish(copy);
        if (rc != SQLITE_DONE)
            noteCopyFailure(rc, target, failure);
    } else {
        failure.message = sql::messageFor(target, sqlite3_errcode(target));
    }
    if (sqlite3_close(target) != SQLITE_OK && failure.message.isEmpty())
        failure.message = sql::messageFor(target, sqlite3_errcode(target));
}

void Connection::copyTo(const QString& path)
{
    Waiting waiting(*this);
    const QByteArray native = QFile::encodeName(path);
    // Made here, so that a file already there is never written over, and so
    // that the system's own reason is known when none can be made (SQLite,
    // trying again for reading only, would report the file as not there).
    const int made = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0) {
        const int error = errno;
        if (error == EEXIST)
            throw EngineError(QStringLiteral("The file '%1' is there already").arg(path));
        throw EngineError(QStringLiteral("The file '%1' cannot be made: %2")
                              .arg(path, error == EACCES || error == EPERM
                                             ? QStringLiteral("velmora may not write in its folder")
                                             : systemCause(error)));
    }
    CopyFailure failure;
    bool copied = false;
    try {
        // The file's bytes as they are, under a read lock, take a plain
        // copy's time; SQLite's backup, page by page, takes more than twice
        // as long.
        copied = copyBytes(made, path, failure);
    } catch (...) {
        ::close(made);
        QFile::remove(path);
        throw;
    }
    if (::close(made) != 0 && copied && failure.message.isEmpty())
        failure.message =
            QStringLiteral("The file '%1' cannot be written: %2").arg(path, systemCause(errno));
    if (!copied)
        backupTo(path, failure);
    if (failure.message.isEmpty())
        return;
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    if (failure.locked)
        throw LockedFileError(failure.message);
    throw EngineError(failure.message);
}

std::unique_ptr<Connection> Connection::open(const QString& settingsText, const QString& user,
                                             const QString& password, const QString& directory)
{
    const ConnectionSettings settings = ConnectionSettings::parse(settingsText);
    if (settings.dataSource.isEmpty())
        throw DatabaseError(QStringLiteral("The connection settings name no database file"));

    const QString path = settings.filePath(directory);
    const QFileInfo info(path);
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw DatabaseError(QStringLiteral("Could not find file '%1'").arg(path));
        throw DatabaseError(sql::cannotOpen(path, error));
    }
    if (!info.isFile())
        throw DatabaseError(QStringLiteral("'%1' is not a database file").arg(path));

    // Only the built-in account exists; the password is compared and dropped.
    if (user.compare(u"Admin", Qt::CaseInsensitive) != 0 || !password.isEmpty())
        throw DatabaseError(QStringLiteral("Not a valid account name or password"));

    const QByteArray native = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    bool readOnly = settings.readOnlyMode() || ::access(native.constData(), W_OK) != 0 ||
                    ::access(folder.constData(), W_OK) != 0;

    sqlite3* db = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    const int rc = sqlite3_open_v2(native.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = (rc & 0xff) == SQLITE_CANTOPEN
                                ? sql::cannotOpen(path, db ? sqlite3_system_errno(db) : 0)
                                : sql::messageFor(db, rc);
        sqlite3_close_v2(db);
        throw DatabaseError(msg);
    }
    std::unique_ptr<Connection> conn(new Connection(db, path, readOnly));
    conn->m_readOnlyMode = settings.readOnlyMode();
    sqlite3_busy_handler(db, &Connection::onBusy, conn.get());
    sqlite3_extended_result_codes(db, 1);
    if (const int fn = addStoredDateTimeFunction(db); fn != SQLITE_OK)
        conn->fail<DatabaseError>(fn);
    if (const int fn = addFindFunction(db); fn != SQLITE_OK)
        conn->fail<DatabaseError>(fn);
    if (sqlite3_db_readonly(db, "main") == 1)
        conn->m_readOnly = true;

    auto pragma = [&](const char* text, std::int64_t& out) {
        // Here a file that is no database is simply not ours, not damaged.
        const auto fail = [&](int r) {
            if ((r & 0xff) == SQLITE_NOTADB)
                throw DatabaseError(
                    QStringLiteral("The file '%1' is not a velmora database").arg(path));
            conn->fail<DatabaseError>(r);
        };
        const sql::Statement st = sql::prepare(db, QString::fromLatin1(text), true, fail);
        const int r = sqlite3_step(st.get());
        if (r != SQLITE_ROW)
            fail(r);
        out = sqlite3_column_int64(st.get(), 0);
    };
    std::int64_t appId = 0, version = 0;
    pragma("PRAGMA application_id", appId);
    pragma("PRAGMA user_version", version);
    if (const QString refused = schema::refusal(path, appId, version); !refused.isEmpty())
        throw DatabaseError(refused);
    conn->m_schemaVersion = int(version);

    // A student's rows are read through the indexes of four tables: the
    // inner pages of those trees (about 500 pages at 1,000,000 students) are
    // met on every switch and stay in a cache of this size, where SQLite's
    // default of 2 MiB lets the pages read in between push them out, so that
    // they are read from the file again. The cache fills only as pages are
    // read. Only advice: the reads are the same without it.
    sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);

    if (settings.exclusiveMode()) {
        std::int64_t ignored = 0;
        pragma("PRAGMA locking_mode = EXCLUSIVE", ignored);
        conn->m_exclusive = true;
    }
    // Another file put in its place later is told from this one.
    conn->m_identity.opened(path, db);
    return conn;
}

ResultSet Connection::readTable(const QString& table)
{
    return read(QStringLiteral("SELECT * FROM ") + quoteIdentifier(table), {});
}

bool Connection::isIntegerKey(const QString& table, const QString& column)
{
    // As the table declares it, in the form SQLite documents for its table
    // information; a view's columns are part of no key.
    const ResultSet rs =
        read(QStringLiteral("SELECT count(*), total(name = ? COLLATE NOCASE AND "
                            "upper(type) = 'INTEGER') FROM pragma_table_info(?) WHERE pk > 0"),
             {Value::text(column), Value::text(table)});
    if (rs.rowCount != 1)
        return false;
    const Value keys = rs.cells[0].value(0);
    const Value matches = rs.cells[1].value(0);
    return keys.isInteger() && keys.toInteger() == 1 && matches.isReal() && matches.toReal() == 1.0;
}

ResultSet Connection::runQuery(const QString& statementText, const std::vector<Value>& parameters)
{
    return read(statementText, parameters);
}

ResultSet Connection::read(const QString& text, const std::vector<Value>& parameters)
{
    // Declared first and so destroyed last: the end of a wait is reported after the statement is
    // gone.
    Waiting waiting(*this);
    const sql::Statement st = prepare<EngineError>(text, true);
    st.bind(parameters);
    ResultSet rs = describeResult(m_db, st.get(), !isReadOnly());
    readInto(st, rs);
    return rs;
}

void Connection::readInto(const sql::Statement& st, ResultSet& rs, Cells cells)
{
    std::size_t rows = 0;
    readRows(
        st.get(), rs,
        [&] {
            if (!step<EngineError>(st))
                return false;
            // The mask is zero at each multiple of 4096, so the ticker hears 4096, 8192 and so on,
            // and a smaller read does not call it. Rows are counted only while a ticker is set.
            if (m_readTicker && (++rows & 4095) == 0)
                m_readTicker(rows);
            return true;
        },
        cells);
}

ResultSet Connection::describe(const QString& statementText)
{
    Waiting waiting(*this);
    const sql::Statement st = prepare<EngineError>(statementText, true);
    ResultSet rs = describeResult(m_db, st.get(), !isReadOnly());
    // No row is stepped: the cells are made for the declared kinds.
    readRows(st.get(), rs, [] { return false; });
    return rs;
}

const ResultSet& Connection::runKept(const QString& statementText,
                                     const std::vector<Value>& parameters)
{
    Waiting waiting(*this);
    auto it = m_kept.find(statementText);
    if (it == m_kept.end()) {
        auto kept = std::make_unique<Kept>();
        kept->statement = prepare<EngineError>(statementText, true);
        kept->shape = describeResult(m_db, kept->statement.get(), !isReadOnly());
        it = m_kept.emplace(statementText, std::move(kept)).first;
    }
    const sql::Statement& st = it->second->statement;
    // Reset whichever way the read ends, so that no read stays open.
    const sql::ResetOnExit reset(st.get());
    st.bind(parameters);
    const ResultSet& shape = it->second->shape;
    ResultSet& rs = it->second->rows;
    // As described: a computed column takes its kind from each run's first
    // row, and only the kinds are changed by a read.
    if (rs.columns.size() != shape.columns.size())
        rs.columns = shape.columns;
    else
        for (std::size_t c = 0; c < shape.columns.size(); ++c)
            rs.columns[c].kind = shape.columns[c].kind;
    rs.baseTable = shape.baseTable;
    rs.keyColumn = shape.keyColumn;
    readInto(st, rs, Cells::Reused);
    return rs;
}

void Connection::setReadTicker(std::function<void(std::size_t)> ticker)
{
    m_readTicker = std::move(ticker);
}

qint64 Connection::execute(const QString& statementText)
{
    Waiting waiting(*this);
    beforeWrite<EngineError>();
    const sql::Statement st = prepare<EngineError>(statementText, false);
    while (step<EngineError>(st)) {
    }
    return sqlite3_changes64(m_db);
}

qint64 Connection::lastInsertedKey() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void Connection::run(const char* text)
{
    const int rc = sqlite3_exec(m_db, text, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail<DatabaseError>(rc);
}

void Connection::transaction(const std::function<void()>& work)
{
    // An open shared read also turns autocommit off. Left open, it would be taken for an outer
    // transaction by the test below, and the work would run without a commit of its own.
    endSharedRead();
    if (!sqlite3_get_autocommit(m_db)) {
        // A nested call joins the outer transaction, which alone commits. An exception from the
        // inner work must reach the outer call for everything to be rolled back.
        work();
        return;
    }
    Waiting waiting(*this);
    beforeWrite();
    // Taking the write lock first means a locked file fails here, before
    // anything is done, rather than half-way.
    run("BEGIN IMMEDIATE");
    try {
        work();
        // The commit is inside the try, because one that fails as busy leaves the transaction open
        // and it must be rolled back like failed work.
        run("COMMIT");
    } catch (...) {
        // Some failures (a full disk, an I/O error) end the transaction
        // themselves; only one still open is rolled back.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Connection::upgradeSchema()
{
    if (m_schemaVersion >= kSchemaVersion)
        return;
    transaction([this] {
        try {
            schema::upgrade(m_db, m_schemaVersion);
        } catch (const EngineError& e) {
            throw DatabaseError(e.message());
        }
    });
    m_schemaVersion = kSchemaVersion;
}

qint64 Connection::write(const QString& text, const std::vector<Value>& values)
{
    const sql::Statement st = prepare<DatabaseError>(text, false);
    // Values are bound by position, so their order must be that of the question marks in the text.
    st.bind(values);
    while (step<DatabaseError>(st)) {
    }
    return sqlite3_changes64(m_db);
}

qint64 Connection::insertRow(const QString& table, const std::vector<QString>& columns,
                             const std::vector<Value>& values)
{
    Waiting waiting(*this);
    beforeWrite();
    QString sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(table);
    if (columns.empty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names, marks;
        for (const QString& c : columns) {
            names << quoteIdentifier(c);
            marks << QStringLiteral("?");
        }
        sql += QStringLiteral(" (%1) VALUES (%2)").arg(names.join(u", "), marks.join(u", "));
    }
    // Kept prepared: an import inserts thousands of rows of the same columns,
    // and preparing costs more than the insert itself.
    auto it = m_keptInserts.find(sql);
    if (it == m_keptInserts.end())
        it = m_keptInserts
                 .emplace(sql, std::make_unique<sql::Statement>(prepare<DatabaseError>(sql, false)))
                 .first;
    const sql::Statement& st = *it->second;
    const sql::ResetOnExit reset(st.get());
    st.bind(values);
    while (step<DatabaseError>(st)) {
    }
    return sqlite3_last_insert_rowid(m_db);
}

namespace {

// The condition that a column still holds the value read, compared as it was
// read: a date-time written by another program in another form is still the
// value read, a cell that read as no date still holds what it held, and a
// text another program left in a column of numbers reads as the number it
// read as.
QString unchanged(const QString& column, FieldKind kind)
{
    const QString col = quoteIdentifier(column);
    switch (storageOf(kind)) {
    case Storage::DateTime:
        return QStringLiteral("stored_datetime(%1) IS ?").arg(col);
    case Storage::Integer:
        return QStringLiteral("CAST(%1 AS INTEGER) IS ?").arg(col);
    case Storage::Float:
        return QStringLiteral("CAST(%1 AS REAL) IS ?").arg(col);
    case Storage::Text:
        break;
    }
    return QStringLiteral("CAST(%1 AS TEXT) IS ?").arg(col);
}

} // namespace

void Connection::updateRow(const QString& table, const QString& keyColumn, qint64 key,
                           const std::vector<ColumnChange>& changes)
{
    if (changes.empty())
        return;
    Waiting waiting(*this);
    beforeWrite();
    QStringList sets, checks;
    for (const ColumnChange& ch : changes) {
        sets << quoteIdentifier(ch.column) + QStringLiteral(" = ?");
        checks << unchanged(ch.column, ch.kind);
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
                            .arg(quoteIdentifier(table), sets.join(u", "),
                                 quoteIdentifier(keyColumn), checks.join(u" AND "));
    std::vector<Value> values;
    for (const ColumnChange& ch : changes)
        values.push_back(ch.after);
    values.push_back(Value::integer(key));
    for (const ColumnChange& ch : changes)
        values.push_back(ch.before);
    if (write(sql, values) > 0)
        return;
    // Nothing matched: tell a vanished row from one changed meanwhile.
    if (rowExists(table, keyColumn, key))
        throw DatabaseError(QStringLiteral("The row was changed by another user since it was "
                                           "read; your changes were not saved"));
    throw DatabaseError(QStringLiteral("The row was deleted by another user; your changes were "
                                       "not saved"));
}

bool Connection::rowExists(const QString& table, const QString& keyColumn, qint64 key)
{
    const sql::Statement probe =
        prepare<DatabaseError>(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                                   .arg(quoteIdentifier(table), quoteIdentifier(keyColumn)),
                               true);
    probe.bind({Value::integer(key)});
    return step<DatabaseError>(probe);
}

void Connection::deleteRow(const QString& table, const QString& keyColumn, qint64 key,
                           const std::vector<ColumnValue>& asRead)
{
    Waiting waiting(*this);
    beforeWrite();
    QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                      .arg(quoteIdentifier(table), quoteIdentifier(keyColumn));
    std::vector<Value> values{Value::integer(key)};
    for (const ColumnValue& c : asRead) {
        sql += QStringLiteral(" AND ") + unchanged(c.column, c.kind);
        values.push_back(c.value);
    }
    if (write(sql, values) > 0)
        return;
    if (!asRead.empty() && rowExists(table, keyColumn, key))
        throw DatabaseError(QStringLiteral("The row was changed by another user since it was "
                                           "read; it was not deleted"));
    throw DatabaseError(QStringLiteral("The row was already deleted by another user"));
}

} // namespace engine
