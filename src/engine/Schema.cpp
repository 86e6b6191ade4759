#include "Schema.h"

#include "DatabaseFormat.h"
#include "EngineError.h"
#include "GroupColumns.h"
#include "Sql.h"
#include "StudentColumns.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace engine::schema {

namespace {

// Runs one or more statements that yield no rows.
void exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw EngineError(message);
    }
}

// Every column but ID takes a missing value; text columns keep the empty text
// as it is. Declared types are the ones the engine reads back as field kinds:
// NVARCHAR(n) a text of n characters, INTEGER an integer, DATETIME a date-time
// held as the text 'YYYY-MM-DD HH:MM:SS'. AUTOINCREMENT keeps a deleted row's
// key from being given out again.
// "CREATE TABLE Student (...)": a column a line, names and types aligned.
std::string studentTable()
{
    std::string sql = "CREATE TABLE Student (\n"
                      "    ID              INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const StudentColumn& column : kStudentColumns) {
        std::string name = column.name;
        name.resize(std::max<std::size_t>(name.size(), 15), ' ');
        sql += ",\n    " + name + " NVARCHAR(" + std::to_string(column.size) + ")";
    }
    return sql + "\n);\n";
}

// The tables after Student.
constexpr const char* kTables = R"sql(
CREATE TABLE Legal_representative (
    ID            INTEGER PRIMARY KEY,
    Name_statutes NVARCHAR(50)
);

CREATE TABLE Parents (
    ID           INTEGER PRIMARY KEY AUTOINCREMENT,
    SurnameP     NVARCHAR(50),
    NameP        NVARCHAR(50),
    Middle_NameP NVARCHAR(50),
    Phohe        NVARCHAR(255),
    Data         NVARCHAR(50),
    ID_stud      INTEGER,
    ID_legal     INTEGER
);

CREATE TABLE Sections (
    ID           INTEGER PRIMARY KEY AUTOINCREMENT,
    Title        NVARCHAR(100),
    Descpription NVARCHAR(255)
);

CREATE TABLE Section_visits (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_stud    INTEGER,
    ID_section INTEGER
);

CREATE TABLE Statutes_of_the_event (
    ID       INTEGER PRIMARY KEY,
    Statutes NVARCHAR(50)
);

CREATE TABLE Event (
    ID                       INTEGER PRIMARY KEY AUTOINCREMENT,
    Title                    NVARCHAR(50),
    Date                     DATETIME,
    Data                     NVARCHAR(50),
    Result                   NVARCHAR(50),
    ID_statutes_of_the_event INTEGER
);

CREATE TABLE Activity (
    ID               INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_event         INTEGER,
    ID_stud          INTEGER,
    Personal_results NVARCHAR(50)
);
)sql";

// The rules live in the file, so that every connection obeys them whatever its
// own settings (foreign key enforcement is a per-connection choice in SQLite).
//
// In each BEFORE trigger the whole-number checks come before the look-ups, and
// the statements of a trigger run in order, so a text such as 'abc' is refused
// as not a number rather than as a missing row. By the time a trigger sees
// NEW, INTEGER affinity has already turned a text such as '12' into 12; what
// is still text there cannot be a whole number, except the empty text, which
// the AFTER triggers turn into a missing value.
constexpr const char* kRules = R"sql(
CREATE INDEX Parents_ID_stud ON Parents (ID_stud);
CREATE INDEX Section_visits_ID_stud ON Section_visits (ID_stud);
CREATE INDEX Section_visits_ID_section ON Section_visits (ID_section);
CREATE INDEX Activity_ID_stud ON Activity (ID_stud);
CREATE INDEX Activity_ID_event ON Activity (ID_event);

-- Parents ------------------------------------------------------------------

