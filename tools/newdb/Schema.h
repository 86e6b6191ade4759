#pragma once

#include <string>

namespace newdb {

class SqliteDatabase;

// Creates the eight tables in an empty database and marks the file as a
// velmora database (application id and schema version).
void createTables(SqliteDatabase& db);

// Creates the indexes and the triggers that keep the relations whole and the
// integer columns numeric. Rows already in the tables are not checked.
void createRules(SqliteDatabase& db);

// "INSERT INTO Student (Surnames, ...) VALUES (?1, ...)": every column but
// ID, in the file's order, each bound by its number.
std::string studentInsert();

// Fills Legal_representative (codes 1 to 6) and Statutes_of_the_event.
void insertReferenceRows(SqliteDatabase& db);

} // namespace newdb
