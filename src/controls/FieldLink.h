#pragma once

#include "DataLink.h"

#include <QString>

#include <functional>

namespace data {
class DataSource;
class Dataset;
class Field;
} // namespace data

namespace controls {

// Connects one control to a data source and, optionally, to one field of its
// dataset by name. The field is looked up again whenever the dataset opens,
// so the control never holds a field of a closed dataset.
class FieldLink : public data::DataLink
{
public:
    FieldLink() = default;
    ~FieldLink() override;
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;

    void setDataSource(data::DataSource* source);
    data::DataSource* dataSource() const { return m_source; }
    data::Dataset* dataset() const;
    bool isActive() const; // bound to an open dataset

    void setFieldName(const QString& name);
    const QString& fieldName() const { return m_fieldName; }
    data::Field* field() const { return m_field; }

    // Rule of every control: asks the data source for an edit, then says
    // whether the field may change now (edit or insert state, and the field
    // can be modified). May raise what the edit raises.
    bool requestEdit();
    // requestEdit() for a control that changes its field's text: a failure
    // is shown in the error box; true only when the field may change now.
    bool askEdit();

    // For a control that shows the field's text: sets the handlers so that
    // `show` runs whenever that text may have changed (the dataset opened,
    // closed, changed or moved, an edit ended, or the field was written).
    void showFieldWith(const std::function<void()>& show);

    // What the owning control does on each event. Any may be left empty.
    std::function<void()> onActiveChanged;
    std::function<void()> onDataSetChanged;
    std::function<void()> onScrolled;
    std::function<void(data::Field*)> onRecordChanged;
    std::function<void()> onEditingChanged;
    std::function<void()> onUpdateData;
    std::function<bool()> hasUnwrittenText;

private:
    void activeChanged() override;
    void dataSetChanged() override;
    void dataSetScrolled() override;
    void recordChanged(data::Field* field) override;
    void editingChanged() override;
    void updateData() override;
    bool holdsTypedText() const override;
    void sourceDestroyed(data::DataSource* source) override;
    void resolveField();

    data::DataSource* m_source = nullptr;
    QString m_fieldName;
    data::Field* m_field = nullptr;
};

// Rule of every control: whether a typed character fits the field. Integer
// fields take digits and the signs; fractional ones also the locale's
// decimal separator, E and e; other fields take every character.
bool fieldTakesChar(const data::Field& field, QChar c);

// The most characters the field's text may hold; 0 for no limit.
int fieldMaxLength(const data::Field& field);

} // namespace controls
