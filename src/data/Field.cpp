/*
 * Builds a dataset's fields over the columns it read and passes reads and writes of a field on to
 * that dataset. A field keeps no value: text is made from the value, and the value comes from a
 * snapshot column or, for a lookup, from another dataset. Writes pass the read-only and edit-state
 * checks and a conversion to the field's storage before the dataset takes them. Column and source
 * positions are settled once, in declare().
 */
#include "Field.h"

#include "DataLink.h"
#include "Dataset.h"
#include "EngineError.h"
#include "FieldText.h"
#include "ResultSet.h"

namespace data {

using engine::FieldKind;
using engine::Value;

namespace {

// Not symmetric: a field declared Integer accepts a SmallInt column, but one declared SmallInt
// falls to the default and accepts SmallInt alone.
bool kindFits(FieldKind declared, FieldKind actual)
{
    switch (declared) {
    case FieldKind::AutoInc:
    case FieldKind::Integer:
        return actual == FieldKind::AutoInc || actual == FieldKind::Integer ||
               actual == FieldKind::SmallInt;
    case FieldKind::WideString:
        return actual == FieldKind::WideString || actual == FieldKind::FixedWideChar;
    case FieldKind::DateTime:
        return engine::isDateTimeKind(actual);
    default:
        return declared == actual;
    }
}

} // namespace

QString LookupDef::rowText(int viewRow) const
{
    if (!dataset || !dataset->isActive())
        return {};
    const Field* shown = dataset->findField(resultField);
    const Field* beside = besideField.isEmpty() ? nullptr : dataset->findField(besideField);
    if (!shown)
        return {};
    if (!beside)
        return shown->textAt(viewRow);
    return lookupText(shown->textAt(viewRow), beside->valueAt(viewRow), beside->kind());
}

FieldDef FieldDef::lookupField(QString name, LookupDef def)
{
    FieldDef f;
    f.name = std::move(name);
    f.kind = engine::FieldKind::WideString;
    f.size = kLookupSize;
    f.readOnly = true;
    f.lookup = std::move(def);
    return f;
}

bool Field::canModify() const
{
    return !isReadOnly() && m_dataset->canModify();
}

Value Field::value() const
{
    return valueAt(m_dataset->recNo());
}

Value Field::valueAt(int viewRow) const
{
    // A negative row, as recNo() gives without a current row, ends here as null, before a lookup
    // or a cell is asked for.
    if (viewRow < 0 || viewRow >= m_dataset->recordCount())
        return {};
    if (isLookup())
        return m_dataset->lookupValue(*this, viewRow);
    return m_dataset->cellValue(viewRow, m_column);
}

QString Field::asString() const
{
    return textAt(m_dataset->recNo());
}

QString Field::textAt(int viewRow) const
{
    return formatValue(valueAt(viewRow), kind());
}

// The range test is a negated pair of comparisons, so a NaN, for which both are false, is refused
// too. A null skips it and is written as null.
void Field::setValue(const Value& v)
{
    if (isReadOnly())
        throw engine::DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(name()));
    if (!m_dataset->isEditing())
        m_dataset->fail(QStringLiteral("Dataset not in edit or insert mode"));
    // A real has an integer value only within the 64-bit range.
    if (v.isReal() && engine::storageOf(kind()) == engine::Storage::Integer &&
        !(v.toReal() >= -9223372036854775808.0 && v.toReal() < 9223372036854775808.0))
        throw engine::EngineError(
            QStringLiteral("'%1' is not a valid integer value").arg(formatValue(v, kind())));
    // Converted before the write: text that does not convert throws while the row still holds its
    // old value.
    m_dataset->writeField(*this, coerceValue(v, kind()));
}

// Parsed first, so unreadable text raises its conversion message even on a read-only field.
void Field::setAsString(const QString& text)
{
    setValue(parseText(text, kind()));
}

std::vector<std::unique_ptr<Field>>
Field::declare(Dataset* dataset, const std::vector<FieldDef>& defs, const engine::ResultSet& rows)
{
    const std::vector<engine::ColumnInfo>& columns = rows.columns;
    std::vector<std::unique_ptr<Field>> fields;
    // Called once the list is complete, so a lookup may be declared ahead of its source field.
    const auto named = [&fields](const QString& name) -> const Field* {
        for (const auto& f : fields)
            if (f->name().compare(name, Qt::CaseInsensitive) == 0)
                return f.get();
        return nullptr;
    };
    if (defs.empty()) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const engine::ColumnInfo& col = columns[c];
            FieldDef def;
            def.name = col.name;
            def.kind = col.kind;
            def.size = col.size;
            def.readOnly = col.autoIncrement || !col.writable;
            fields.emplace_back(new Field(dataset, int(c), def, int(c)));
        }
        return fields;
    }
    for (size_t i = 0; i < defs.size(); ++i) {
        // A copy, as the column's own limits are added to readOnly below; the caller's
        // declarations stay as given.
        FieldDef def = defs[i];
        int column = -1;
        if (!def.lookup) {
            column = rows.indexOf(def.name);
            if (column < 0)
                dataset->fail(QStringLiteral("Field '%1' not found").arg(def.name));
            const engine::ColumnInfo& col = columns[size_t(column)];
            if (!kindFits(def.kind, col.kind))
                dataset->fail(
                    QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                        .arg(def.name, engine::fieldKindName(def.kind),
                             engine::fieldKindName(col.kind)));
            // The column can only tighten this: declaring a field writable does not open an
            // auto-increment column.
            def.readOnly = def.readOnly || col.autoIncrement || !col.writable;
        }
        fields.emplace_back(new Field(dataset, int(i), def, column));
    }
    for (auto& f : fields) {
        if (!f->isLookup())
            continue;
        const Field* src = named(f->m_def.lookup->sourceField);
        // A lookup may not feed another: lookupValue reads the source through valueAt, and a
        // lookup naming itself would never end.
        if (!src || src->isLookup())
            dataset->fail(QStringLiteral("Field '%1' not found").arg(f->m_def.lookup->sourceField));
        f->m_sourceIndex = src->index();
    }
    return fields;
}

} // namespace data
