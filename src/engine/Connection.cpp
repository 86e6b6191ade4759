#include "Connection.h"

#include "ConnectionSettings.h"
#include "DatabaseFormat.h"
#include "DateTimeCodec.h"
#include "EngineError.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace engine {

namespace {

// Owns a prepared statement; finalizing it releases every lock a read holds.
class Stmt
{
public:
    Stmt() = default;
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    sqlite3_stmt** out() { return &m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// A file that cannot be opened, named, with the cause in plain words.
QString cannotOpen(const QString& path, int error)
{
    QString cause;
    switch (error) {
    case ENAMETOOLONG:
        cause = QStringLiteral("its name or the path of its folder is too long");
        break;
    case EACCES:
    case EPERM:
        cause = QStringLiteral("velmora has no access to it or to its folder");
        break;
    case ENOENT:
    case ENOTDIR:
        cause = QStringLiteral("it is not there");
        break;
    case ELOOP:
        cause = QStringLiteral("its path leads round in a circle of links");
        break;
    case EMFILE:
    case ENFILE:
        cause = QStringLiteral("too many files are open");
        break;
    default:
        cause = error ? QString::fromLocal8Bit(std::strerror(error))
                      : QStringLiteral("the system gave no reason");
        break;
    }
    return QStringLiteral("The file '%1' cannot be opened: %2").arg(path, cause);
}

QString messageFor(sqlite3* db, int rc)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The database is locked by another program; nothing was done. "
                              "Try again in a moment");
    case SQLITE_READONLY:
        return QStringLiteral("The database can only be read; changes cannot be saved");
    case SQLITE_NOTADB:
        return QStringLiteral("The file is not a velmora database");
    default:
        break;
    }
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    QString text = QString::fromUtf8(msg ? msg : "");
    if (text.isEmpty())
        text = QString::fromUtf8(sqlite3_errstr(rc));
    if (text.isEmpty())
        text = QStringLiteral("Engine error %1").arg(rc);
    return text;
}

bool blankTail(const char* tail)
{
    for (; tail && *tail; ++tail) {
        const char c = *tail;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';')
            return false;
    }
    return true;
}

void bindValue(sqlite3_stmt* stmt, int index, const Value& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(stmt, index);
    } else if (v.isInteger()) {
        sqlite3_bind_int64(stmt, index, v.toInteger());
    } else if (v.isReal()) {
        sqlite3_bind_double(stmt, index, v.toReal());
    } else if (v.isDateTime()) {
        const std::string s = formatStoredDateTime(v.toDateTime());
        sqlite3_bind_text(stmt, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
    } else {
        const std::string& s = v.toText();
        sqlite3_bind_text(stmt, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
    }
}

Storage storageForValueType(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return Storage::Integer;
    case SQLITE_FLOAT:
        return Storage::Float;
    default:
        return Storage::Text;
    }
}

FieldKind kindForValueType(int type)
{
    switch (type) {
    case SQLITE_INTEGER:
        return FieldKind::LargeInt;
    case SQLITE_FLOAT:
        return FieldKind::Float;
    case SQLITE_BLOB:
        return FieldKind::Blob;
    default:
        return FieldKind::WideMemo;
    }
}

// A date-time cell as the engine reads it: an integer is seconds, a text is
// one of the stored forms; anything else has no date-time value.
std::optional<std::int64_t> dateTimeOfCell(int type, std::int64_t integer, const char* text,
                                           int bytes)
{
    if (type == SQLITE_INTEGER)
        return integer;
    if (type == SQLITE_NULL || !text)
        return std::nullopt;
    return parseStoredDateTime(std::string_view(text, size_t(bytes)));
}

