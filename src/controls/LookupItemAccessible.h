#pragma once

#include <QAccessible>

namespace controls {

class LookupListAccessible;

// One row of a lookup combo box's list, as LookupListAccessible shows it:
// the list field's text of that row of the list dataset. The list makes its
// items, registers them with QAccessible and deletes them.
class LookupItemAccessible : public QAccessibleInterface
{
public:
    LookupItemAccessible(LookupListAccessible* list, int row);

    const LookupListAccessible* list() const { return m_list; }
    int row() const { return m_row; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    LookupListAccessible* m_list;
    int m_row;
};

} // namespace controls
