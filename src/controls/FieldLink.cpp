/*
 * Keeps a control registered with at most one data source and holds the field found there by name.
 * Notifications from the source arrive at the private overrides, which pass them to the handlers
 * the control has set; requests for an edit go the other way, from the control to the source.
 */
#include "FieldLink.h"

#include "DataSource.h"
#include "Dataset.h"
#include "Field.h"
#include "Guard.h"

#include <QLocale>

namespace controls {

FieldLink::~FieldLink()
{
    if (m_source)
        m_source->removeLink(this);
}

void FieldLink::sourceDestroyed(data::DataSource* source)
{
    // Only the current source counts. Clearing the pointer also keeps the destructor from calling
    // into a source that is gone.
    if (m_source != source)
        return;
    m_source = nullptr;
    m_field = nullptr;
}

void FieldLink::setDataSource(data::DataSource* source)
{
    if (m_source == source)
        return;
    // Leaves the old source before joining the new one, so that only one ever notifies this link.
    if (m_source)
        m_source->removeLink(this);
    m_source = source;
    if (m_source)
        m_source->addLink(this);
    // Looks the field up in the new dataset and tells the control, also when the source is now
    // null.
    activeChanged();
}

data::Dataset* FieldLink::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

bool FieldLink::isActive() const
{
    const data::Dataset* ds = dataset();
    return ds && ds->isActive();
}

void FieldLink::setFieldName(const QString& name)
{
    m_fieldName = name;
    resolveField();
    if (onActiveChanged)
        onActiveChanged();
}

void FieldLink::resolveField()
{
    data::Dataset* ds = dataset();
    m_field = ds && ds->isActive() && !m_fieldName.isEmpty() ? ds->findField(m_fieldName) : nullptr;
}

bool FieldLink::requestEdit()
{
    if (!m_source || !isActive())
        return false;
    if (!m_source->requestEdit())
        return false;
    // Without a field, the source's consent is enough; askEdit() is stricter and then returns
    // false.
    return !m_field || m_field->canModify();
}

void FieldLink::showFieldWith(const std::function<void()>& show)
{
    onActiveChanged = show;
    onDataSetChanged = show;
    onScrolled = show;
    // The handlers capture this, which holds because they live in the link itself and it cannot be
    // copied.
    onEditingChanged = [this, show] {
        // While editing, the control's own text is the one that counts.
        if (!dataset() || !dataset()->isEditing())
            show();
    };
    // A null field stands for no particular one, so the text is shown again then too.
    onRecordChanged = [this, show](data::Field* f) {
        if (!f || f == m_field)
            show();
    };
}

bool FieldLink::askEdit()
{
    // Stays false when requestEdit() throws.
    bool allowed = false;
    guarded([&] { allowed = requestEdit(); });
    return allowed && m_field;
}

void FieldLink::activeChanged()
{
    // The field comes first, so the handler already sees the new one.
    resolveField();
    if (onActiveChanged)
        onActiveChanged();
}

void FieldLink::dataSetChanged()
{
    if (onDataSetChanged)
        onDataSetChanged();
}

void FieldLink::dataSetScrolled()
{
    if (onScrolled)
        onScrolled();
}

void FieldLink::recordChanged(data::Field* field)
{
    if (onRecordChanged)
        onRecordChanged(field);
}

void FieldLink::editingChanged()
{
    if (onEditingChanged)
        onEditingChanged();
}

void FieldLink::updateData()
{
    if (onUpdateData)
        onUpdateData();
}

bool FieldLink::holdsTypedText() const
{
    return hasUnwrittenText && hasUnwrittenText();
}

bool fieldTakesChar(const data::Field& field, QChar c)
{
    using engine::FieldKind;
    const FieldKind kind = field.kind();
    // Judges the character alone, not its place: "-" passes anywhere, "." never. Boolean is left
    // out here and ends up taking every character.
    if (engine::isIntegerKind(kind) && kind != FieldKind::Boolean)
        return c.isDigit() || c == u'+' || c == u'-';
    if (kind == FieldKind::Float || kind == FieldKind::Currency) {
        // Follows the default locale: where the separator is a comma, "," passes and "." does not.
        const QString separator = QLocale().decimalPoint();
        return c.isDigit() || c == u'+' || c == u'-' || c == u'E' || c == u'e' ||
               separator.contains(c);
    }
    return true;
}

int fieldMaxLength(const data::Field& field)
{
    // A text field of size 20 gives 20; one of size 0, or a field of another kind, gives 0.
    if (engine::isTextKind(field.kind()) && field.size() > 0)
        return field.size();
    return 0;
}

} // namespace controls