// The SQL function stored_datetime(x): a stored date-time cell as the engine
// reads it, in the stored form, or NULL. A check against a value read from
// the file compares through it, so that a cell read as no date (a text that
// is not a date) or stored in another form compares as it was read.
void storedDateTime(sqlite3_context* context, int, sqlite3_value** args)
{
    sqlite3_value* v = args[0];
    const int type = sqlite3_value_type(v);
    const std::int64_t integer = type == SQLITE_INTEGER ? sqlite3_value_int64(v) : 0;
    const char* text = type == SQLITE_INTEGER || type == SQLITE_NULL
                           ? nullptr
                           : reinterpret_cast<const char*>(sqlite3_value_text(v));
    const auto seconds = dateTimeOfCell(type, integer, text, sqlite3_value_bytes(v));
    if (!seconds) {
        sqlite3_result_null(context);
        return;
    }
    const std::string stored = formatStoredDateTime(*seconds);
    sqlite3_result_text(context, stored.data(), int(stored.size()), SQLITE_TRANSIENT);
}

void readCell(sqlite3_stmt* stmt, int col, ColumnStore& store)
{
    if (store.storage() == Storage::Text) {
        // Text needs no look at the type first: a null cell is the only one
        // without a pointer, short of running out of memory.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        if (p)
            store.appendText(std::string_view(p, size_t(sqlite3_column_bytes(stmt, col))));
        else if (sqlite3_errcode(sqlite3_db_handle(stmt)) == SQLITE_NOMEM)
            throw std::bad_alloc();
        else
            store.appendNull();
        return;
    }
    const int type = sqlite3_column_type(stmt, col);
    if (type == SQLITE_NULL) {
        store.appendNull();
        return;
    }
    switch (store.storage()) {
    case Storage::Integer:
        store.appendInteger(sqlite3_column_int64(stmt, col));
        break;
    case Storage::Float:
        store.appendReal(sqlite3_column_double(stmt, col));
        break;
    case Storage::Text:
        break;
    case Storage::DateTime: {
        const std::int64_t integer = type == SQLITE_INTEGER ? sqlite3_column_int64(stmt, col) : 0;
        const char* text = type == SQLITE_INTEGER
                               ? nullptr
                               : reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        const auto secs = dateTimeOfCell(type, integer, text, sqlite3_column_bytes(stmt, col));
        if (secs)
            store.appendInteger(*secs);
        else
            store.appendNull(); // not a date the engine can read
        break;
    }
    }
}

// SQLite reads a parenthesised join as a subquery and makes the repeated
// names among that subquery's columns unique as "ID:1", "ID:2", ...; a column
// taken from it then carries such a name in the result. The result wants the
// column's own name (repeats are told apart afterwards as "ID_1", "ID_2").
QString nameOfColumnReference(const QString& name, const char* origin)
{
    const qsizetype colon = name.lastIndexOf(u':');
    if (colon <= 0 || colon + 1 == name.size())
        return name;
    for (qsizetype i = colon + 1; i < name.size(); ++i)
        if (!name.at(i).isDigit())
            return name;
    const QString base = name.left(colon);
    return base.compare(QString::fromUtf8(origin), Qt::CaseInsensitive) == 0 ? base : name;
}

} // namespace

QString quoteIdentifier(const QString& name)
{
    QString out = name;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

Connection::Connection(sqlite3* db, QString fileName, bool readOnly)
    : m_db(db), m_fileName(std::move(fileName)), m_readOnly(readOnly)
{
}

Connection::~Connection()
{
    sqlite3_close_v2(m_db);
}

void Connection::fail(int rc, bool databaseError)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        failDamaged();
    QString msg;
    if (rc == SQLITE_READONLY_DBMOVED) {
        msg = QStringLiteral("The file '%1' was moved or deleted while velmora was running; "
                             "changes cannot be saved")
                  .arg(m_fileName);
    } else if (primary == SQLITE_READONLY) {
        QString reason = readOnlyReason();
        if (reason.isEmpty())
            reason = QStringLiteral("the file '%1' cannot be written").arg(m_fileName);
        msg = QStringLiteral("The database can only be read (%1); changes cannot be saved")
                  .arg(reason);
    } else if (primary == SQLITE_CANTOPEN) {
        msg = cannotOpen(m_fileName, sqlite3_system_errno(m_db));
    } else {
        msg = messageFor(m_db, rc);
    }
    if (databaseError)
        throw DatabaseError(msg);
    throw EngineError(msg);
}

