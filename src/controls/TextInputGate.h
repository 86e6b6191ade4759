#pragma once

#include "TextEntry.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QContextMenuEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QPlainTextEdit;
class QWidget;

namespace data {
class Field;
}

namespace controls {

// The rule every control that shows text follows, the data-bound ones and the
// plain boxes and cells of the add-student dialog alike: an input that changes
// the text first asks the data source for an edit and is dropped without one;
// a typed character must suit the field; what enters is what the box holds,
// within its size in characters as the user sees them (TextEntry).
//
// The gate is the one place that knows which inputs change the text of a line
// edit (the edit box, the grid's cell editor) or a plain-text edit (the memo),
// in every way Qt offers them: keys and the key sequences of the platform's
// keyboard scheme (characters, Backspace, Delete, Ctrl+K, Ctrl+U, Ctrl+X,
// Shift+Delete, Ctrl+V, Shift+Insert, Ctrl+Z, Ctrl+Y, ...), input-method
// commits, a middle-click paste of the selection, a drop, dragging selected
// text out as a move, and the items of the context menu. It watches the box
// (and a plain-text edit's viewport) as an event filter and stops an input
// whose edit is refused; a granted one goes ahead as Qt would do it, with
// what the box does not hold left out and cut to the room it has left.
//
// A typed character that does not go in is refused with a beep. A paste, a
// drop or an input method's text goes in as far as it may; when part of it
// was left out (characters the box does not hold, or past its size), the
// user is told how many characters were, by the program's message box
// (showMessage), once the input is done. A paste of which nothing may go in
// leaves the box as it was, its selection included.
//
// A stored text is shown whole whatever the field's size (showText): the
// size limits what the user adds, never what is there. Qt's own limit of the
// line edit is lifted, since it counts code units and cuts without a word.
class TextInputGate : public QObject
{
public:
    struct Rules
    {
        // The field the text belongs to now; null takes every character the
        // box holds, within `size`.
        std::function<const data::Field*()> field = nullptr;
        // Asks the data source for an edit; true when the text may change
        // now. Reports its own failures. Null for a box of no data source,
        // whose text may always change.
        std::function<bool()> askEdit = nullptr;
        // For a box of no field: its size in characters as the user sees
        // them, 0 for none. Null for none.
        std::function<int()> size = nullptr;
    };

    // Watches `box` and is owned by it. An event filter that the owner
    // installs on the box afterwards sees the box's events before the gate.
    // The line edit's own dragging stays off, and so does its own limit.
    TextInputGate(QLineEdit* box, Rules rules);
    TextInputGate(QPlainTextEdit* box, Rules rules);

    // The text a key types into a box of one line or of several, as Qt would
    // insert it; empty for a key that types nothing.
    static QString typedText(const QKeyEvent& event, bool multiLine);
    // Whether Qt may change the text of such a box on this key: typing,
    // erasing, cutting, pasting, undoing or redoing, on the keys of the
    // platform's keyboard scheme.
    static bool changesText(const QKeyEvent& event, bool multiLine);

    // Line edit only: shows a stored text whole, with its start in view. The
    // cursor moves to the start when the text changed.
    void showText(const QString& text);
    // Line edit only: selects the whole text, its start in view.
    void selectWhole();
    // Whether the field takes every character the key types (a key that
    // types nothing is taken); a refused one is answered with a beep.
    bool takesTyped(const QKeyEvent& event) const;
    // The box's size in characters as the user sees them; 0 for none.
    int size() const;
    // What of a pasted or dropped `text` goes in in place of the selection;
    // the user is told what was left out. For an owner that inserts the
    // text itself (the memo's insertFromMimeData).
    QString admit(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextInputGate(QWidget* box, Rules rules);

    bool isReadOnly() const;
    const data::Field* field() const;
    bool ask();
    bool takes(const QString& typed) const;
    // `text` entering in place of the selection.
    TextEntry entering(const QString& text) const;
    // Tells the user what an entry left out, once the input is done.
    void tell(const TextEntry& entry) const;

    // Each returns whether the event may go on to the box.
    bool allowKey(QKeyEvent* event);
    bool allowInputMethod(QObject* target, QInputMethodEvent* event);
    bool allowMouse(QMouseEvent* event);
    bool allowDrop(QDropEvent* event);
    void showMenu(QContextMenuEvent* event);
    void applyMenuItem(const QString& name);
    void dragOut();

    void insertIntoLine(const QString& text);

    QWidget* m_box;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    Rules m_rules;
    bool m_forwarding = false;
    // A press inside a plain-text edit's selection may start dragging it.
    bool m_mayDrag = false;
    QPoint m_pressedAt;
};

} // namespace controls
