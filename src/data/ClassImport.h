#pragma once

#include "ClassColumns.h"
#include "Sheet.h"

#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace engine {
class Connection;
}

namespace data {

class DatabaseConnection;

// What the file holds that an import is checked against, read once before it.
struct ImportFacts
{
    // Legal_representative's keys by Name_statutes.
    QHash<QString, qint64> statuses;
    // The file's students by their three names as compared (nameKey()), with
    // the key of one of each.
    QHash<QString, qint64> students;
    // The most characters each stored part of a parent holds (surname, name,
    // middle name, phone, information), as the file declares its Parents.
    std::array<int, kStoredParentParts> parentSizes{};

    // Reads them from the file in one shared read. Raises EngineError.
    static ImportFacts read(engine::Connection& conn);
    // Three names as the import compares them: without regard to case, ё and
    // е, and spaces around and between words.
    static QString nameKey(const QString& surname, const QString& name, const QString& middleName);
};

// What is wrong with a row of the sheet.
enum class ImportProblem
{
    NoSurname,
    NoName,
    UnreadableDate,
    TooLong,           // kept whole in the row; cut to the field's size when written
    ParentWithoutName, // a phone or information of a parent whose names are empty
    NoSuchStatus,      // the file has no Legal_representative row of the parent's status
    InFile,            // a student of the same three names is in the file
    TwiceInSheet,      // an earlier row of the sheet holds the same student
};

struct CellProblem
{
    ImportProblem problem;
    // The stored cell it is marked on (a Student column, a parent's stored
    // part); None for the row as a whole (InFile, TwiceInSheet).
    ColumnField field;
    int column = -1; // the sheet's column it comes from (0: the first); -1 for none
    QString text;    // in words for the user ("Нет имени")
};

struct ImportedParent
{
    ParentGroup group;
    // SurnameP, NameP, Middle_NameP, Phohe, Data as read, whole.
    std::array<QString, kStoredParentParts> values;
    qint64 status = 0; // its Legal_representative key; 0 for none (written as no status)
};

// A row of the sheet as it would be stored.
struct ImportRow
{
    int sheetRow = 0;                // the file's row number, 1 for its first
    std::array<QString, 10> student; // in the order of engine::kStudentColumns, whole
    std::vector<ImportedParent> parents;
    std::vector<CellProblem> problems;
    qint64 inFile = 0; // the key of a student of the same names in the file; 0: none
    int sameAs = 0;    // the sheet row of an earlier row of the same student; 0: none

    bool hasProblem(ImportProblem problem) const;
    // Whether every problem is one the user may decide to write the row
    // with: texts too long (cut then), a student in the file or twice in the
    // sheet (added as a new student then).
    bool mayBeWritten() const;
};

// Told, while rows are written, how many of `total` are; at least every 50 ms
// or so. Returning false cancels the import: nothing is written then.
using ImportProgress = std::function<bool(int done, int total)>;

struct ImportResult
{
    bool cancelled = false;
    std::vector<qint64> students; // the keys of the students written, in the sheet's order
};

// The import of a class from one sheet: the header row found, each column
// matched to a field by its caption (changeable), and the rows below it
// built as they would be stored, with their problems and a choice for each:
// written or left out. Holds the sheet; raises nothing but where said.
class ClassImport
{
public:
    ClassImport(Sheet sheet, ImportFacts facts);

    const Sheet& sheet() const { return m_sheet; }

    // The index in sheet().rows of the header row: the first row whose
    // non-empty cells are mostly captions the table of a class's columns
    // knows; -1 when there is none (no columns, no rows then).
    int headerRow() const { return m_header; }
    // Takes another row as the header (-1: none); the matching and the rows
    // are made anew from it, the choices forgotten.
    void setHeaderRow(int index);

    // The columns of the sheet from the header row on: the widest row's.
    int columnCount() const { return m_columns; }
    // The header row's text of a column; empty when it has none.
    QString caption(int column) const;
    ColumnField field(int column) const { return m_fields[size_t(column)]; }
    // Matches the column to `field` (None: leaves it out); another column
    // matched to that field is left out then. The rows are made anew, the
    // choices of rows that may still be written kept.
    void setField(int column, const ColumnField& field);
    // What a column may be matched to: None, the student's full name, his ten
    // fields, and every part of a first and a second parent of each kind.
    static std::vector<ColumnField> fieldChoices();

    // The rows below the header that give any matched field a text.
    int rowCount() const { return int(m_rows.size()); }
    const ImportRow& row(int index) const { return m_rows[size_t(index)]; }

    // The stored table the preview shows: the student's ten columns, then the
    // stored parts of every parent group that some column is matched to.
    const std::vector<ColumnField>& storedColumns() const { return m_stored; }
    // The text a row would store in a stored column (whole, as read).
    QString storedText(int row, int storedColumn) const;
    // The problems marked on that cell.
    std::vector<CellProblem> cellProblems(int row, int storedColumn) const;

    // Whether the row is to be written. At first: a row without a problem
    // is, a row with one is not.
    bool isChosen(int row) const { return m_chosen[size_t(row)]; }
    // Chooses the row to be written or left out. Writing is refused (false,
    // nothing changed) unless ImportRow::mayBeWritten().
    bool choose(int row, bool write);

    struct Counts
    {
        int students = 0;    // rows chosen
        int parents = 0;     // their parents
        int problemRows = 0; // rows with a problem, chosen or not
    };
    Counts counts() const;

    // Writes every chosen row, in ONE transaction: before it the copy of the
    // file before an import (DatabaseConnection::copyBeforeImport) and, as
    // the first change of a day, the day's copy. Texts longer than their
    // fields are cut to their size. Nothing is written (and no copy made)
    // when no row is chosen. `progress` may cancel: then nothing is written
    // and the result says so. Raises EngineError when the copy before the
    // import cannot be made, or when a row cannot be written, saying which
    // row of the sheet and why: nothing is written then.
    ImportResult write(DatabaseConnection& db, const ImportProgress& progress = {}) const;

private:
    void matchCaptions();
    void build();
    ImportRow buildRow(int index) const;

    Sheet m_sheet;
    ImportFacts m_facts;
    int m_header = -1;
    int m_columns = 0;
    std::vector<ColumnField> m_fields; // by column
    std::vector<ColumnField> m_stored;
    std::vector<ImportRow> m_rows;
    std::vector<bool> m_chosen; // by row
    QHash<int, bool> m_choices; // the user's, by sheet row
};

} // namespace data