void Connection::failDamaged()
{
    m_damaged = true;
    const QFileInfo file(m_fileName);
    throw DamagedFileError(
        QStringLiteral("The file '%1' is damaged; velmora saves nothing more to it. Restore it "
                       "from a backup in the folder '%2'")
            .arg(m_fileName, file.dir().filePath(QString::fromLatin1(kBackupFolder))));
}

QString Connection::readOnlyReason() const
{
    if (m_damaged)
        return QStringLiteral("the file '%1' is damaged").arg(m_fileName);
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

// Ends the wait for a lock that a request began, when the request has its
// answer.
class Connection::Waiting
{
public:
    explicit Waiting(Connection& c) : m_c(c) {}
    ~Waiting()
    {
        if (!m_c.m_waiting)
            return;
        m_c.m_waiting = false;
        if (m_c.m_waitHandler)
            m_c.m_waitHandler(false);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    Connection& m_c;
};

int Connection::onBusy(void* self, int count)
{
    auto& c = *static_cast<Connection*>(self);
    if (!c.m_waiting) {
        c.m_waiting = true;
        if (c.m_waitHandler)
            c.m_waitHandler(true);
    }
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

void Connection::setBeforeChange(std::function<void()> hook)
{
    m_beforeChange = std::move(hook);
}

// The check of the file: SQLite's quick check on a read-only connection of
// its own, in a thread of its own.
class Connection::Check
{
public:
    explicit Check(std::unique_ptr<Connection> reader)
        : m_reader(std::move(reader)), m_thread([this] {
              m_damaged = run(m_reader->m_db);
              m_finished = true;
          })
    {
    }
    ~Check()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool finished() const { return m_finished; }
    // Waits for the answer: whether the check found the file damaged.
    bool damaged()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_damaged;
    }

private:
    static bool run(sqlite3* db)
    {
        Stmt st;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, st.out(), nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st.get());
        if (rc == SQLITE_ROW) {
            const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
            return !first || std::strcmp(first, "ok") != 0;
        }
        // A check that could not run (a lock, no memory) tells nothing.
        const int primary = rc & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }

    std::unique_ptr<Connection> m_reader;
    bool m_damaged = false;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

void Connection::startCheck()
{
    if (m_check)
        return;
    std::unique_ptr<Connection> reader;
    try {
        reader = openReader();
    } catch (const EngineError&) {
        return; // the requests themselves will meet what kept it from opening
    }
    if (!reader)
        return;
    try {
        m_check = std::make_unique<Check>(std::move(reader));
    } catch (const std::system_error&) {
        // Without a thread to be had, the file goes unchecked.
    }
}

bool Connection::isCheckFinished() const
{
    return !m_check || m_check->finished();
}

void Connection::finishCheck()
{
    if (!m_check)
        return;
    const bool damaged = m_check->damaged();
    m_check.reset();
    if (damaged)
        failDamaged();
}

void Connection::beforeWrite()
{
    finishCheck();
    if (m_damaged)
        failDamaged();
    if (m_beforeChange && !isReadOnly() && sqlite3_get_autocommit(m_db))
        m_beforeChange();
}

void Connection::copyTo(const QString& path)
{
    Waiting waiting(*this);
    const QByteArray native = QFile::encodeName(path);
    if (QFileInfo::exists(path))
        throw EngineError(QStringLiteral("The file '%1' is there already").arg(path));
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(native.constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    QString failure;
    if (rc != SQLITE_OK) {
        failure = (rc & 0xff) == SQLITE_CANTOPEN
                      ? cannotOpen(path, target ? sqlite3_system_errno(target) : 0)
                      : messageFor(target, rc);
    } else if (sqlite3_backup* copy = sqlite3_backup_init(target, "main", m_db, "main")) {
        rc = sqlite3_backup_step(copy, -1);
        sqlite3_backup_finish(copy);
        if (rc != SQLITE_DONE) {
            failure = (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB
                          ? QStringLiteral("the file '%1' is damaged").arg(m_fileName)
                          : messageFor(target, rc);
            if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
                m_damaged = true;
        }
    } else {
        failure = messageFor(target, sqlite3_errcode(target));
    }
    if (sqlite3_close(target) != SQLITE_OK && failure.isEmpty())
        failure = messageFor(target, sqlite3_errcode(target));
    if (failure.isEmpty())
        return;
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    throw EngineError(failure);
}

std::unique_ptr<Connection> Connection::open(const QString& settingsText, const QString& user,
                                             const QString& password, const QString& directory)
{
    const ConnectionSettings settings = ConnectionSettings::parse(settingsText);
    if (settings.dataSource.isEmpty())
        throw DatabaseError(QStringLiteral("The connection settings name no database file"));

    const QDir base(directory.isEmpty() ? QDir::currentPath() : directory);
    const QString path = QDir::cleanPath(base.absoluteFilePath(settings.dataSource));
    const QFileInfo info(path);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw DatabaseError(QStringLiteral("Could not find file '%1'").arg(path));
        throw DatabaseError(cannotOpen(path, error));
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
                                ? cannotOpen(path, db ? sqlite3_system_errno(db) : 0)
                                : messageFor(db, rc);
        sqlite3_close_v2(db);
        throw DatabaseError(msg);
    }
    std::unique_ptr<Connection> conn(new Connection(db, path, readOnly));
    conn->m_readOnlyMode = settings.readOnlyMode();
    sqlite3_busy_handler(db, &Connection::onBusy, conn.get());
    sqlite3_extended_result_codes(db, 1);
    const int fn = sqlite3_create_function_v2(
        db, "stored_datetime", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
        &storedDateTime, nullptr, nullptr, nullptr);
    if (fn != SQLITE_OK)
        conn->fail(fn, true);
    if (sqlite3_db_readonly(db, "main") == 1)
        conn->m_readOnly = true;

    auto pragma = [&](const char* sql, std::int64_t& out) {
        Stmt st;
        int r = sqlite3_prepare_v2(db, sql, -1, st.out(), nullptr);
        if (r == SQLITE_OK)
            r = sqlite3_step(st.get());
        if (r != SQLITE_ROW) {
            if ((r & 0xff) == SQLITE_NOTADB)
                throw DatabaseError(
                    QStringLiteral("The file '%1' is not a velmora database").arg(path));
            conn->fail(r, true);
        }
        out = sqlite3_column_int64(st.get(), 0);
    };
    std::int64_t appId = 0, version = 0;
    pragma("PRAGMA application_id", appId);
    pragma("PRAGMA user_version", version);
    if (appId != kApplicationId || version < 1)
        throw DatabaseError(QStringLiteral("The file '%1' is not a velmora database").arg(path));
    if (version > kSchemaVersion)
        throw DatabaseError(
            QStringLiteral("The file '%1' was made by a newer version of velmora").arg(path));

    if (settings.exclusiveMode()) {
        std::int64_t ignored = 0;
        pragma("PRAGMA locking_mode = EXCLUSIVE", ignored);
        conn->m_exclusive = true;
    }
    return conn;
}

std::unique_ptr<Connection> Connection::openReader() const
{
    if (m_exclusive)
        return nullptr;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        QFile::encodeName(m_fileName).constData(), &db,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = messageFor(db, rc);
        sqlite3_close_v2(db);
        throw DatabaseError(msg);
    }
    // Columns are writable or not as they are through this connection.
    std::unique_ptr<Connection> reader(new Connection(db, m_fileName, m_readOnly));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    return reader;
}

ResultSet Connection::readTable(const QString& table)
{
    return read(QStringLiteral("SELECT * FROM ") + quoteIdentifier(table), {});
}

ResultSet Connection::runQuery(const QString& statementText, const std::vector<Value>& parameters)
{
    return read(statementText, parameters);
}

ResultSet Connection::read(const QString& sql, const std::vector<Value>& parameters)
{
    Waiting waiting(*this);
    const QByteArray utf8 = sql.toUtf8();
    Stmt st;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), st.out(), &tail);
    if (rc != SQLITE_OK)
        fail(rc);
    if (!st.get())
        throw EngineError(QStringLiteral("The statement is empty"));
    if (!blankTail(tail))
        throw EngineError(QStringLiteral("Only one statement can be run at a time"));
    const int ncol = sqlite3_column_count(st.get());
    if (ncol == 0)
        throw EngineError(QStringLiteral("The statement does not return rows"));
    for (size_t i = 0; i < parameters.size(); ++i)
        bindValue(st.get(), int(i) + 1, parameters[i]);

    ResultSet rs;
    rs.columns.resize(size_t(ncol));
    std::vector<bool> inferKind(size_t(ncol), false);
    QString commonTable;
    bool oneTable = true;
    for (int c = 0; c < ncol; ++c) {
        ColumnInfo& info = rs.columns[size_t(c)];
        info.name = QString::fromUtf8(sqlite3_column_name(st.get(), c));
        const char* tableName = sqlite3_column_table_name(st.get(), c);
        const char* origin = sqlite3_column_origin_name(st.get(), c);
        if (tableName && origin) {
            info.name = nameOfColumnReference(info.name, origin);
            info.table = QString::fromUtf8(tableName);
            info.column = QString::fromUtf8(origin);
            const char* decl = nullptr;
            int notNull = 0, primaryKey = 0, autoInc = 0;
            sqlite3_table_column_metadata(m_db, sqlite3_column_database_name(st.get(), c),
                                          tableName, origin, &decl, nullptr, &notNull, &primaryKey,
                                          &autoInc);
            const DeclaredType type = parseDeclaredType(QString::fromUtf8(decl), autoInc != 0);
            info.kind = type.kind == FieldKind::Unknown ? FieldKind::WideMemo : type.kind;
            info.size = type.size;
            info.autoIncrement = autoInc != 0;
            info.writable = !isReadOnly() && !info.autoIncrement;
            if (primaryKey && rs.keyColumn < 0)
                rs.keyColumn = c;
            if (commonTable.isEmpty())
                commonTable = info.table;
            else if (commonTable.compare(info.table, Qt::CaseInsensitive) != 0)
                oneTable = false;
        } else {
            oneTable = false;
            const DeclaredType type =
                parseDeclaredType(QString::fromUtf8(sqlite3_column_decltype(st.get(), c)), false);
            info.kind = type.kind;
            info.size = type.size;
            inferKind[size_t(c)] = type.kind == FieldKind::Unknown;
        }
    }
    if (oneTable && rs.keyColumn >= 0 && !commonTable.isEmpty())
        rs.baseTable = commonTable;
    else
        rs.keyColumn = -1;

    // Later columns of a name already taken get "_1", "_2", ...
    for (size_t c = 1; c < rs.columns.size(); ++c) {
        const QString base = rs.columns[c].name;
        auto taken = [&](const QString& name) {
            for (size_t k = 0; k < c; ++k)
                if (rs.columns[k].name.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        if (!taken(base))
            continue;
        int n = 1;
        while (taken(base + u'_' + QString::number(n)))
            ++n;
        rs.columns[c].name = base + u'_' + QString::number(n);
    }

    rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(rc);
    // Computed columns take their kind from the first row's values.
    for (int c = 0; c < ncol; ++c) {
        ColumnInfo& info = rs.columns[size_t(c)];
        Storage storage = storageOf(info.kind);
        if (inferKind[size_t(c)]) {
            const int type = rc == SQLITE_ROW ? sqlite3_column_type(st.get(), c) : SQLITE_NULL;
            info.kind = kindForValueType(type);
            storage = storageForValueType(type);
        }
        rs.cells.emplace_back(storage);
    }
    while (rc == SQLITE_ROW) {
        for (int c = 0; c < ncol; ++c)
            readCell(st.get(), c, rs.cells[size_t(c)]);
        ++rs.rowCount;
        rc = sqlite3_step(st.get());
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    for (ColumnStore& store : rs.cells)
        store.squeeze();
    return rs;
}

qint64 Connection::execute(const QString& statementText)
{
    Waiting waiting(*this);
    beforeWrite();
    const QByteArray utf8 = statementText.toUtf8();
    Stmt st;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), st.out(), &tail);
    if (rc != SQLITE_OK)
        fail(rc);
    if (!st.get())
        throw EngineError(QStringLiteral("The statement is empty"));
    if (!blankTail(tail))
        throw EngineError(QStringLiteral("Only one statement can be run at a time"));
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    return sqlite3_changes64(m_db);
}

qint64 Connection::lastInsertedKey() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void Connection::run(const char* sql)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, true);
}

