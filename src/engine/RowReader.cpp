#include "RowReader.h"

#include "Connection.h"
#include "DatabaseFormat.h"
#include "DateTimeCodec.h"
#include "EngineError.h"

#include <QFile>

#include <sqlite3.h>

#include <utility>

namespace engine {

namespace {

// The texts the program's own connection gives for the same failures.
QString messageFor(sqlite3* db, int rc)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("The database is locked by another program; nothing was done. "
                              "Try again in a moment");
    case SQLITE_NOTADB:
        return QStringLiteral("The file is not a velmora database");
    default:
        break;
    }
    QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (text.isEmpty())
        text = QString::fromUtf8(sqlite3_errstr(rc));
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

void bind(sqlite3_stmt* stmt, int index, const Value& v)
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

} // namespace

int RowView::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

bool RowView::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string_view RowView::text(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return {};
    return std::string_view(p, size_t(sqlite3_column_bytes(m_stmt, column)));
}

QString RowView::string(int column) const
{
    const std::string_view t = text(column);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

std::int64_t RowView::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

RowReader::RowReader(const Connection& connection)
{
    const int rc = sqlite3_open_v2(
        QFile::encodeName(connection.fileName()).constData(), &m_db,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = messageFor(m_db, rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DatabaseError(message);
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    // Reports read rows by key in the order of names, all over the file: read
    // through a mapping, a page already in the system's cache costs no call
    // and no copy, where the connection's own small cache would miss on most
    // of them. Nothing is written through this connection, so the mapping
    // never holds a change of its own.
    sqlite3_exec(m_db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
}

RowReader::~RowReader()
{
    sqlite3_close_v2(m_db);
}

RowReader::Query RowReader::prepare(const QString& statementText)
{
    const QByteArray utf8 = statementText.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail);
    Query query(m_db, stmt); // finalizes the statement on every way out
    if (rc != SQLITE_OK)
        throw EngineError(messageFor(m_db, rc));
    if (!stmt)
        throw EngineError(QStringLiteral("The statement is empty"));
    if (!blankTail(tail))
        throw EngineError(QStringLiteral("Only one statement can be run at a time"));
    if (sqlite3_column_count(stmt) == 0)
        throw EngineError(QStringLiteral("The statement does not return rows"));
    return query;
}

RowReader::Query::~Query()
{
    sqlite3_finalize(m_stmt);
}

RowReader::Query::Query(Query&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

RowReader::Query& RowReader::Query::operator=(Query&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void RowReader::Query::forEach(std::initializer_list<Value> parameters,
                               const std::function<void(const RowView&)>& onRow)
{
    run(parameters.begin(), parameters.size(), onRow);
}

void RowReader::Query::forEach(const std::vector<Value>& parameters,
                               const std::function<void(const RowView&)>& onRow)
{
    run(parameters.data(), parameters.size(), onRow);
}

void RowReader::Query::run(const Value* parameters, std::size_t count,
                           const std::function<void(const RowView&)>& onRow)
{
    // Resetting ends the read and lets go of its lock, whichever way this
    // function is left.
    struct Reset
    {
        sqlite3_stmt* stmt;
        ~Reset()
        {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset{m_stmt};

    for (std::size_t i = 0; i < count; ++i)
        bind(m_stmt, int(i) + 1, parameters[i]);
    const RowView row(m_stmt);
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW)
        onRow(row);
    if (rc != SQLITE_DONE)
        throw EngineError(messageFor(m_db, rc));
}

} // namespace engine
