#pragma once

#include "ResultSet.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace data {

class DatabaseConnection;

// Where a dataset's rows come from: a table by name, or a query's statement
// as lines, read through the program's connection, which connects first if
// need be. Every read raises what the engine raises.
class RowSource
{
public:
    enum class Kind
    {
        Table,
        Query
    };

    RowSource(Kind kind, DatabaseConnection* connection) : m_kind(kind), m_connection(connection) {}

    Kind kind() const { return m_kind; }
    DatabaseConnection* connection() const { return m_connection; }

    void setTable(const QString& table) { m_table = table; }
    const QString& table() const { return m_table; }
    const QStringList& lines() const { return m_lines; }
    QStringList& lines() { return m_lines; }

    // The statement a full read runs.
    QString statement() const;
    // The columns a full read gives, with no rows: nothing is read from the
    // tables.
    engine::ResultSet describe() const;
    // Every row.
    engine::ResultSet readAll() const;
    // The rows whose `column` holds `value`, through a statement kept
    // prepared for the next read of another value.
    engine::ResultSet readWhere(const QString& column, qint64 value) const;
    // readWhere() in two steps, for reads repeated with other values: the
    // statement, made once, and a read of it, whose rows are valid until the
    // next read of the same statement (see engine::Connection::runKept).
    QString whereStatement(const QString& column) const;
    const engine::ResultSet& readKept(const QString& statement, qint64 value) const;

    // Reading in pieces, in the order of the integer key column `keyColumn`
    // (the name in its table): whether the rows are those of one table as
    // they are (a table, or a query that is exactly "SELECT * FROM" a table)
    // and `keyColumn` is that table's integer key, so that pieces in the
    // order of the key give every row once, each found without a sort; and
    // the statement of a piece: the rows whose key is a value (its first
    // parameter) or above, in key order, at most a number of them (its
    // second).
    bool canReadInPieces(const QString& keyColumn) const;
    QString pieceStatement(const QString& keyColumn) const;
    // The same for the rows whose `column` holds a value, the statement's
    // first parameter before those of a piece: in the order of `keyColumn`,
    // found through an index of `column` that SQLite keeps in key order.
    QString linkedPieceStatement(const QString& column, const QString& keyColumn) const;
    // A statement kept prepared (a piece's), read with `parameters`; the rows
    // stay valid until the next read of the same statement.
    const engine::ResultSet& readKept(const QString& statement,
                                      const std::vector<engine::Value>& parameters) const;
    // The key in `keyColumn` of the first row, in the order of that key,
    // where any of `columns` begins with `text` by the find's rule
    // (engine::beginsForFind): the first row whose key is above `from`, or
    // with `backwards` the last one whose key is below it. Found by
    // SQLite alone, reading nothing into the program; no key when no row
    // matches. Raises what the read raises.
    std::optional<qint64> findKey(const QString& keyColumn, const QStringList& columns,
                                  const QString& text, qint64 from, bool backwards) const;
    // How many rows a full read gives.
    qint64 count() const;
    // Runs the statement; returns the rows it changed.
    qint64 execute() const;

private:
    // The rows of the statement as something to select from: the table, or
    // the statement in parentheses.
    QString from() const;
    // The table whose every row and column the statement reads, or empty.
    QString wholeTable() const;

    Kind m_kind;
    DatabaseConnection* m_connection;
    QString m_table;
    QStringList m_lines;
};

} // namespace data
