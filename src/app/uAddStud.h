#pragma once

#include "WindowOnDemand.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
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
    // "Добавить": saveStudent().
    void BitBtn1Click();
    // Checks the surname and the name; stages the parent typed in the
    // parent's inputs, if any text is there, as "Добавить " would; checks
    // that every staged status names a status and that no value holds a
    // character that no box takes (a control character, NUL among them, put
    // there behind the boxes' back). Each check that fails is told in a
    // message box, and nothing is written: false. Then writes the student and
    // the staged parents in one transaction, empties the student's boxes and
    // the grid, and returns true. A failure writes nothing and leaves the
    // dialog as it was, a typed parent staged; it is raised with the
    // engine's message.
    bool saveStudent();
    // Run once when the dialog is made: G is 1, the grid has its titles.
    void FormCreate();
    // "Добавить " (the parents' button): moves the six parent inputs into
    // row G of the grid and empties them, the status as its code. A status
    // that names none of the list is told in a message box naming the
    // choices, and nothing is staged.
    void BBAddPClick();

    // Whether any box, the status or any cell below the grid's titles holds
    // text: what ending the program would lose.
    bool holdsWork() const;
    // Writes everything the dialog holds (every box, the status, every cell
    // below the titles and G) to `path`, replacing it whole or not at all.
    // Raises, with the reason, when it cannot be written.
    void keepInFile(const QString& path) const;
    // Fills the dialog from a file keepInFile() wrote, as it was then. Raises
    // when the file cannot be read or is not such a file; the dialog is then
    // left as it was.
    void takeFromFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A status of the list: its code and its name ("5", "Бабушка").
    struct Status
    {
        QString code;
        QString name;
        // As the list shows it: "1 — Мать".
        QString item() const { return code + QStringLiteral(" — ") + name; }
    };

    std::array<QLineEdit*, 10> studentBoxes() const; // in the Student table's order
    std::array<QLabel*, 10> studentCaptions() const; // the boxes' labels, in their order
    std::array<QLineEdit*, 5> parentBoxes() const;   // in the grid's order
    // False, after telling the user, when a value to be written holds a
    // character no box takes.
    bool valuesAreHeld() const;
    // The statuses of the data module's status table, in its order; none
    // when it is not open.
    std::vector<Status> statuses() const;
    // Lists the statuses in the box as "code — name", once they can be read.
    void fillStatusList();
    // The code that a typed status names: a code of the list, a list item
    // ("5 — Бабушка") or a name ("бабушка"), compared without regard to case
    // or surrounding blanks; empty for an empty text. Without a list to
    // compare with, the text as typed. Nothing when it names none.
    std::optional<QString> statusCode(const QString& typed) const;
    // "Выберите один из: 1 — Мать, 2 — Отец, ..."
    QString statusChoicesText() const;
    // The codes of the staged rows' statuses, rows 1 to G-1 in order;
    // nothing, after telling the user, when one names no status.
    std::optional<std::vector<QString>> stagedStatusCodes() const;

    std::unique_ptr<Ui::TfAddStud> ui;
};

// Made the first time it is used (see program::createWindows).
extern WindowOnDemand<TfAddStud> fAddStud;
