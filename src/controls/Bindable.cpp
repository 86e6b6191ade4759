/*
 * Walks a window's widget tree and binds the controls that implement Bindable, first checking that
 * each non-empty source name can be resolved.
 */
#include "Bindable.h"

#include "BindingError.h"

#include <QWidget>

namespace controls {

void bindControls(QWidget* root, const DataSourceResolver& resolve)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // Bindable is a plain interface, not a QObject, so this takes dynamic_cast.
        auto* bindable = dynamic_cast<Bindable*>(w);
        if (!bindable)
            continue;
        for (const QString& name : bindable->dataSourceNames()) {
            if (!name.isEmpty() && !resolve(name))
                throw BindingError(QStringLiteral("Data source '%1' of control '%2' not found")
                                       .arg(name, w->objectName()));
        }
        bindable->bind(resolve);
    }
}

} // namespace controls