CREATE TRIGGER Parents_check_insert BEFORE INSERT ON Parents
BEGIN
    SELECT RAISE(ABORT, 'The student''s ID (Parents.ID_stud) must be a whole number')
     WHERE typeof(NEW.ID_stud) NOT IN ('integer', 'null') AND NEW.ID_stud <> '';
    SELECT RAISE(ABORT, 'The parent''s status code (Parents.ID_legal) must be a whole number')
     WHERE typeof(NEW.ID_legal) NOT IN ('integer', 'null') AND NEW.ID_legal <> '';
    SELECT RAISE(ABORT, 'There is no student with this ID')
     WHERE typeof(NEW.ID_stud) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Student WHERE ID = NEW.ID_stud);
    SELECT RAISE(ABORT, 'There is no parent status with this code')
     WHERE typeof(NEW.ID_legal) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Legal_representative WHERE ID = NEW.ID_legal);
END;

CREATE TRIGGER Parents_check_update BEFORE UPDATE OF ID_stud, ID_legal ON Parents
BEGIN
    SELECT RAISE(ABORT, 'The student''s ID (Parents.ID_stud) must be a whole number')
     WHERE typeof(NEW.ID_stud) NOT IN ('integer', 'null') AND NEW.ID_stud <> '';
    SELECT RAISE(ABORT, 'The parent''s status code (Parents.ID_legal) must be a whole number')
     WHERE typeof(NEW.ID_legal) NOT IN ('integer', 'null') AND NEW.ID_legal <> '';
    SELECT RAISE(ABORT, 'There is no student with this ID')
     WHERE typeof(NEW.ID_stud) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Student WHERE ID = NEW.ID_stud);
    SELECT RAISE(ABORT, 'There is no parent status with this code')
     WHERE typeof(NEW.ID_legal) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Legal_representative WHERE ID = NEW.ID_legal);
END;

CREATE TRIGGER Parents_empty_insert AFTER INSERT ON Parents
WHEN NEW.ID_stud = '' OR NEW.ID_legal = ''
BEGIN
    UPDATE Parents SET ID_stud = NULLIF(ID_stud, ''), ID_legal = NULLIF(ID_legal, '')
     WHERE ID = NEW.ID;
END;

CREATE TRIGGER Parents_empty_update AFTER UPDATE OF ID_stud, ID_legal ON Parents
WHEN NEW.ID_stud = '' OR NEW.ID_legal = ''
BEGIN
    UPDATE Parents SET ID_stud = NULLIF(ID_stud, ''), ID_legal = NULLIF(ID_legal, '')
     WHERE ID = NEW.ID;
END;

-- Section_visits -----------------------------------------------------------

CREATE TRIGGER Section_visits_check_insert BEFORE INSERT ON Section_visits
BEGIN
    SELECT RAISE(ABORT, 'The student''s ID (Section_visits.ID_stud) must be a whole number')
     WHERE typeof(NEW.ID_stud) NOT IN ('integer', 'null') AND NEW.ID_stud <> '';
    SELECT RAISE(ABORT, 'The section''s ID (Section_visits.ID_section) must be a whole number')
     WHERE typeof(NEW.ID_section) NOT IN ('integer', 'null') AND NEW.ID_section <> '';
    SELECT RAISE(ABORT, 'There is no student with this ID')
     WHERE typeof(NEW.ID_stud) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Student WHERE ID = NEW.ID_stud);
    SELECT RAISE(ABORT, 'There is no section with this ID')
     WHERE typeof(NEW.ID_section) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Sections WHERE ID = NEW.ID_section);
END;

CREATE TRIGGER Section_visits_check_update BEFORE UPDATE OF ID_stud, ID_section ON Section_visits
BEGIN
    SELECT RAISE(ABORT, 'The student''s ID (Section_visits.ID_stud) must be a whole number')
     WHERE typeof(NEW.ID_stud) NOT IN ('integer', 'null') AND NEW.ID_stud <> '';
    SELECT RAISE(ABORT, 'The section''s ID (Section_visits.ID_section) must be a whole number')
     WHERE typeof(NEW.ID_section) NOT IN ('integer', 'null') AND NEW.ID_section <> '';
    SELECT RAISE(ABORT, 'There is no student with this ID')
     WHERE typeof(NEW.ID_stud) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Student WHERE ID = NEW.ID_stud);
    SELECT RAISE(ABORT, 'There is no section with this ID')
     WHERE typeof(NEW.ID_section) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Sections WHERE ID = NEW.ID_section);
