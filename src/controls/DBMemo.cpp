#include "DBMemo.h"

#include "Dataset.h"
#include "Field.h"
#include "WriteBackOnLeave.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>

#include <memory>

namespace controls {

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    m_link.showFieldWith([this] { refresh(); });
    m_link.onUpdateData = [this] { writeBack(); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_dirty = true;
    });
}

void DBMemo::bind(const DataSourceResolver& resolve)
{
    setDataSource(m_sourceName.isEmpty() ? nullptr : resolve(m_sourceName));
}

void DBMemo::refresh()
{
    const data::Field* f = m_link.field();
    const QString text = f ? f->asString() : QString();
    if (toPlainText() != text) {
        QScopedValueRollback<bool> loading(m_loading, true);
        setPlainText(text);
    }
    m_dirty = false;
}

int DBMemo::room() const
{
    const data::Field* f = m_link.field();
    const int max = f ? fieldMaxLength(*f) : 0;
    if (max <= 0)
        return -1;
    const QTextCursor cursor = textCursor();
    const int kept = int(toPlainText().size()) - (cursor.selectionEnd() - cursor.selectionStart());
    return std::max(0, max - kept);
}

void DBMemo::writeBack()
{
    data::Field* f = m_link.field();
    if (!m_dirty || !f)
        return;
    try {
        f->setAsString(toPlainText());
        m_dirty = false;
    } catch (...) {
        selectAll();
        setFocus();
        throw;
    }
}

void DBMemo::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_link.field()) {
        refresh();
        selectAll();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const bool otherChange =
        event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::DeleteStartOfWord) ||
        event->matches(QKeySequence::DeleteEndOfWord);
    const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const bool newLine = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const QString typed = newLine ? QStringLiteral("\n") : event->text();
    const bool character =
        newLine || (!typed.isEmpty() && typed.at(0).isPrint() &&
                    !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    if (character || erase || otherChange) {
        if (character) {
            const data::Field* f = m_link.field();
            if (f && !fieldTakesChar(*f, typed.at(0))) {
                QApplication::beep();
                return;
            }
            // A full field takes no more characters, as a full edit box.
            if (room() == 0)
                return;
        }
        if (!m_link.askEdit())
            return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool DBMemo::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText() && QPlainTextEdit::canInsertFromMimeData(source);
}

void DBMemo::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source->hasText() || !m_link.askEdit())
        return;
    QString text = source->text();
    const int left = room();
    if (left >= 0 && text.size() > left)
        text.truncate(left);
    textCursor().insertText(text);
    ensureCursorVisible();
}

void DBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    writeBackOnLeave(this, event);
}

void DBMemo::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    // Changing the text from the menu needs the same edit as typing does;
    // pasting asks for it in insertFromMimeData.
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        const QString name = action->objectName();
        std::function<void()> apply;
        if (name == u"edit-cut")
            apply = [this] { cut(); };
        else if (name == u"edit-undo")
            apply = [this] { undo(); };
        else if (name == u"edit-redo")
            apply = [this] { redo(); };
        else if (name == u"edit-delete")
            apply = [this] { textCursor().removeSelectedText(); };
        if (!apply)
            continue;
        action->disconnect();
        connect(action, &QAction::triggered, this, [this, apply] {
            if (m_link.askEdit())
                apply();
        });
    }
    menu->exec(event->globalPos());
}

} // namespace controls
