#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace data {
class DataSource;
}

namespace controls {

// A data-bound control that names its data source in the window's layout
// (the "dataSource" property of the promoted widget) and is bound by name
// once the data sources exist.
class Bindable
{
public:
    virtual ~Bindable() = default;
    // The data sources this control names ("DSStud"; a lookup box also its
    // list source). Empty names are not bound.
    virtual QStringList dataSourceNames() const = 0;
    // Binds the control; `resolve` gives the data source of a name.
    virtual void bind(const std::function<data::DataSource*(const QString&)>& resolve) = 0;
};

using DataSourceResolver = std::function<data::DataSource*(const QString& name)>;

// Binds every bindable control under `root` (itself included). A name that
// `resolve` does not know raises BindingError naming the control and the
// data source; controls bound before it stay bound.
void bindControls(QWidget* root, const DataSourceResolver& resolve);

} // namespace controls
