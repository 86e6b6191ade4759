#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfMembers;
}
class StudentChoice;

// The window "Участники секции", opened from the sections window: the
// members of the section current there, in `DBGrid1` over the data module's
// `DSSectStud` (the section's Section_visits rows), deleted with Ctrl+Delete
// after the grid's question; a student of the group chosen in `ComboBox1` and
// added by "Добавить студента" (see StudentChoice). It follows the sections
// window's current row while both are shown.
class TfMembers : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`, kept in front of it. Closing only hides it.
    explicit TfMembers(QWidget* owner);
    ~TfMembers() override;

    // Why "Добавить студента" adds nobody while no stored section is chosen.
    static QString needsSectionText();

protected:
    // Opens the members' list when the sections are open, and offers the
    // students anew.
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TfMembers> ui;
    StudentChoice* m_choice = nullptr;
};
