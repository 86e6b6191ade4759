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
    m_gate = new TextInputGate(this, {.field = [this] { return m_link.field(); },
                                      .askEdit = [this] { return m_link.askEdit(); }});
    m_link.showFieldWith([this] { refresh(); });
    m_link.onUpdateData = [this] { writeBack(); };
    m_link.hasUnwrittenText = [this] { return hasUnwrittenText(); };
    // The document also tells of changes that leave the text as it was (text
    // being composed by an input method, a paragraph's direction): only a
    // text that differs from the field's waits to be written.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_dirty = text() != m_shown;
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
    if (text() != m_shown) {
        QScopedValueRollback<bool> loading(m_loading, true);
        setPlainText(m_shown);
    }
    m_dirty = false;
}

QString DBMemo::text() const
{
    // toPlainText() would turn a no-break space into a blank.
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}

void DBMemo::writeBack()
{
    data::Field* f = m_link.field();
    if (!m_dirty || !f)
        return;
    try {
        const QString typed = text();
        f->setAsString(typed);
        m_shown = typed;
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
    const QString text = source->text();
    const QString kept = m_gate->admit(text);
    // A paste of which nothing may go in leaves the selection.
    if (kept.isEmpty() && !text.isEmpty())
        return;
    textCursor().insertText(kept);
    ensureCursorVisible();
}

void DBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    writeBackOnLeave(this, event);
}

} // namespace controls
