/*
 * Builds SQL statements as lists of lines, some fixed and some with values written in. The two
 * inserts take their column names from the engine's column tables, join them into a head and then
 * add the values, each quoted. Values meet columns by position alone and the counts are not
 * compared, so callers must collect their texts in the tables' order. No state is kept between
 * calls.
 */
#include "StatementTexts.h"

#include "ParentColumns.h"
#include "Statement.h"
#include "StudentColumns.h"

namespace statements {

namespace {

using engine::quoteText;

// The columns a staged parent's cells go to, in the grid's order, then the
// student's ID and the status.
QStringList parentInsertColumns()
{
    QStringList columns;
    for (const engine::ParentColumn& column : engine::kParentColumns)
        columns << QString::fromLatin1(column.insertName);
    return columns << QStringLiteral("ID_stud") << QStringLiteral("ID_legal");
}

// "INSERT INTO table (`a`,`b`,...)"
QString insertInto(const char* table, const QStringList& columns)
{
    QStringList quoted;
    // The name goes between the backticks unchanged, so it must not hold a backtick itself.
    for (const QString& column : columns)
        quoted << u'`' + column + u'`';
    return QStringLiteral("INSERT INTO %1 (%2)").arg(QLatin1String(table), quoted.join(u','));
}

// The head, then "VALUES (" and the values quoted, a line each, then ")".
QStringList insertLines(const QString& head, const QStringList& values)
{
    QStringList lines{head};
    // The comma leads its line from the second value on: Ann and O'Neil give "VALUES ('Ann'",
    // ",'O''Neil'" and ")". At least one value is needed, since the first one brings the VALUES
    // keyword.
    for (qsizetype i = 0; i < values.size(); ++i)
        lines << (i == 0 ? QStringLiteral("VALUES (") : QStringLiteral(",")) + quoteText(values[i]);
    lines << QStringLiteral(")");
    return lines;
}

} // namespace

QStringList studentList()
{
    return {QStringLiteral("SELECT *"), QStringLiteral("FROM Student")};
}

QStringList parentsJoin()
{
    // Inner joins leave out a parent whose ID_stud or ID_legal matches no row.
    return {QStringLiteral(
                "SELECT Parents.ID, Parents.SurnameP, Parents.NameP, Parents.Middle_nameP, "
                "Parents.Phohe, Parents.Data, Parents.ID_stud, Parents.ID_legal, Student.ID, "
                "Legal_representative.ID"),
            QStringLiteral(
                "FROM Legal_representative INNER JOIN (Student INNER JOIN Parents ON Student.ID = "
                "Parents.ID_stud) ON Legal_representative.ID = Parents.ID_legal")};
}

QStringList sectionsJoin()
{
    return {QStringLiteral(
                "SELECT Sections.ID, Sections.Title, Sections.Descpription, Section_visits.ID, "
                "Student.ID"),
            QStringLiteral(
                "FROM Student INNER JOIN (Sections INNER JOIN Section_visits ON Sections.ID = "
                "Section_visits.ID_section) ON Student.ID = Section_visits.ID_stud;")};
}

QStringList eventsJoin()
{
    // One row per participation: an event with three participants comes three times, one with none
    // not at all.
    return {QStringLiteral("SELECT Event.ID, Event.Title, Event.Data, Event.Result, "
                           "Event.ID_statutes_of_the_event, Activity.ID, Statutes_of_the_event.ID, "
                           "Student.ID"),
            QStringLiteral(
                "FROM Student INNER JOIN (Statutes_of_the_event INNER JOIN (Event INNER JOIN "
                "Activity ON Event.ID = Activity.ID_event) ON Statutes_of_the_event.ID = "
                "Event.ID_statutes_of_the_event) ON Student.ID = Activity.ID_stud;")};
}

QStringList startupLookup()
{
    return {QStringLiteral(" SELECT ID FROM Student WHERE "), QStringLiteral("(Surnames='ffff')"),
            QStringLiteral("AND (NameSt='ffff')"), QStringLiteral("AND (Middle_nameS='ffff') ")};
}

QStringList studentInsert(const QStringList& values)
{
    QStringList columns;
    for (const engine::StudentColumn& column : engine::kStudentColumns)
        columns << QString::fromLatin1(column.insertName);
    return insertLines(insertInto("Student", columns), values);
}

QStringList studentLookup(const QString& surname, const QString& name, const QString& middleName)
{
    // The outer bracket opened before the surname closes only after the middle name, so the three
    // conditions belong together. Namesakes can give several rows, which is why the dialog takes
    // the new student's ID from the connection instead.
    return {
        QStringLiteral("SELECT Student.ID FROM Student WHERE "),
        QStringLiteral(" (((Student.Surnames)=") + quoteText(surname) + u')',
        QStringLiteral(" AND ((Student.NameSt)=") + quoteText(name) + u')',
        QStringLiteral(" AND ((Student.Middle_nameS)=") + quoteText(middleName) +
            QStringLiteral("))"),
    };
}

QStringList parentInsert(const QStringList& cells, const QString& studentId, const QString& status)
{
    // Five cells and these two make seven values, in the order of parentInsertColumns(). The ID is
    // quoted like the rest, 57 as '57', and an empty status becomes ''.
    return insertLines(insertInto("Parents", parentInsertColumns()),
                       cells + QStringList{studentId, status});
}

} // namespace statements
