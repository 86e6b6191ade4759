#include "AccessibleFactory.h"

#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "GridAccessible.h"
#include "LookupComboAccessible.h"
#include "LookupListAccessible.h"

#include <QAccessible>
#include <QListView>

namespace controls {

namespace {

// Asked for each class of an object, from the most derived up, until one
// answers; so the class name decides, and the object must still be checked.
QAccessibleInterface* makeInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(DBGrid::staticMetaObject.className()))
        return new GridAccessible(static_cast<DBGrid*>(object));
    if (className == QLatin1String(DBLookupComboBox::staticMetaObject.className()))
        return new LookupComboAccessible(static_cast<DBLookupComboBox*>(object));
    if (className == QLatin1String(QListView::staticMetaObject.className())) {
        auto* box = qobject_cast<DBLookupComboBox*>(object->parent());
        if (box && box->dropDownList() == object)
            return new LookupListAccessible(static_cast<QListView*>(object), box);
    }
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    // A factory installed twice is kept once.
    QAccessible::installFactory(makeInterface);
}

} // namespace controls