END;

CREATE TRIGGER Section_visits_empty_insert AFTER INSERT ON Section_visits
WHEN NEW.ID_stud = '' OR NEW.ID_section = ''
BEGIN
    UPDATE Section_visits SET ID_stud = NULLIF(ID_stud, ''), ID_section = NULLIF(ID_section, '')
     WHERE ID = NEW.ID;
END;

CREATE TRIGGER Section_visits_empty_update AFTER UPDATE OF ID_stud, ID_section ON Section_visits
WHEN NEW.ID_stud = '' OR NEW.ID_section = ''
BEGIN
    UPDATE Section_visits SET ID_stud = NULLIF(ID_stud, ''), ID_section = NULLIF(ID_section, '')
     WHERE ID = NEW.ID;
END;

-- Activity -----------------------------------------------------------------

CREATE TRIGGER Activity_check_insert BEFORE INSERT ON Activity
BEGIN
    SELECT RAISE(ABORT, 'The event''s ID (Activity.ID_event) must be a whole number')
     WHERE typeof(NEW.ID_event) NOT IN ('integer', 'null') AND NEW.ID_event <> '';
    SELECT RAISE(ABORT, 'The student''s ID (Activity.ID_stud) must be a whole number')
     WHERE typeof(NEW.ID_stud) NOT IN ('integer', 'null') AND NEW.ID_stud <> '';
    SELECT RAISE(ABORT, 'There is no event with this ID')
     WHERE typeof(NEW.ID_event) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Event WHERE ID = NEW.ID_event);
    SELECT RAISE(ABORT, 'There is no student with this ID')
     WHERE typeof(NEW.ID_stud) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Student WHERE ID = NEW.ID_stud);
END;

CREATE TRIGGER Activity_check_update BEFORE UPDATE OF ID_event, ID_stud ON Activity
BEGIN
    SELECT RAISE(ABORT, 'The event''s ID (Activity.ID_event) must be a whole number')
     WHERE typeof(NEW.ID_event) NOT IN ('integer', 'null') AND NEW.ID_event <> '';
    SELECT RAISE(ABORT, 'The student''s ID (Activity.ID_stud) must be a whole number')
     WHERE typeof(NEW.ID_stud) NOT IN ('integer', 'null') AND NEW.ID_stud <> '';
    SELECT RAISE(ABORT, 'There is no event with this ID')
     WHERE typeof(NEW.ID_event) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Event WHERE ID = NEW.ID_event);
    SELECT RAISE(ABORT, 'There is no student with this ID')
     WHERE typeof(NEW.ID_stud) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Student WHERE ID = NEW.ID_stud);
END;

CREATE TRIGGER Activity_empty_insert AFTER INSERT ON Activity
WHEN NEW.ID_event = '' OR NEW.ID_stud = ''
BEGIN
    UPDATE Activity SET ID_event = NULLIF(ID_event, ''), ID_stud = NULLIF(ID_stud, '')
     WHERE ID = NEW.ID;
END;

CREATE TRIGGER Activity_empty_update AFTER UPDATE OF ID_event, ID_stud ON Activity
WHEN NEW.ID_event = '' OR NEW.ID_stud = ''
BEGIN
    UPDATE Activity SET ID_event = NULLIF(ID_event, ''), ID_stud = NULLIF(ID_stud, '')
     WHERE ID = NEW.ID;
END;

-- Event --------------------------------------------------------------------

CREATE TRIGGER Event_check_insert BEFORE INSERT ON Event
BEGIN
    SELECT RAISE(ABORT,
                 'The event''s status code (Event.ID_statutes_of_the_event) must be a whole number')
     WHERE typeof(NEW.ID_statutes_of_the_event) NOT IN ('integer', 'null')
       AND NEW.ID_statutes_of_the_event <> '';
    SELECT RAISE(ABORT, 'There is no event status with this code')
     WHERE typeof(NEW.ID_statutes_of_the_event) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Statutes_of_the_event
                        WHERE ID = NEW.ID_statutes_of_the_event);
