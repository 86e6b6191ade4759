#pragma once

#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace newdb {

class SqliteDatabase;

// A prepared statement meant to be run many times: bind, step, and the next
// bind after a finished step starts the statement anew. Failures are raised as
// std::runtime_error with SQLite's message.
class SqliteStatement
{
public:
    SqliteStatement(SqliteDatabase& db, const std::string& sql);
    ~SqliteStatement();

    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1; SQLite keeps its own copy of the text.
    void bindText(int index, std::string_view text);
    void bindInteger(int index, long long value);
    void bindNull(int index);

    // Runs the statement one step: true while it yields a row.
    bool step();

    // Runs a statement that yields no rows and makes it ready for new values.
    void run();

    long long columnInteger(int column) const;

private:
    void resetIfDone();

    SqliteDatabase& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_done = false;
};

} // namespace newdb