void Connection::transaction(const std::function<void()>& work)
{
    if (!sqlite3_get_autocommit(m_db)) {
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
        run("COMMIT");
    } catch (...) {
        // Some failures (a full disk, an I/O error) end the transaction
        // themselves; only one still open is rolled back.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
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
    const QByteArray utf8 = sql.toUtf8();
    Stmt st;
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), st.out(), nullptr);
    if (rc != SQLITE_OK)
        fail(rc, true);
    for (size_t i = 0; i < values.size(); ++i)
        bindValue(st.get(), int(i) + 1, values[i]);
    rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE)
        fail(rc, true);
    return sqlite3_last_insert_rowid(m_db);
}

void Connection::updateRow(const QString& table, const QString& keyColumn, qint64 key,
                           const std::vector<ColumnChange>& changes)
{
    if (changes.empty())
        return;
    Waiting waiting(*this);
    beforeWrite();
    QStringList sets, checks;
    for (const ColumnChange& ch : changes) {
        const QString col = quoteIdentifier(ch.column);
        sets << col + QStringLiteral(" = ?");
        // A date-time compares as it reads: written by another program in
        // another form it is still the value read, and a cell that read as
        // no date still holds what it held.
        if (isDateTimeKind(ch.kind))
            checks << QStringLiteral("stored_datetime(%1) IS ?").arg(col);
        else
            checks << col + QStringLiteral(" IS ?");
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
                            .arg(quoteIdentifier(table), sets.join(u", "),
                                 quoteIdentifier(keyColumn), checks.join(u" AND "));
    const QByteArray utf8 = sql.toUtf8();
    Stmt st;
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), st.out(), nullptr);
    if (rc != SQLITE_OK)
        fail(rc, true);
    int index = 1;
    for (const ColumnChange& ch : changes)
        bindValue(st.get(), index++, ch.after);
    sqlite3_bind_int64(st.get(), index++, key);
    for (const ColumnChange& ch : changes)
        bindValue(st.get(), index++, ch.before);
    rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE)
        fail(rc, true);
    if (sqlite3_changes64(m_db) > 0)
        return;

    // Nothing matched: tell a vanished row from one changed meanwhile.
    const QString probe = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                              .arg(quoteIdentifier(table), quoteIdentifier(keyColumn));
    const QByteArray probeUtf8 = probe.toUtf8();
    Stmt check;
    rc = sqlite3_prepare_v2(m_db, probeUtf8.constData(), int(probeUtf8.size()), check.out(),
                            nullptr);
    if (rc != SQLITE_OK)
        fail(rc, true);
    sqlite3_bind_int64(check.get(), 1, key);
    rc = sqlite3_step(check.get());
    if (rc == SQLITE_ROW)
        throw DatabaseError(QStringLiteral("The row was changed by another user since it was "
                                           "read; your changes were not saved"));
    if (rc != SQLITE_DONE)
        fail(rc, true);
    throw DatabaseError(QStringLiteral("The row was deleted by another user; your changes were "
                                       "not saved"));
}

void Connection::deleteRow(const QString& table, const QString& keyColumn, qint64 key)
{
    Waiting waiting(*this);
    beforeWrite();
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                            .arg(quoteIdentifier(table), quoteIdentifier(keyColumn));
    const QByteArray utf8 = sql.toUtf8();
    Stmt st;
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), st.out(), nullptr);
    if (rc != SQLITE_OK)
        fail(rc, true);
    sqlite3_bind_int64(st.get(), 1, key);
    rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE)
        fail(rc, true);
    if (sqlite3_changes64(m_db) == 0)
        throw DatabaseError(QStringLiteral("The row was already deleted by another user"));
}

} // namespace engine