END;

CREATE TRIGGER Event_check_update BEFORE UPDATE OF ID_statutes_of_the_event ON Event
BEGIN
    SELECT RAISE(ABORT,
                 'The event''s status code (Event.ID_statutes_of_the_event) must be a whole number')
     WHERE typeof(NEW.ID_statutes_of_the_event) NOT IN ('integer', 'null')
       AND NEW.ID_statutes_of_the_event <> '';
    SELECT RAISE(ABORT, 'There is no event status with this code')
     WHERE typeof(NEW.ID_statutes_of_the_event) = 'integer'
       AND NOT EXISTS (SELECT 1 FROM Statutes_of_the_event
                        WHERE ID = NEW.ID_statutes_of_the_event);
END;

CREATE TRIGGER Event_empty_insert AFTER INSERT ON Event
WHEN NEW.ID_statutes_of_the_event = ''
BEGIN
    UPDATE Event SET ID_statutes_of_the_event = NULL WHERE ID = NEW.ID;
END;

CREATE TRIGGER Event_empty_update AFTER UPDATE OF ID_statutes_of_the_event ON Event
WHEN NEW.ID_statutes_of_the_event = ''
BEGIN
    UPDATE Event SET ID_statutes_of_the_event = NULL WHERE ID = NEW.ID;
END;

-- Deleting and renumbering referred rows ----------------------------------

-- A student's parents, visits and participations mean nothing without the
-- student, so they go with it.
CREATE TRIGGER Student_delete AFTER DELETE ON Student
BEGIN
    DELETE FROM Parents WHERE ID_stud = OLD.ID;
    DELETE FROM Section_visits WHERE ID_stud = OLD.ID;
    DELETE FROM Activity WHERE ID_stud = OLD.ID;
END;

CREATE TRIGGER Sections_delete BEFORE DELETE ON Sections
WHEN EXISTS (SELECT 1 FROM Section_visits WHERE ID_section = OLD.ID)
BEGIN
    SELECT RAISE(ABORT, 'This section cannot be deleted: students still attend it');
END;

CREATE TRIGGER Event_delete BEFORE DELETE ON Event
WHEN EXISTS (SELECT 1 FROM Activity WHERE ID_event = OLD.ID)
BEGIN
    SELECT RAISE(ABORT,
                 'This event cannot be deleted: students'' participation in it is recorded');
END;

CREATE TRIGGER Legal_representative_delete BEFORE DELETE ON Legal_representative
WHEN EXISTS (SELECT 1 FROM Parents WHERE ID_legal = OLD.ID)
BEGIN
    SELECT RAISE(ABORT, 'This parent status cannot be deleted: parents still have it');
END;

CREATE TRIGGER Statutes_of_the_event_delete BEFORE DELETE ON Statutes_of_the_event
WHEN EXISTS (SELECT 1 FROM Event WHERE ID_statutes_of_the_event = OLD.ID)
BEGIN
    SELECT RAISE(ABORT, 'This event status cannot be deleted: events still have it');
END;

-- A key that other rows refer to stays as it is, or they would lose their row.
CREATE TRIGGER Student_renumber BEFORE UPDATE OF ID ON Student
WHEN NEW.ID IS NOT OLD.ID
 AND (EXISTS (SELECT 1 FROM Parents WHERE ID_stud = OLD.ID)
      OR EXISTS (SELECT 1 FROM Section_visits WHERE ID_stud = OLD.ID)
      OR EXISTS (SELECT 1 FROM Activity WHERE ID_stud = OLD.ID))
BEGIN
    SELECT RAISE(ABORT, 'The ID of this student cannot be changed: other records refer to it');
END;

