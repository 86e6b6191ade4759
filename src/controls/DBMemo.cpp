#include "DBMemo.h"

#include "Dataset.h"
#include "Field.h"
#include "WriteBackOnLeave.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>

namespace controls {

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    m_gate = new TextInputGate(
        this, {[this] { return m_link.field(); }, [this] { return m_link.askEdit(); }});
    m_link.showFieldWith([this] { refresh(); });
    m_link.onUpdateData = [this] { writeBack(); };
    // The document also tells of changes that leave the text as it was (text
    // being composed by an input method, a paragraph's direction): only a
    // text that differs from the field's waits to be written.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_dirty = toPlainText() != m_shown;
    });
}

void DBMemo::bind(const DataSourceResolver& resolve)
{
    setDataSource(m_sourceName.isEmpty() ? nullptr : resolve(m_sourceName));
}

void DBMemo::refresh()
{
    const data::Field* f = m_link.field();
    m_shown = f ? f->asString() : QString();
    if (toPlainText() != m_shown) {
        QScopedValueRollback<bool> loading(m_loading, true);
        setPlainText(m_shown);
    }
    m_dirty = false;
}

void DBMemo::writeBack()
{
    data::Field* f = m_link.field();
    if (!m_dirty || !f)
        return;
    try {
        const QString text = toPlainText();
        f->setAsString(text);
        m_shown = text;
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
    QPlainTextEdit::keyPressEvent(event);
}

bool DBMemo::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasText() && QPlainTextEdit::canInsertFromMimeData(source);
}

void DBMemo::insertFromMimeData(const QMimeData* source)
{
    // Pasting, a middle click and a drop end here once the gate let them in;
    // asking again costs nothing then and keeps any other way honest.
    if (isReadOnly() || !source->hasText() || !m_link.askEdit())
        return;
    textCursor().insertText(m_gate->fitting(source->text()));
    ensureCursorVisible();
}

void DBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    writeBackOnLeave(this, event);
}

} // namespace controls
