#pragma once

#include <string>

struct sqlite3;

namespace newdb {

// An open SQLite connection that closes itself. Every failure is raised as
// std::runtime_error carrying SQLite's own message.
class SqliteDatabase
{
public:
    // Opens or creates the file at path (UTF-8) for reading and writing.
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();

    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs one or more statements that yield no rows the caller needs.
    void exec(const std::string& sql);

    // The first column of the first row of a query, as an integer (0 if no row).
    long long queryInteger(const std::string& sql);

    // The rowid that the last successful insert on this connection was given.
    long long lastInsertId() const;

    // Closes the connection; raises if SQLite cannot finish writing the file.
    // The destructor closes quietly when this was not called.
    void close();

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

} // namespace newdb