CREATE TRIGGER Sections_renumber BEFORE UPDATE OF ID ON Sections
WHEN NEW.ID IS NOT OLD.ID
 AND EXISTS (SELECT 1 FROM Section_visits WHERE ID_section = OLD.ID)
BEGIN
    SELECT RAISE(ABORT, 'The ID of this section cannot be changed: students attend it');
END;

CREATE TRIGGER Event_renumber BEFORE UPDATE OF ID ON Event
WHEN NEW.ID IS NOT OLD.ID
 AND EXISTS (SELECT 1 FROM Activity WHERE ID_event = OLD.ID)
BEGIN
    SELECT RAISE(ABORT,
                 'The ID of this event cannot be changed: students'' participation in it is recorded');
END;

CREATE TRIGGER Legal_representative_renumber BEFORE UPDATE OF ID ON Legal_representative
WHEN NEW.ID IS NOT OLD.ID
 AND EXISTS (SELECT 1 FROM Parents WHERE ID_legal = OLD.ID)
BEGIN
    SELECT RAISE(ABORT, 'The code of this parent status cannot be changed: parents have it');
END;

CREATE TRIGGER Statutes_of_the_event_renumber BEFORE UPDATE OF ID ON Statutes_of_the_event
WHEN NEW.ID IS NOT OLD.ID
 AND EXISTS (SELECT 1 FROM Event WHERE ID_statutes_of_the_event = OLD.ID)
BEGIN
    SELECT RAISE(ABORT, 'The code of this event status cannot be changed: events have it');
END;
)sql";

// Version 2: the history of changes. Every insert, change and delete of a
// row of the eight tables is recorded by triggers in the file itself, so that
// it is written in the same transaction as the change (nothing recorded that
// did not happen, nothing happening unrecorded) whichever program makes it.
// The triggers use SQLite's built-in functions only: a program without
// velmora's own functions can still write the file.
//
// An entry holds the local time of the change to the millisecond, the table,
// the row's key, the student the row belongs to (the student's own row, or
// the parent's, visit's or participation's student) and the values as JSON
// objects: an insert's new row, a delete's old row, a change's old and new
// values of the changed columns only. All the entries of one statement share
// its time, a student's deletion with everything that went with it included.
// Entries are numbered in the order they are made; the oldest go first when
// the history is pruned, so a number is never given out twice while entries
// are kept, and no AUTOINCREMENT (a second page written with every entry) is
// needed. The index finds one student's entries among the file's.
constexpr const char* kHistoryTable = R"sql(
CREATE TABLE History (
    ID         INTEGER PRIMARY KEY,
    Changed_at TEXT NOT NULL,
    Table_name TEXT NOT NULL,
    Row_ID     INTEGER,
    Student_ID INTEGER,
    Action     TEXT NOT NULL,
    Old_values TEXT,
    New_values TEXT
);
CREATE INDEX History_Student_ID ON History (Student_ID) WHERE Student_ID IS NOT NULL;
)sql";

// The columns of one of the eight tables, as its CREATE TABLE gives them, and
// the column that names its student, if any.
struct RecordedTable
{
    const char* name;
    std::vector<std::string> columns;
    const char* student; // "ID" for Student itself; null when no student's
};

std::vector<RecordedTable> recordedTables()
{
    std::vector<std::string> student{"ID"};
    for (const StudentColumn& column : kStudentColumns)
        student.emplace_back(column.name);
    return {
        {"Student", student, "ID"},
        {"Legal_representative", {"ID", "Name_statutes"}, nullptr},
        {"Parents",
         {"ID", "SurnameP", "NameP", "Middle_NameP", "Phohe", "Data", "ID_stud", "ID_legal"},
         "ID_stud"},
        {"Sections", {"ID", "Title", "Descpription"}, nullptr},
        {"Section_visits", {"ID", "ID_stud", "ID_section"}, "ID_stud"},
        {"Statutes_of_the_event", {"ID", "Statutes"}, nullptr},
        {"Event", {"ID", "Title", "Date", "Data", "Result", "ID_statutes_of_the_event"}, nullptr},
        {"Activity", {"ID", "ID_event", "ID_stud", "Personal_results"}, "ID_stud"},
    };
}

