#pragma once

#include "FieldKind.h"
#include "Value.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace engine {
struct ResultSet;
}

namespace data {

class Dataset;

// Where a lookup field takes its text from: the row of `dataset` whose
// `keyField` equals this dataset's `sourceField`, showing its `resultField`,
// whole, and, when `besideField` names a second field of that row, its value
// after a dash, so that rows of one name can be told apart ("Олимпиада —
// 15.03.2024"). What the drop-down list of the lookup offers reads the same.
struct LookupDef
{
    QString sourceField;
    Dataset* dataset = nullptr;
    QString keyField;
    QString resultField;
    QString besideField = {}; // empty: the result field alone

    // The text the lookup shows for view row `viewRow` of `dataset` as the
    // row is now (a pending row with the values typed into it); empty
    // outside the view and while the dataset is closed.
    QString rowText(int viewRow) const;
};

// A field as a dataset declares it. Lookup fields are text, declared with
// kLookupSize characters (what a grid column's default width is worked out
// from), showing their text whole; they are never stored.
struct FieldDef
{
    QString name;
    engine::FieldKind kind = engine::FieldKind::Unknown;
    int size = 0;
    bool readOnly = false;
    std::optional<LookupDef> lookup;

    static FieldDef lookupField(QString name, LookupDef def);
};

inline constexpr int kLookupSize = 20;

// One field of an open dataset. Reads and writes address the dataset's
// current row; the ...At() forms read any row in view.
class Field
{
public:
    const QString& name() const { return m_def.name; }
    engine::FieldKind kind() const { return m_def.kind; }
    int size() const { return m_def.size; }
    int index() const { return m_index; }
    bool isLookup() const { return m_def.lookup.has_value(); }
    bool isReadOnly() const { return m_def.readOnly || isLookup(); }
    const FieldDef& definition() const { return m_def; }
    Dataset* dataset() const { return m_dataset; }

    // Not a lookup, not read-only, and the dataset can be changed.
    bool canModify() const;

    engine::Value value() const;
    bool isNull() const { return value().isNull(); }
    // The value as text (see formatValue); empty without a current row.
    QString asString() const;

    // Writes the current row's value. Raises "Field '%s' cannot be modified"
    // for a read-only field and "Dataset not in edit or insert mode" outside
    // edit and insert; sets the changed mark.
    void setValue(const engine::Value& v);
    // Converts typed text by the field's kind and writes it; raises the
    // conversion message when the text does not convert.
    void setAsString(const QString& text);

    engine::Value valueAt(int viewRow) const;
    QString textAt(int viewRow) const;

private:
    friend class Dataset;
    // The fields of `dataset` over the columns read: as declared, or one per
    // column without declarations. Raises "Field '%s' not found" and the type
    // mismatch message, naming the dataset.
    static std::vector<std::unique_ptr<Field>>
    declare(Dataset* dataset, const std::vector<FieldDef>& defs, const engine::ResultSet& rows);
    Field(Dataset* dataset, int index, FieldDef def, int column)
        : m_dataset(dataset), m_index(index), m_def(std::move(def)), m_column(column)
    {
    }

    Dataset* m_dataset;
    int m_index;
    FieldDef m_def;
    int m_column;           // column of the snapshot; -1 for a lookup
    int m_sourceIndex = -1; // for a lookup: the index of the key field in this dataset
};

} // namespace data
