#pragma once

#include "ColumnStore.h"
#include "FieldKind.h"

#include <QString>

#include <vector>

namespace engine {

// What the engine reports about one column of a table or query result.
struct ColumnInfo
{
    QString name; // unique in its result: later duplicates get "_1", "_2", ...
    FieldKind kind = FieldKind::Unknown;
    int size = 0; // characters, for text kinds; 0 otherwise
    bool autoIncrement = false;
    bool writable = false; // a stored column of a table, not auto-numbered, file writable
    QString table;         // the table it comes from; empty for a computed column
    QString column;        // its name in that table
};

// The rows of a table or query as read in one pass, column by column.
struct ResultSet
{
    std::vector<ColumnInfo> columns;
    std::vector<ColumnStore> cells; // one store per column
    std::size_t rowCount = 0;

    // Set when every column comes from one table and its key is among them:
    // rows can then be written back to that table by the key column.
    QString baseTable;
    int keyColumn = -1;

    int indexOf(const QString& name) const; // without regard to case; -1 when absent
    std::size_t memoryUsed() const;
};

// What becomes of the cells a read finds in a ResultSet: made anew and
// squeezed to their rows (Fresh), or, for a statement read again and again,
// emptied and kept with their memory for this read and the next (Reused).
enum class Cells
{
    Fresh,
    Reused
};

} // namespace engine
