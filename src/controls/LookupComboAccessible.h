#pragma once

#include <QAccessibleWidget>

namespace controls {

class DBLookupComboBox;

// What assistive technology sees of a lookup combo box: a combo box whose
// name (unless one is set) and value are the text it shows, with one child,
// its list (LookupListAccessible) of the list dataset's rows. Its actions
// open and close the list.
class LookupComboAccessible : public QAccessibleWidget
{
public:
    explicit LookupComboAccessible(DBLookupComboBox* box);

    // Hook for the box: the text it shows changed; announced as a value change.
    static void textChanged(DBLookupComboBox* box);

    DBLookupComboBox* box() const;

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
};

} // namespace controls
