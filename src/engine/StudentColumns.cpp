/*
 * Holds the one table of Student's columns, from which the class export and the class list build
 * their queries, titles and cell kinds.
 */
#include "StudentColumns.h"

namespace engine {

// Order matters: the class export places fields by their position here. An empty list title, as
// for "Average_score", leaves the column out of the class list, and its width is then unused.
const std::array<StudentColumn, 10> kStudentColumns = {{
    {"Surnames", "SurnameS", 50, "Фамилия", "Фамилия", "Фамилия", 13},
    {"NameST", "NameST", 50, "Имя", "Имя", "Имя", 10},
    {"Middle_nameS", "Middle_nameS", 50, "Отчество", "Отчество", "Отчество", 13},
    {"Phone", "Phone", 50, "Телефон", "Телефон", "Телефон", 13},
    {"Average_score", "Average_score", 50, "Средний балл", "Средний балл", "", 0},
    {"School", "School", 100, "Школа", "Школа", "Школа", 14},
    {"Where_lives", "Where_lives", 100, "Где проживает", "Где проживает", "Адрес", 20},
    {"Family", "Family", 50, "Семья (Полная/Неполная)", "Семья", "Семья", 9},
    {"Family_status", "Family_status", 50, "Семейное положение", "Семейное положение", "", 0},
    {"Enrollment_date", "Enrollment_date", 50, "Дата зачисления", "Дата зачисления",
     "Дата зачисления", 10, true},
}};

QStringList studentColumnNames()
{
    QStringList names;
    for (const StudentColumn& column : kStudentColumns)
        names << QString::fromLatin1(column.name);
    return names;
}

} // namespace engine
