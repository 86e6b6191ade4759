#include "RowReader.h"

#include "Connection.h"
#include "DateTimeCodec.h"
#include "EngineError.h"
#include "Sql.h"

#include <sqlite3.h>

#include <utility>

namespace engine {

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
    const int rc = sql::openReadOnly(connection.fileName(), m_db);
    if (rc != SQLITE_OK) {
        const QString message = sql::messageFor(m_db, rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DatabaseError(message);
    }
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
    sql::Statement st = sql::prepare(m_db, statementText, true, [this](int rc) {
        throw EngineError(sql::messageFor(m_db, rc));
    });
    return Query(m_db, st.release());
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
    const sql::ResetOnExit reset(m_stmt);

    sql::bind(m_stmt, parameters, count);
    const RowView row(m_stmt);
    int rc;
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW)
        onRow(row);
    if (rc != SQLITE_DONE)
        throw EngineError(sql::messageFor(m_db, rc));
}

} // namespace engine
