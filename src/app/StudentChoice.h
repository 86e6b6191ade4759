#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QComboBox;
class QPushButton;

namespace data {
class Dataset;
class DataSource;
} // namespace data

// The students of the group offered for a list of students (an event's
// participants, a section's members) and added to it: `combo` offers, in the
// student list's order, the students of `students` whose `ID` the rows of
// `list` do not hold in `ID_stud`, and `add` writes a new row of `list` for
// the student chosen, posted at once. The offer follows the two datasets as
// they change; after an add the combo stands where it stood, on the next
// student not yet added, so that adding a whole group takes one choice (or
// none) and one click per student. While either dataset is closed, or no
// student is left to offer, both controls are disabled.
//
// `list` is a detail whose master (an event, a section) must be a stored
// row: a master row being typed is posted first, as a new detail row asks;
// an untouched new master row, or none, refuses the add with `needsMaster`.
class StudentChoice : public QObject
{
    Q_OBJECT

public:
    StudentChoice(QComboBox* combo, QPushButton* add, data::DataSource& list,
                  data::DataSource& students, QString needsMaster, QObject* parent);
    ~StudentChoice() override;

    // The click of `add`: the chosen student added. Raises what the master's
    // post, the append or the post raises (the new row is then dropped, the
    // chosen student still offered), and `needsMaster` as said above.
    void addChosen();
    // Fills the combo anew from the two datasets as they are now; nothing
    // while the combo's window is hidden (its window calls this as it shows).
    void relist();

private:
    class Follow;

    QComboBox* m_combo;
    QPushButton* m_add;
    data::Dataset& m_list;
    data::Dataset& m_students;
    QString m_needsMaster;
    std::unique_ptr<Follow> m_followList;
    std::unique_ptr<Follow> m_followStudents;
};
