#include "DBEdit.h"

#include "Dataset.h"
#include "Field.h"
#include "WriteBackOnLeave.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace controls {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    m_link.showFieldWith([this] { refresh(); });
    m_link.onUpdateData = [this] { writeBack(); };
    connect(this, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
}

void DBEdit::bind(const DataSourceResolver& resolve)
{
    setDataSource(m_sourceName.isEmpty() ? nullptr : resolve(m_sourceName));
}

void DBEdit::refresh()
{
    data::Field* f = m_link.field();
    const int max = f ? fieldMaxLength(*f) : 0;
    const int limit = max > 0 ? max : 32767;
    // Setting the limit puts the cursor at the end of the text: only when
    // it changes.
    if (maxLength() != limit)
        setMaxLength(limit);
    const QString text = f ? f->asString() : QString();
    if (QLineEdit::text() != text) {
        setText(text);
        // A text wider than the box shows its beginning, not its end.
        setCursorPosition(0);
    }
    m_dirty = false;
}

void DBEdit::writeBack()
{
    data::Field* f = m_link.field();
    if (!m_dirty || !f)
        return;
    try {
        f->setAsString(text());
        m_dirty = false;
    } catch (...) {
        selectAll();
        setFocus();
        throw;
    }
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_link.field()) {
            refresh();
            selectAll();
            event->accept();
            return;
        }
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const bool cutOrPaste =
        event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
    const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const QString typed = event->text();
    const bool character = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (character || erase || cutOrPaste) {
        if (character && m_link.field() && !fieldTakesChar(*m_link.field(), typed.at(0))) {
            QApplication::beep();
            return;
        }
        if (!m_link.askEdit())
            return;
    }
    QLineEdit::keyPressEvent(event);
    if (cutOrPaste)
        m_dirty = true;
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    writeBackOnLeave(this, event);
}

void DBEdit::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // Changing the text from the menu needs the same edit as typing does.
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        const QString name = action->objectName();
        void (QLineEdit::*apply)() = nullptr;
        if (name == u"edit-cut")
            apply = &QLineEdit::cut;
        else if (name == u"edit-paste")
            apply = &QLineEdit::paste;
        else if (name == u"edit-undo")
            apply = &QLineEdit::undo;
        else if (name == u"edit-redo")
            apply = &QLineEdit::redo;
        else if (name == u"edit-delete")
            apply = &QLineEdit::del;
        if (!apply)
            continue;
        action->disconnect();
        connect(action, &QAction::triggered, this, [this, apply] {
            if (!m_link.askEdit())
                return;
            (this->*apply)();
            m_dirty = true;
        });
    }
    menu->exec(event->globalPos());
}

} // namespace controls