// A column's value as JSON takes it: JSON holds no bytes, so a blob another
// program stored is recorded as its hexadecimal text rather than refused.
std::string recorded(const std::string& row, const std::string& column)
{
    const std::string value = row + "." + column;
    return "iif(typeof(" + value + ") = 'blob', hex(" + value + "), " + value + ")";
}

// json_object('ID', NEW.ID, ...): every column of the row.
std::string wholeRow(const RecordedTable& table, const std::string& row)
{
    std::string sql = "json_object(";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const std::string& column = table.columns[i];
        sql += (i ? ",\n                        '" : "'") + column + "', " + recorded(row, column);
    }
    return sql + ")";
}

std::string historyTriggers(const RecordedTable& table)
{
    const std::string name = table.name;
    const auto student = [&](const char* row) {
        return table.student ? std::string(row) + "." + table.student : std::string("NULL");
    };
    const std::string insertInto =
        "    INSERT INTO History (Changed_at, Table_name, Row_ID, Student_ID, Action, "
        "Old_values, New_values)\n";
    const std::string now = "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')";

    std::string sql;
    sql += "\nCREATE TRIGGER " + name + "_history_insert AFTER INSERT ON " + name + "\nBEGIN\n" +
           insertInto + "    VALUES (" + now + ", '" + name + "', NEW.ID, " + student("NEW") +
           ", 'insert', NULL,\n            " + wholeRow(table, "NEW") + ");\nEND;\n";

    std::string changed, pairs;
    for (const std::string& column : table.columns) {
        changed += (changed.empty() ? "" : "\n   OR ") + std::string("OLD.") + column +
                   " IS NOT NEW." + column;
        // The first row names the columns of them all.
        const bool first = pairs.empty();
        pairs += (first ? "" : "\n              UNION ALL ") + std::string("SELECT '") + column +
                 (first ? "' AS c, " : "', ") + recorded("OLD", column) +
                 (first ? " AS o, " : ", ") + recorded("NEW", column) + (first ? " AS n" : "") +
                 " WHERE OLD." + column + " IS NOT NEW." + column;
    }
    sql += "\nCREATE TRIGGER " + name + "_history_update AFTER UPDATE ON " + name + "\nWHEN " +
           changed + "\nBEGIN\n" + insertInto + "    SELECT " + now + ", '" + name + "', NEW.ID, " +
           student("NEW") +
           ", 'update',\n           json_group_object(c, o), json_group_object(c, n)\n"
           "      FROM (" +
           pairs + ");\nEND;\n";

    sql += "\nCREATE TRIGGER " + name + "_history_delete AFTER DELETE ON " + name + "\nBEGIN\n" +
           insertInto + "    VALUES (" + now + ", '" + name + "', OLD.ID, " + student("OLD") +
           ", 'delete',\n            " + wholeRow(table, "OLD") + ", NULL);\nEND;\n";
    return sql;
}

// Takes a file of version 1 to version 2.
void addHistory(sqlite3* db)
{
    std::string sql = kHistoryTable;
    for (const RecordedTable& table : recordedTables())
        sql += historyTriggers(table);
    exec(db, sql);
}

// Version 3: the group's details, printed on every report's first page. The
// file keeps one group, so the table holds one row, made with the table and
// never deleted by velmora: the program only changes it. The row is made
// before its history triggers, as a new file's reference rows are, so that an
// upgraded file and a new one hold the same history. Its changes are recorded
// as those of the eight tables are.
std::string groupDetailsTable()
{
    std::string sql = "CREATE TABLE Group_details (\n"
                      "    ID          INTEGER PRIMARY KEY CHECK (ID = 1)";
    for (const GroupColumn& column : kGroupColumns) {
        std::string name = column.name;
        name.resize(std::max<std::size_t>(name.size(), 11), ' ');
        sql += ",\n    " + name + " NVARCHAR(" + std::to_string(column.size) + ")";
    }
    return sql + "\n);\nINSERT INTO Group_details (ID) VALUES (1);\n";
}

