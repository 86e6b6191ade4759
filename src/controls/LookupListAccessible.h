#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QListView;

namespace controls {

class DBLookupComboBox;

// What assistive technology sees of a lookup combo box's drop-down list: a
// list of the list dataset's rows (LookupItemAccessible), whether the list is
// open or not, so that the choices can be read before opening it. The row of
// the current key is selected while the list is closed; while it is open, the
// row selected in it.
class LookupListAccessible : public QAccessibleWidget
{
public:
    LookupListAccessible(QListView* list, DBLookupComboBox* box);
    ~LookupListAccessible() override;

    DBLookupComboBox* box() const;
    QListView* list() const;
    // The row selected as described above; -1 when none is.
    int selectedRow() const;

    // The box, though the list is a window of its own.
    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

private:
    void dropItems();

    DBLookupComboBox* m_box;
    mutable QHash<int, QAccessible::Id> m_items;
};

} // namespace controls
