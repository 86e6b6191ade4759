/*
 * Keeps one compiled statement usable for many rounds of binding and stepping. When the rows run
 * out, step() sets m_done, and the next bind or step resets first, because SQLite rejects a bind
 * on a stepped statement that was not reset. Binding while rows are still pending therefore
 * throws. A reset keeps bound values, so a parameter not bound again repeats its last one.
 */
#include "SqliteStatement.h"

#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <stdexcept>

namespace newdb {

namespace {

void check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

} // namespace

SqliteStatement::SqliteStatement(SqliteDatabase& db, const std::string& sql) : m_db(db)
{
    // Compiles only the first statement in sql, since no tail pointer is passed.
    check(m_db.handle(), sqlite3_prepare_v3(m_db.handle(), sql.c_str(), int(sql.size()),
                                            SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::resetIfDone()
{
    if (m_done) {
        sqlite3_reset(m_stmt);
        m_done = false;
    }
}

void SqliteStatement::bindText(int index, std::string_view text)
{
    resetIfDone();
    // A view whose data() is null binds NULL, not empty text.
    check(m_db.handle(),
          sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bindInteger(int index, long long value)
{
    resetIfDone();
    check(m_db.handle(), sqlite3_bind_int64(m_stmt, index, value));
}

void SqliteStatement::bindNull(int index)
{
    resetIfDone();
    check(m_db.handle(), sqlite3_bind_null(m_stmt, index));
}

bool SqliteStatement::step()
{
    resetIfDone();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    m_done = true;
    if (rc != SQLITE_DONE) {
        // The reset hands the statement back ready to run again; the message
        // is taken first because the reset would not keep it for older SQLite.
        const std::string message = sqlite3_errmsg(m_db.handle());
        sqlite3_reset(m_stmt);
        m_done = false;
        throw std::runtime_error(message);
    }
    return false;
}

void SqliteStatement::run()
{
    while (step()) {
    }
    // Resets at once instead of waiting for the next bind.
    sqlite3_reset(m_stmt);
    m_done = false;
}

long long SqliteStatement::columnInteger(int column) const
{
    // Valid only after step() returned true; NULL reads as 0.
    return sqlite3_column_int64(m_stmt, column);
}

} // namespace newdb
