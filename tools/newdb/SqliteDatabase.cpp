/*
 * Wraps one SQLite connection and turns failing result codes into exceptions; queryInteger borrows
 * a short-lived SqliteStatement, which is finalized on return and so does not hold up a later
 * close.
 */
#include "SqliteDatabase.h"

#include "SqliteStatement.h"

#include <sqlite3.h>

#include <stdexcept>

namespace newdb {

SqliteDatabase::SqliteDatabase(const std::string& path)
{
    const int rc =
        sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails: it carries the message,
        // which is copied before the handle is closed here, since a throwing constructor never
        // reaches the destructor.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error(message);
    }
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteDatabase::~SqliteDatabase()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

void SqliteDatabase::exec(const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

long long SqliteDatabase::queryInteger(const std::string& sql)
{
    SqliteStatement query(*this, sql);
    return query.step() ? query.columnInteger(0) : 0;
}

long long SqliteDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void SqliteDatabase::close()
{
    // Fails while a statement is still unfinalized, unlike sqlite3_close_v2; m_db then stays set
    // for the destructor.
    if (sqlite3_close(m_db) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(m_db));
    m_db = nullptr;
}

} // namespace newdb
