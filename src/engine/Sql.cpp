/*
 * Wraps SQLite's C API so that statements are finalized on every path and its result codes become
 * errors the user can read. Text passes through prepare(), which accepts exactly one statement and
 * hands it back as an owning Statement; bind() then fills its parameters by the type each Value
 * holds. ResetOnExit serves statements that are kept and run again. Failures reach the user
 * through messageFor() once there is a result code, and through cannotOpen() when the system
 * refuses the file.
 */
#include "Sql.h"

#include "DatabaseFormat.h"
#include "DateTimeCodec.h"
#include "EngineError.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>

namespace engine::sql {

namespace {

// Blanks, line breaks and a final ";" after the statement count for nothing.
bool blankTail(const char* tail)
{
    // A null tail counts as blank. A comment does not: after "SELECT 1;" the tail " -- x" stops at
    // the "-" and is taken for a second statement.
    for (; tail && *tail; ++tail) {
        const char c = *tail;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';')
            return false;
    }
    return true;
}

} // namespace

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // The statement held so far is finalized before the new one is taken, or it would leak
        // with its locks. Finalizing null does nothing.
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void Statement::bind(const std::vector<Value>& values) const
{
    sql::bind(m_stmt, values.data(), values.size());
}

ResetOnExit::~ResetOnExit()
{
    sqlite3_reset(m_stmt);
    // A reset keeps the bound values, so they are cleared separately; otherwise a parameter left
    // unbound in the next run would still hold the old one.
    sqlite3_clear_bindings(m_stmt);
}

void bind(sqlite3_stmt* stmt, const Value* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Value& v = values[i];
        // SQLite numbers parameters from 1: values[0] goes to the first "?".
        const int index = int(i) + 1;
        if (v.isNull()) {
            sqlite3_bind_null(stmt, index);
        } else if (v.isInteger()) {
            sqlite3_bind_int64(stmt, index, v.toInteger());
        } else if (v.isReal()) {
            sqlite3_bind_double(stmt, index, v.toReal());
        } else if (v.isDateTime()) {
            const std::string s = formatStoredDateTime(v.toDateTime());
            // SQLITE_TRANSIENT makes SQLite copy the text at once, since `s` is gone when this
            // branch ends.
            sqlite3_bind_text(stmt, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
        } else {
            const std::string& s = v.toText();
            sqlite3_bind_text(stmt, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
        }
    }
}

Statement prepare(sqlite3* db, const QString& text, bool mustYieldRows,
                  const std::function<void(int)>& fail)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, &tail);
    Statement st(stmt); // finalized on every way out
    if (rc != SQLITE_OK)
        fail(rc);
    // SQLite reports success with a null statement for text that holds only blanks or comments.
    if (!stmt)
        throw EngineError(QStringLiteral("The statement is empty"));
    if (!blankTail(tail))
        throw EngineError(QStringLiteral("Only one statement can be run at a time"));
    if (mustYieldRows && sqlite3_column_count(stmt) == 0)
        throw EngineError(QStringLiteral("The statement does not return rows"));
    return st;
}

int openReadOnly(const QString& path, sqlite3*& db)
{
    db = nullptr;
    const int rc = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &db,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    return rc;
}

QString messageFor(sqlite3* db, int rc)
{
    // The low byte is the primary code, so extended codes fall into the same cases:
    // SQLITE_BUSY_SNAPSHOT, 517, gives 5, which is SQLITE_BUSY.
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

QString cannotOpen(const QString& path, int error)
{
    // A missing folder on the way is the file not being there.
    const QString cause = error == ENOTDIR ? systemCause(ENOENT) : systemCause(error);
    return QStringLiteral("The file '%1' cannot be opened: %2").arg(path, cause);
}

} // namespace engine::sql
