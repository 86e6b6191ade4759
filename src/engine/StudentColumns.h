#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace engine {

// One column of the table Student, with what the program calls it.
struct StudentColumn
{
    const char* name; // as the file declares it ("Surnames")
    // As the add-student insert names it ("SurnameS"): names are matched
    // without regard to case, so both are one column.
    const char* insertName;
    int size;            // the most characters it holds, as the maker declares it
    const char* caption; // the add-student dialog's label ("Семья (Полная/Неполная)")
    const char* cardTitle; // its row's title on the student card ("Семья")
    const char* listTitle; // its heading in the class list; empty: not in the list
    int listWidth;         // that column's share of the list's width, in per cent
    // A date kept as text, in the form the windows show (dd.MM.yyyy).
    bool holdsDate = false;
};

// Every column of Student but its key ID, in the order of the file and of the
// add-student dialog's boxes. Texts are UTF-8.
extern const std::array<StudentColumn, 10> kStudentColumns;

// The columns' names as the file declares them, in that order.
QStringList studentColumnNames();

} // namespace engine
