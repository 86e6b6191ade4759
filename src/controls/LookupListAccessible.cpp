/*
 * Presents the list view as a list of row items, each made when first asked for and remembered in
 * m_items by its row number. The number of rows comes from the box, open or closed; the selected
 * row comes from the box while the list is closed and from the view while it is open.
 */
#include "LookupListAccessible.h"

#include "DBLookupComboBox.h"
#include "LookupItemAccessible.h"

#include <QListView>
#include <QPointer>

namespace controls {

LookupListAccessible::LookupListAccessible(QListView* list, DBLookupComboBox* box)
    : QAccessibleWidget(list, QAccessible::List), m_box(box)
{
}

LookupListAccessible::~LookupListAccessible()
{
    // The items point back to this list, so they must go before it does.
    dropItems();
}

void LookupListAccessible::dropItems()
{
    const QList<QAccessible::Id> ids = m_items.values();
    m_items.clear();
    for (const QAccessible::Id id : ids)
        QAccessible::deleteAccessibleInterface(id);
}

DBLookupComboBox* LookupListAccessible::box() const
{
    // The list belongs to the box and goes first: while it exists, so does the box.
    return list() ? m_box : nullptr;
}

QListView* LookupListAccessible::list() const
{
    return static_cast<QListView*>(widget());
}

int LookupListAccessible::selectedRow() const
{
    const DBLookupComboBox* b = box();
    if (!b)
        return -1;
    if (!b->isDroppedDown())
        return b->currentListRow();
    const QModelIndex current = list()->currentIndex();
    // A view's current row and its selection are separate things; the row counts only when it is
    // both.
    return current.isValid() && list()->selectionModel()->isSelected(current) ? current.row() : -1;
}

QAccessibleInterface* LookupListAccessible::parent() const
{
    DBLookupComboBox* b = box();
    return b ? QAccessible::queryAccessibleInterface(b) : nullptr;
}

int LookupListAccessible::childCount() const
{
    const DBLookupComboBox* b = box();
    return b ? b->listRowCount() : 0;
}

QAccessibleInterface* LookupListAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // value() gives 0 for a row not in the table, which is no registered id. An id whose interface
    // is gone is dropped and the item made anew.
    if (const QAccessible::Id id = m_items.value(index)) {
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(id))
            return known;
        m_items.remove(index);
    }
    auto* made = new LookupItemAccessible(const_cast<LookupListAccessible*>(this), index);
    m_items.insert(index, QAccessible::registerAccessibleInterface(made));
    return made;
}

int LookupListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* item = dynamic_cast<const LookupItemAccessible*>(child);
    return item && item->list() == this && item->isValid() ? item->row() : -1;
}

QAccessibleInterface* LookupListAccessible::focusChild() const
{
    if (!list() || !list()->hasFocus())
        return nullptr;
    // With no current row the invalid index gives row -1, for which child() returns null.
    return child(list()->currentIndex().row());
}

} // namespace controls
