#pragma once

#include "Value.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Connection;

// One row of a read in progress, as the engine holds it. Valid only during the
// call it is handed to: the text it gives points into the engine's own buffer.
class RowView
{
public:
    int columnCount() const;
    bool isNull(int column) const;
    // The cell as UTF-8 text (an integer in decimal digits); empty for null.
    std::string_view text(int column) const;
    QString string(int column) const;
    // The cell as an integer (0 for null or text that is no number).
    std::int64_t integer(int column) const;

private:
    friend class RowReader;
    explicit RowView(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    sqlite3_stmt* m_stmt;
};

// Reads rows one at a time, for output that is written as it is read
// (reports, exports) rather than kept as a snapshot.
//
// The reader has a read-only connection of its own to the file a Connection
// has open, so nothing it runs can change the database. Each read runs to its
// end before forEach() returns, and the reader then holds no lock, so another
// process is never blocked by a read left half-done; a series of reads may
// therefore see a change another process made between two of them.
//
// Failures raise EngineError with the engine's message, the reader staying
// usable for further reads.
class RowReader
{
public:
    // Opens the reader on `connection`'s file. Raises DatabaseError when the
    // file cannot be opened. While `connection` keeps the file to itself
    // (a settings mode of "Share Exclusive"), reads fail as on a file locked
    // by another program.
    explicit RowReader(const Connection& connection);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // A statement that yields rows, prepared once and run any number of times
    // with its "?" parameters bound afresh. Belongs to the reader that made it
    // and must not outlive it.
    class Query
    {
    public:
        ~Query();
        Query(Query&& other) noexcept;
        Query& operator=(Query&& other) noexcept;

        // Binds `parameters` in order and calls `onRow` for every row, to the
        // last one. A failure of the engine, or one raised by `onRow`, ends
        // the read there and is raised; the statement is reset either way.
        void forEach(std::initializer_list<Value> parameters,
                     const std::function<void(const RowView&)>& onRow);
        void forEach(const std::vector<Value>& parameters,
                     const std::function<void(const RowView&)>& onRow);

    private:
        friend class RowReader;
        Query(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
        void run(const Value* parameters, std::size_t count,
                 const std::function<void(const RowView&)>& onRow);
        sqlite3* m_db;
        sqlite3_stmt* m_stmt;
    };

    // Prepares a statement that yields rows. Raises EngineError when the
    // statement is not valid, names a table or column the file lacks, is more
    // than one statement or yields no rows.
    Query prepare(const QString& statementText);

private:
    sqlite3* m_db = nullptr;
};

} // namespace engine
