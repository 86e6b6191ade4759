/*
 * Describes one row of the drop-down list by asking the box and the list view anew at each call,
 * keeping only its row number and a pointer to the list it came from. Text, rectangle and state
 * first check that the row still exists, since the dataset may have lost rows after the item was
 * made.
 */
#include "LookupItemAccessible.h"

#include "DBLookupComboBox.h"
#include "LookupListAccessible.h"

#include <QListView>

namespace controls {

LookupItemAccessible::LookupItemAccessible(LookupListAccessible* list, int row)
    : m_list(list), m_row(row)
{
}

bool LookupItemAccessible::isValid() const
{
    const DBLookupComboBox* box = m_list->box();
    return box && m_row >= 0 && m_row < box->listRowCount();
}

QAccessibleInterface* LookupItemAccessible::parent() const
{
    return m_list;
}

QString LookupItemAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return {};
    return m_list->box()->listRowText(m_row);
}

QRect LookupItemAccessible::rect() const
{
    // Only the open list has its rows on screen.
    const QListView* shown = m_list->list();
    // isValid() goes by the box's row count; the index below is made from the view's own model, so
    // the row must fit that too.
    if (!isValid() || !shown->isVisible() || m_row >= shown->model()->rowCount())
        return {};
    const QRect item = shown->visualRect(shown->model()->index(m_row, 0));
    return QRect(shown->viewport()->mapToGlobal(item.topLeft()), item.size());
}

QAccessible::State LookupItemAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    const QListView* shown = m_list->list();
    s.selectable = true;
    s.focusable = true;
    if (!shown->isVisible())
        s.invisible = true;
    if (m_list->selectedRow() == m_row) {
        s.selected = true;
        s.focused = shown->hasFocus();
    }
    return s;
}

} // namespace controls
