#include "LookupComboAccessible.h"

#include "DBLookupComboBox.h"

#include <QListView>

namespace controls {

LookupComboAccessible::LookupComboAccessible(DBLookupComboBox* box)
    : QAccessibleWidget(box, QAccessible::ComboBox)
{
}

void LookupComboAccessible::textChanged(DBLookupComboBox* box)
{
    // One event, as the platform's own combo box sends: it costs next to
    // nothing while no assistive technology listens.
    QAccessibleValueChangeEvent changed(box, box->text());
    QAccessible::updateAccessibility(&changed);
}

DBLookupComboBox* LookupComboAccessible::box() const
{
    return static_cast<DBLookupComboBox*>(widget());
}

QString LookupComboAccessible::text(QAccessible::Text t) const
{
    // As with the platform's combo boxes here, the shown text is the name,
    // and the label beside the box is told through its relation.
    if (t == QAccessible::Value || (t == QAccessible::Name && box()->accessibleName().isEmpty()))
        return box()->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State LookupComboAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.hasPopup = true;
    s.expandable = true;
    s.expanded = box()->isDroppedDown();
    return s;
}

int LookupComboAccessible::childCount() const
{
    return 1;
}

QAccessibleInterface* LookupComboAccessible::child(int index) const
{
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->dropDownList()) : nullptr;
}

int LookupComboAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return child && child->object() == box()->dropDownList() ? 0 : -1;
}

QStringList LookupComboAccessible::actionNames() const
{
    return QAccessibleWidget::actionNames() << QAccessibleActionInterface::showMenuAction()
                                            << QAccessibleActionInterface::pressAction();
}

void LookupComboAccessible::doAction(const QString& actionName)
{
    if (actionName != QAccessibleActionInterface::showMenuAction() &&
        actionName != QAccessibleActionInterface::pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    if (box()->isDroppedDown())
        box()->closeUp();
    else
        box()->dropDown();
}

} // namespace controls
