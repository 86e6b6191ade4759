#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace data {

// The columns of a class spreadsheet: one row a student, his fields, then his
// parents in groups of columns, one group a parent. The import matches a
// file's captions against this table and the export writes its header from
// it, so that a class exported and imported again gives the same students
// and parents.

// What a parent's column holds. The export writes the surname, name, middle
// name, phone and information (the columns of Parents); a file may hold the
// three names in one column instead.
enum class ParentPart
{
    Surname,
    Name,
    MiddleName,
    Phone,
    Information,
    FullName, // "Фамилия Имя Отчество", split into the first three
};
inline constexpr int kStoredParentParts = 5; // Surname .. Information

// A kind of parent, by the status the file keeps for it in
// Legal_representative. Texts are UTF-8.
struct ParentKind
{
    // Name_statutes of its Legal_representative row ("Мать"); null for the
    // last kind, a parent of no status or of one the table has no words for.
    const char* status;
    // Captions of a whole name column: the status as school lists write it
    // and its familiar form ("Мать", "Мама").
    std::array<const char*, 2> names;
    // The genitive the other captions end with ("матери", "мамы"); the first
    // is the one the export writes.
    std::array<const char*, 2> of;
    const char* about; // "о матери", for "Сведения о матери"
};

// Mother, father, guardian, trustee, grandmother, grandfather, and last a
// parent of no status the table names ("ФИО родителя").
extern const std::array<ParentKind, 7> kParentKinds;
// The index in kParentKinds of the kind of a status (Name_statutes); the last
// kind for none or one the table has no words for.
int parentKindOfStatus(const QString& status);

// The field a spreadsheet's column is matched to.
struct ColumnField
{
    enum Kind
    {
        None,     // left out
        Student,  // one of engine::kStudentColumns, by `student`
        FullName, // the student's three names in one column
        Parent,   // a part of a parent of kind `parent`, the `number`th of his kind in the row
    };
    Kind kind = None;
    int student = -1; // Student: index in engine::kStudentColumns
    int parent = -1;  // Parent: index in kParentKinds
    int number = 1;   // Parent: 1 for the first of his kind, 2 for a second ...
    ParentPart part = ParentPart::FullName;

    static ColumnField studentColumn(int index) { return {Student, index, -1, 1, {}}; }
    static ColumnField fullName() { return {FullName, -1, -1, 1, {}}; }
    static ColumnField parentPart(int kind, ParentPart part, int number = 1)
    {
        return {Parent, -1, kind, number, part};
    }
    friend bool operator==(const ColumnField&, const ColumnField&) = default;
};

// The field a caption names, matched without regard to case, ё and е,
// spaces, punctuation and a trailing colon; a parent's caption may end with
// his number among those of his kind ("ФИО опекуна 2"). None for a caption
// the table does not know.
ColumnField fieldOfCaption(const QString& caption);

// The caption the export writes for a field ("Фамилия", "Телефон матери",
// "ФИО опекуна 2"): fieldOfCaption() of it gives the field back. Empty for
// None.
QString captionOf(const ColumnField& field);

// One parent's group of columns in the whole-class table.
struct ParentGroup
{
    int parent = 0; // index in kParentKinds
    int number = 1; // his number among those of his kind
    friend bool operator==(const ParentGroup&, const ParentGroup&) = default;
};

// The columns of the whole-class table, in order: the student's ten, in the
// order of engine::kStudentColumns, then for each group its stored parts
// (surname, name, middle name, phone, information).
std::vector<ColumnField> classColumns(const std::vector<ParentGroup>& groups);
// Their captions, the header the export writes.
QStringList classHeader(const std::vector<ParentGroup>& groups);

// The groups a class needs when its students have at most `counts[k]`
// parents of kind k (one entry for each of kParentKinds, missing ones 0): the
// kinds in the order of kParentKinds, each numbered from 1.
std::vector<ParentGroup> groupsFor(const std::vector<int>& counts);

} // namespace data
