#pragma once

#include <QString>
#include <QStringList>

// The texts of the statements the program hands to the engine as text, as
// their lines: those of the data module's query datasets, and the add-student
// dialog's three, with its values written in as quoted literals (every single
// quote doubled). The data module, the dialog and the tests take them from
// here. Each call builds the lines anew and raises nothing.
namespace statements {

QStringList studentList();   // ADOQ1: every student
QStringList parentsJoin();   // ADOQ2: parents with their student and status
QStringList sectionsJoin();  // ADOQ3: sections with their visits and students
QStringList eventsJoin();    // ADOQ4: events with participations, statuses, students
QStringList startupLookup(); // ADOQ6 until the add-student dialog first saves

// The add-student dialog's insert of a student: `values` holds one text per
// column of engine::kStudentColumns, in that order.
QStringList studentInsert(const QStringList& values);
// Its look-up of the student just written, by his three names.
QStringList studentLookup(const QString& surname, const QString& name, const QString& middleName);
// Its insert of a staged parent: the grid's five cells (surname, name, middle
// name, phone, information), then the student's ID and the status code.
QStringList parentInsert(const QStringList& cells, const QString& studentId, const QString& status);

} // namespace statements
