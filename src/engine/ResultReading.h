#pragma once

// Reading a statement's result into a snapshot: first what each column is,
// then every row. Used by the connection; the statement is prepared and
// bound by the caller.

#include "ResultSet.h"

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The columns of a prepared statement that yields rows, and no rows: names
// (a repeated name numbered "_1", "_2", ...), kinds and sizes as the tables
// they come from declare them, auto-numbering, whether they can be written
// (never when `fileWritable` is false), and the base table with its key when
// every column comes from one table that includes it. A computed column
// without a declared type keeps the kind Unknown: readRows() takes it from
// the first row.
ResultSet describeResult(sqlite3* db, sqlite3_stmt* stmt, bool fileWritable);

// Reads every row of `stmt` into the cells of `rs` (as described by
// describeResult). `step` steps the statement once: true for a row, false
// at the end; it raises on a failure.
void readRows(sqlite3_stmt* stmt, ResultSet& rs, const std::function<bool()>& step,
              Cells cells = Cells::Fresh);

// Adds to `db` the SQL function stored_datetime(x): a stored date-time cell
// as the engine reads it, in the stored form, or NULL. Returns SQLite's code.
int addStoredDateTimeFunction(sqlite3* db);

} // namespace engine
