#pragma once

// The file's schema: the eight tables, their indexes, the triggers that keep
// the relations whole, the reference rows, the history of changes and the
// mark that names the file a velmora database of one version. The one place
// that says what a file of engine::kSchemaVersion holds; the maker, the
// engine and the tests' fixtures take it from here.

#include <QString>

#include <cstdint>
#include <string>

struct sqlite3;

namespace engine::schema {

// Each step runs on `db` inside whatever transaction the caller holds and
// raises EngineError with SQLite's message when SQLite refuses it; a failed
// step may leave part of its work, which the caller's rollback undoes.

// Marks the file (fileMark()) and creates the eight tables in an empty
// database.
void createTables(sqlite3* db);

// Creates the indexes and the triggers that keep the relations whole and the
// integer columns numeric (as version 1 has them). Rows already in the tables
// are not checked, so a caller may fill the tables first and add the rules
// after.
void createRules(sqlite3* db);

// Creates what the versions after 1 add beside the eight tables: the table
// History and the triggers that record every insert, change and delete of
// their rows in it (version 2); the table Group_details with its one row, its
// changes recorded as well (version 3). Rows already in the tables are not recorded, so a caller
// may fill the tables first (a demo group) and add these after.
void createLaterVersions(sqlite3* db);

// Fills Legal_representative (codes 1 to 6) and Statutes_of_the_event (1 to 5).
void insertReferenceRows(sqlite3* db);

// A whole new, empty file: createTables, insertReferenceRows, createRules,
// createLaterVersions.
void create(sqlite3* db);

// Brings a file of version `from` (1 to kSchemaVersion) up to kSchemaVersion,
// by steps each taking version n to n + 1 with new tables, indexes and
// triggers beside the eight, which are never altered; the file then holds
// what create() would have made, and is marked with kSchemaVersion. Run it
// in one transaction, so that a failed step leaves the file as it was.
// Raises EngineError for a version no step starts from.
void upgrade(sqlite3* db, std::int64_t from);

// "PRAGMA application_id = ...;PRAGMA user_version = ...;": the statements
// that mark a file as a velmora database of kSchemaVersion, for a fixture
// that makes tables of its own.
std::string fileMark();

// Why the engine does not open the file at `path` whose mark reads
// `applicationId` and `version`, in words that name the file; the empty text
// when it opens it. A file of another program (or none) and one of a newer
// version than kSchemaVersion (named with both versions) are refused; one of
// an older version is opened, to be upgraded.
QString refusal(const QString& path, std::int64_t applicationId, std::int64_t version);

} // namespace engine::schema
