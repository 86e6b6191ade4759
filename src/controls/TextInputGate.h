#pragma once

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

// The rule every data-bound control that shows text follows: an input that
// changes the text first asks the data source for an edit and is dropped
// without one; a typed character must suit the field; what the user adds never
// makes the text longer than the field's size.
//
// The gate is the one place that knows which inputs change the text of a line
// edit (the edit box, the grid's cell editor) or a plain-text edit (the memo),
// in every way Qt offers them: keys and the key sequences of the platform's
// keyboard scheme (characters, Backspace, Delete, Ctrl+K, Ctrl+U, Ctrl+X,
// Shift+Delete, Ctrl+V, Shift+Insert, Ctrl+Z, Ctrl+Y, ...), input-method
// commits, a middle-click paste of the selection, a drop, dragging selected
// text out as a move, and the items of the context menu. It watches the box
// (and a plain-text edit's viewport) as an event filter and stops an input
// whose edit is refused; a granted one goes ahead as Qt would do it, cut to
// the room the field has left.
//
// A stored text is shown whole whatever the field's size (showText): the
// size limits what the user adds, never what is there.
class TextInputGate : public QObject
{
public:
    struct Rules
    {
        // The field the text belongs to now; null takes every character
        // without a limit.
        std::function<const data::Field*()> field;
        // Asks the data source for an edit; true when the text may change
        // now. Reports its own failures.
        std::function<bool()> askEdit;
    };

    // Watches `box` and is owned by it. An event filter that the owner
    // installs on the box afterwards sees the box's events before the gate.
    // The line edit's own dragging stays off.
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
    // cursor moves to the start when the text or the box's limit changed.
    void showText(const QString& text);
    // Line edit only: selects the whole text, its start in view.
    void selectWhole();
    // Whether the field takes every character the key types (a key that
    // types nothing is taken); a refused one is answered with a beep.
    bool takesTyped(const QKeyEvent& event) const;
    // The part of `text` that the field still takes in place of the
    // selection: all of it when the field has no size.
    QString fitting(const QString& text) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextInputGate(QWidget* box, Rules rules);

    bool isReadOnly() const;
    const data::Field* field() const;
    bool ask();
    bool takes(const QString& typed) const;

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
