/*
 * Finds the words shown for a database column by comparing the table and column names without
 * regard to case. Two tables take their words from the column lists of the included headers, and
 * the others are looked up in one constant list here. A pair found in none of them gives an empty
 * text, so a caller gets no error for an unknown name.
 */
#include "ColumnCaptions.h"

#include "GroupColumns.h"
#include "StudentColumns.h"

#include <array>

namespace data {

namespace {

struct Caption
{
    const char* table;
    const char* column;
    const char* caption; // UTF-8
};

// As the main window's tabs, the events window and the sections window show
// them.
constexpr std::array kCaptions{
    Caption{"Parents", "SurnameP", "Фамилия"},
    Caption{"Parents", "NameP", "Имя"},
    Caption{"Parents", "Middle_NameP", "Отчество"},
    Caption{"Parents", "Phohe", "Телефон"},
    Caption{"Parents", "Data", "Данные"},
    Caption{"Parents", "ID_legal", "Статус"},
    Caption{"Parents", "ID_stud", "Студент"},
    Caption{"Sections", "Title", "Название"},
    Caption{"Sections", "Descpription", "Описание"},
    Caption{"Section_visits", "ID_section", "Название"},
    Caption{"Section_visits", "ID_stud", "Студент"},
    Caption{"Event", "Title", "Название"},
    Caption{"Event", "Date", "Дата"},
    Caption{"Event", "Data", "Описание"},
    Caption{"Event", "Result", "Результат"},
    Caption{"Event", "ID_statutes_of_the_event", "Статус"},
    Caption{"Activity", "ID_event", "Название"},
    Caption{"Activity", "ID_stud", "Студент"},
    Caption{"Activity", "Personal_results", "Личные результаты"},
    Caption{"Legal_representative", "Name_statutes", "Статус"},
    Caption{"Statutes_of_the_event", "Statutes", "Статус"},
};

} // namespace

QString columnCaption(const QString& table, const QString& column)
{
    // This branch returns whether or not the column is found, so a row for this table added to
    // kCaptions would never be reached.
    if (table.compare(QLatin1String("Student"), Qt::CaseInsensitive) == 0) {
        for (const engine::StudentColumn& c : engine::kStudentColumns)
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return QString::fromUtf8(c.cardTitle);
        return {};
    }
    if (table.compare(QLatin1String("Group_details"), Qt::CaseInsensitive) == 0) {
        for (const engine::GroupColumn& c : engine::kGroupColumns)
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return QString::fromUtf8(c.caption);
        return {};
    }
    // Both names must match, because a column name alone is ambiguous: "Data" is "Данные" in
    // Parents but "Описание" in Event.
    for (const Caption& c : kCaptions)
        if (table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0 &&
            column.compare(QLatin1String(c.column), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.caption);
    return {};
}

} // namespace data
