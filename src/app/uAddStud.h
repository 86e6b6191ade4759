#pragma once

#include "WindowOnDemand.h"

#include <QWidget>

#include <array>
#include <memory>

class QLineEdit;

namespace Ui {
class TfAddStud;
}

// The grid row into which the next staged parent goes: 1 when nothing is
// staged; the staged parents stand in rows 1 to G-1 of the staging grid.
extern int G;

// The add-student dialog: a new student typed into plain edit boxes, any
// number of parents staged in a grid, and both written to the database
// together by "Добавить".
class TfAddStud : public QWidget
{
    Q_OBJECT

public:
    // A window owned by `owner`: no taskbar entry of its own, kept in front
    // of it and hidden while it is minimised. Closing only hides it; what is
    // typed and staged stays.
    explicit TfAddStud(QWidget* owner);
    ~TfAddStud() override;

    // "Отмена": hides the dialog; nothing is emptied, undone or written.
    void BitBtn2Click();
    // "Добавить": checks the surname and the name, and that no value holds a
    // character that no box takes (a control character, NUL among them, put
    // there behind the boxes' back); each check that fails is told in a
    // message box naming the field, and nothing is written. Then writes the
    // student and the staged parents in one transaction, and empties the
    // student's boxes and the grid. A failure writes nothing and leaves the
    // dialog as it was; it is raised with the engine's message.
    void BitBtn1Click();
    // Run once when the dialog is made: G is 1, the grid has its titles.
    void FormCreate();
    // "Добавить " (the parents' button): moves the six parent inputs into
    // row G of the grid and empties them.
    void BBAddPClick();

private:
    std::array<QLineEdit*, 10> studentBoxes() const; // in the Student table's order
    std::array<QLineEdit*, 5> parentBoxes() const;   // in the grid's order
    // False, after telling the user, when a value to be written holds a
    // character no box takes.
    bool valuesAreHeld() const;

    std::unique_ptr<Ui::TfAddStud> ui;
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfAddStud> fAddStud;
