#pragma once

// The engine's own small tools over SQLite's C API, shared by its units and
// used nowhere else.

#include "Value.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::sql {

// Owns one prepared statement; finalizing it (when it goes) releases every
// lock a read through it holds.
class Statement
{
public:
    Statement() = default;
    // Takes over a statement SQLite prepared.
    explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~Statement();
    Statement(Statement&& other) noexcept : m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    // Gives the statement up to the caller, who finalizes it.
    sqlite3_stmt* release() { return std::exchange(m_stmt, nullptr); }

    // Binds `values` to the "?" parameters in order (see sql::bind).
    void bind(const std::vector<Value>& values) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Resets a kept statement and clears its bindings when it goes out of scope,
// whichever way the scope is left: the read or write it ran ends and lets go
// of its lock, and the statement is ready for its next run.
class ResetOnExit
{
public:
    explicit ResetOnExit(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~ResetOnExit();
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* m_stmt;
};

// Binds `count` values to the "?" parameters of `stmt` in order: date-times
// in the stored form, texts as UTF-8.
void bind(sqlite3_stmt* stmt, const Value* values, std::size_t count);

// Prepares `text` on `db` as exactly one statement. When SQLite refuses it,
// `fail` is called with SQLite's result code and must raise. Raises
// EngineError when the text holds no statement or more than one, and, with
// `mustYieldRows`, when it yields no rows.
Statement prepare(sqlite3* db, const QString& text, bool mustYieldRows,
                  const std::function<void(int rc)>& fail);

// Opens the file at `path` only to read it, with a cache of its own, for one
// thread at a time; once open, a lock held by another program is waited for
// up to the engine's busy timeout, and results come as extended codes.
// Returns SQLite's result code. `db` is set also when opening fails (it then
// holds SQLite's message); the caller closes it either way.
int openReadOnly(const QString& path, sqlite3*& db);

// The engine's words for what SQLite reports on `db` (a lock, a read-only
// file, a file that is no database); SQLite's own message otherwise.
QString messageFor(sqlite3* db, int rc);

// A file that cannot be opened, named, with the cause of the system's error
// number in plain words.
QString cannotOpen(const QString& path, int error);

} // namespace engine::sql