// Takes a file of version 2 to version 3.
void addGroupDetails(sqlite3* db)
{
    RecordedTable table{"Group_details", {"ID"}, nullptr};
    for (const GroupColumn& column : kGroupColumns)
        table.columns.emplace_back(column.name);
    exec(db, groupDetailsTable() + historyTriggers(table));
}

// What each version adds to the one before it: kSteps[n - 2] takes a file of
// version n - 1 to version n.
using Step = void (*)(sqlite3*);
constexpr std::array<Step, kSchemaVersion - 1> kSteps{&addHistory, &addGroupDetails};

struct ReferenceRow
{
    int id;
    const char* text;
};

constexpr std::array kParentStatuses{
    ReferenceRow{1, "Мать"},       ReferenceRow{2, "Отец"},    ReferenceRow{3, "Опекун"},
    ReferenceRow{4, "Попечитель"}, ReferenceRow{5, "Бабушка"}, ReferenceRow{6, "Дедушка"},
};

constexpr std::array kEventStatuses{
    ReferenceRow{1, "Запланировано"}, ReferenceRow{2, "Проводится"}, ReferenceRow{3, "Завершено"},
    ReferenceRow{4, "Отменено"},      ReferenceRow{5, "Перенесено"},
};

template <std::size_t N>
void insertRows(sqlite3* db, const char* sql, const std::array<ReferenceRow, N>& rows)
{
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &prepared, nullptr) != SQLITE_OK)
        throw EngineError(sql::messageFor(db, sqlite3_errcode(db)));
    const sql::Statement insert(prepared);
    for (const ReferenceRow& row : rows) {
        sqlite3_bind_int(insert.get(), 1, row.id);
        sqlite3_bind_text(insert.get(), 2, row.text, -1, SQLITE_STATIC);
        if (const int rc = sqlite3_step(insert.get()); rc != SQLITE_DONE)
            throw EngineError(sql::messageFor(db, rc));
        sqlite3_reset(insert.get());
    }
}

} // namespace

std::string fileMark()
{
    return "PRAGMA application_id = " + std::to_string(kApplicationId) + ";" +
           "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
}

void createTables(sqlite3* db)
{
    exec(db, fileMark());
    exec(db, "\n" + studentTable() + kTables);
}

void createRules(sqlite3* db)
{
    exec(db, kRules);
}

void createLaterVersions(sqlite3* db)
{
    for (const Step step : kSteps)
        step(db);
}

void upgrade(sqlite3* db, std::int64_t from)
{
    if (from < 1 || from > kSchemaVersion)
        throw EngineError(QStringLiteral("No upgrade from version %1 is known").arg(from));
    for (std::int64_t version = from + 1; version <= kSchemaVersion; ++version)
        kSteps[std::size_t(version - 2)](db);
    exec(db, "PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

void insertReferenceRows(sqlite3* db)
{
    insertRows(db, "INSERT INTO Legal_representative (ID, Name_statutes) VALUES (?1, ?2)",
               kParentStatuses);
    insertRows(db, "INSERT INTO Statutes_of_the_event (ID, Statutes) VALUES (?1, ?2)",
               kEventStatuses);
}

void create(sqlite3* db)
{
    createTables(db);
    insertReferenceRows(db);
    createRules(db);
    createLaterVersions(db);
}

QString refusal(const QString& path, std::int64_t applicationId, std::int64_t version)
{
    if (applicationId != kApplicationId || version < 1)
        return QStringLiteral("The file '%1' is not a velmora database").arg(path);
    if (version > kSchemaVersion)
        return QStringLiteral("The file '%1' was made by a newer version of velmora: its schema "
                              "is of version %2, and this velmora knows versions up to %3")
            .arg(path)
            .arg(version)
            .arg(kSchemaVersion);
    return {};
}

} // namespace engine::schema
