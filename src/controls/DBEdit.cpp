/*
 * A line edit bound to one field: the link has refresh() show the field's text and has writeBack()
 * store what was typed. m_dirty joins the two: typing sets it, and showing or storing the text
 * clears it.
 */
#include "DBEdit.h"

#include "Dataset.h"
#include "Field.h"
#include "WriteBackOnLeave.h"

#include <QKeyEvent>

namespace controls {

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    m_gate = new TextInputGate(this, {.field = [this] { return m_link.field(); },
                                      .askEdit = [this] { return m_link.askEdit(); }});
    m_link.showFieldWith([this] { refresh(); });
    m_link.onUpdateData = [this] { writeBack(); };
    m_link.hasUnwrittenText = [this] { return hasUnwrittenText(); };
    connect(this, &QLineEdit::textEdited, this, [this] { m_dirty = true; });
}

void DBEdit::bind(const DataSourceResolver& resolve)
{
    setDataSource(m_sourceName.isEmpty() ? nullptr : resolve(m_sourceName));
}

void DBEdit::refresh()
{
    const data::Field* f = m_link.field();
    m_gate->showText(f ? f->asString() : QString());
    m_dirty = false;
}

void DBEdit::writeBack()
{
    data::Field* f = m_link.field();
    // Text nobody typed in is not written, so merely passing through the control leaves the record
    // alone.
    if (!m_dirty || !f)
        return;
    try {
        f->setAsString(text());
        // Reached only when the field took the text; after a throw the flag stays set and the next
        // write-back tries again.
        m_dirty = false;
    } catch (...) {
        selectAll();
        setFocus();
        throw;
    }
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    // Esc drops the typed text by loading the field's again. Without a field the key goes on to
    // QLineEdit.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_link.field()) {
            refresh();
            m_gate->selectWhole();
            event->accept();
            return;
        }
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    writeBackOnLeave(this, event);
}

} // namespace controls
