#include "Dataset.h"

#include "DataLink.h"
#include "DataSource.h"
#include "DatabaseConnection.h"
#include "EngineError.h"
#include "FieldText.h"
#include "Statement.h"

#include <algorithm>
#include <numeric>

namespace data {

using engine::FieldKind;
using engine::Value;

namespace {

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

// Brings a value written to a field into the form its storage holds.
Value coerce(const Value& v, FieldKind kind)
{
    if (v.isNull())
        return v;
    switch (engine::storageOf(kind)) {
    case engine::Storage::Integer:
        if (v.isInteger())
            return v;
        if (v.isReal())
            return Value::integer(qint64(v.toReal()));
        break;
    case engine::Storage::Float:
        if (v.isReal())
            return v;
        if (v.isInteger())
            return Value::real(double(v.toInteger()));
        break;
    case engine::Storage::DateTime:
        if (v.isDateTime())
            return v;
        break;
    case engine::Storage::Text:
        if (v.isText())
            return v;
        return Value::text(formatValue(v, kind));
    }
    if (v.isText())
        return parseText(QString::fromStdString(v.toText()), kind);
    return Value::text(formatValue(v, kind));
}

} // namespace

FieldDef FieldDef::lookupField(QString name, LookupDef def)
{
    FieldDef f;
    f.name = std::move(name);
    f.kind = FieldKind::WideString;
    f.size = kLookupSize;
    f.readOnly = true;
    f.lookup = std::move(def);
    return f;
}

// ---------------------------------------------------------------- Field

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

void Field::setValue(const Value& v)
{
    Dataset& ds = *m_dataset;
    if (isReadOnly())
        throw engine::DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(name()));
    if (!ds.isEditing())
        ds.fail(QStringLiteral("Dataset not in edit or insert mode"));
    // A real has an integer value only within the 64-bit range.
    if (v.isReal() && engine::storageOf(kind()) == engine::Storage::Integer &&
        !(v.toReal() >= -9223372036854775808.0 && v.toReal() < 9223372036854775808.0))
        throw engine::EngineError(
            QStringLiteral("'%1' is not a valid integer value").arg(formatValue(v, kind())));
    ds.m_buffer[size_t(m_column)] = coerce(v, kind());
    ds.m_written[size_t(m_column)] = 1;
    ds.m_modified = true;
    ds.notify([this](DataLink* l) { l->recordChanged(this); });
    ds.touchLookups(this);
}

void Field::setAsString(const QString& text)
{
    setValue(parseText(text, kind()));
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(QString name, Kind kind, DatabaseConnection* connection)
    : m_name(std::move(name)), m_kind(kind), m_connection(connection)
{
}

Dataset::~Dataset()
{
    if (m_masterDataset) {
        auto& d = m_masterDataset->m_details;
        d.erase(std::remove(d.begin(), d.end(), this), d.end());
    }
    for (Dataset* detail : m_details) {
        detail->m_master = nullptr;
        detail->m_masterDataset = nullptr;
    }
}

void Dataset::fail(const QString& text) const
{
    throw engine::DatabaseError(m_name + QStringLiteral(": ") + text);
}

void Dataset::failReadOnly() const
{
    // Where the file is the reason, the message says why.
    const QString reason = m_connection && m_connection->isConnected()
                               ? m_connection->engine().readOnlyReason()
                               : QString();
    fail(reason.isEmpty() ? QStringLiteral("Cannot modify a read-only dataset")
                          : QStringLiteral("Cannot modify a read-only dataset (%1)").arg(reason));
}

void Dataset::checkActive() const
{
    if (!isActive())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

template <typename F> void Dataset::notify(F&& f)
{
    const std::vector<DataSource*> sources = m_sources;
    for (DataSource* s : sources) {
        const std::vector<DataLink*> links = s->links();
        for (DataLink* l : links)
            f(l);
    }
}

void Dataset::attachSource(DataSource* source)
{
    m_sources.push_back(source);
}

void Dataset::detachSource(DataSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

void Dataset::updateRecord()
{
    notify([](DataLink* l) { l->updateData(); });
}

void Dataset::setMaster(DataSource* master, const QString& linkField)
{
    m_master = master;
    m_masterDataset = master ? master->dataset() : nullptr;
    m_linkField = linkField;
    m_indexField = linkField;
    if (m_masterDataset)
        m_masterDataset->m_details.push_back(this);
}

bool Dataset::canModify() const
{
    return isActive() && !m_rs.baseTable.isEmpty() && m_rs.keyColumn >= 0 && m_connection &&
           !m_connection->isReadOnly();
}

// ---------------------------------------------------------------- statement

void Dataset::clearSql()
{
    Close();
    m_sql.clear();
}

void Dataset::addSql(const QString& line)
{
    Close();
    m_sql << line;
}

qint64 Dataset::ExecSQL()
{
    return m_connection->engine().execute(engine::statementText(m_sql));
}

// ---------------------------------------------------------------- open, close

void Dataset::Open()
{
    if (isActive())
        return;
    readSnapshot();
    m_state = State::Browse;
    applyRange();
    m_current = recordCount() > 0 ? 0 : -1;
    notify([](DataLink* l) { l->activeChanged(); });
    touchLookups();
    notifyDetails();
}

void Dataset::readSnapshot()
{
    m_rs = m_connection->read(readRequest());
    try {
        buildFields();
    } catch (...) {
        m_rs = engine::ResultSet();
        m_fields.clear();
        throw;
    }
    m_order.resize(m_rs.rowCount);
    std::iota(m_order.begin(), m_order.end(), 0u);
    m_keyIndexColumn = -1;
    m_keyIndex.clear();
    m_orderColumn = m_indexField.isEmpty() ? -1 : m_rs.indexOf(m_indexField);
    m_linkColumn = m_linkField.isEmpty() ? -1 : m_rs.indexOf(m_linkField);
    m_idColumn = m_rs.indexOf(QStringLiteral("ID"));
    sortRows();
    m_buffer.assign(m_rs.columns.size(), Value());
    m_written.assign(m_rs.columns.size(), 0);
    m_modified = false;
}

engine::ReadRequest Dataset::readRequest() const
{
    if (m_kind == Kind::Table)
        return {engine::ReadRequest::Kind::Table, m_table};
    return {engine::ReadRequest::Kind::Query, engine::statementText(m_sql)};
}

void Dataset::buildFields()
{
    m_fields.clear();
    if (m_defs.empty()) {
        for (size_t c = 0; c < m_rs.columns.size(); ++c) {
            const engine::ColumnInfo& col = m_rs.columns[c];
            FieldDef def;
            def.name = col.name;
            def.kind = col.kind;
            def.size = col.size;
            def.readOnly = col.autoIncrement || !col.writable;
            m_fields.emplace_back(new Field(this, int(c), def, int(c)));
        }
        return;
    }
    for (size_t i = 0; i < m_defs.size(); ++i) {
        FieldDef def = m_defs[i];
        int column = -1;
        if (!def.lookup) {
            column = m_rs.indexOf(def.name);
            if (column < 0)
                fail(QStringLiteral("Field '%1' not found").arg(def.name));
            const engine::ColumnInfo& col = m_rs.columns[size_t(column)];
            if (!kindFits(def.kind, col.kind))
                fail(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                         .arg(def.name, engine::fieldKindName(def.kind),
                              engine::fieldKindName(col.kind)));
            def.readOnly = def.readOnly || col.autoIncrement || !col.writable;
        }
        m_fields.emplace_back(new Field(this, int(i), def, column));
    }
    for (auto& f : m_fields) {
        if (!f->isLookup())
            continue;
        const Field* src = findField(f->m_def.lookup->sourceField);
        if (!src || src->isLookup())
            fail(QStringLiteral("Field '%1' not found").arg(f->m_def.lookup->sourceField));
        f->m_sourceIndex = src->index();
    }
}

void Dataset::sortRows()
{
    m_keyedOrder = false;
    m_orderKeys.clear();
    m_orderKeys.shrink_to_fit();
    m_orderNulls = 0;
    m_fenceStale = true;
    if (m_orderColumn < 0)
        return;
    const engine::ColumnStore& col = m_rs.cells[size_t(m_orderColumn)];
    if (col.storage() == engine::Storage::Integer) {
        const std::size_t rows = m_order.size();
        std::size_t nulls = 0;
        bool ascending = true;
        bool seen = false;
        qint64 previous = 0;
        for (std::uint32_t row = 0; row < rows; ++row) {
            if (col.isNull(row)) {
                ++nulls;
                continue;
            }
            const qint64 v = col.integer(row);
            if (seen && v < previous)
                ascending = false;
            previous = v;
            seen = true;
        }
        m_keyedOrder = true;
        m_orderNulls = nulls;
        if (ascending) {
            // Tables are mostly read in the order of their link already: the
            // rows only need the nulls put first.
            m_orderKeys.resize(rows);
            std::size_t n = 0, k = nulls;
            for (std::uint32_t row = 0; row < rows; ++row) {
                if (col.isNull(row)) {
                    m_order[n] = row;
                    m_orderKeys[n++] = 0;
                } else {
                    m_order[k] = row;
                    m_orderKeys[k++] = col.integer(row);
                }
            }
            return;
        }
        // Sorted as (value, row) pairs, so that rows of equal value keep the
        // order they were read in.
        std::vector<std::pair<qint64, std::uint32_t>> keyed;
        keyed.reserve(rows - nulls);
        std::size_t n = 0;
        for (std::uint32_t row = 0; row < rows; ++row) {
            if (col.isNull(row))
                m_order[n++] = row;
            else
                keyed.emplace_back(col.integer(row), row);
        }
        std::sort(keyed.begin(), keyed.end());
        m_orderKeys.assign(nulls, 0);
        m_orderKeys.reserve(rows);
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            m_order[nulls + i] = keyed[i].second;
            m_orderKeys.push_back(keyed[i].first);
        }
        return;
    }
    if (col.storage() == engine::Storage::Text) {
        std::stable_sort(m_order.begin(), m_order.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (col.isNull(a) || col.isNull(b))
                return col.isNull(a) && !col.isNull(b);
            return col.text(a) < col.text(b);
        });
        return;
    }
    std::stable_sort(m_order.begin(), m_order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (col.isNull(a) || col.isNull(b))
            return col.isNull(a) && !col.isNull(b);
        return col.integer(a) < col.integer(b);
    });
}

void Dataset::Close()
{
    if (!isActive())
        return;
    // Closing reads no rows into view, so the pending row goes without the
    // lookups being worked out again: that would finish the pending rows of
    // the lookup datasets, posting changes that closing is meant to drop.
    if (isEditing()) {
        dropPendingRow();
        notify([](DataLink* l) { l->editingChanged(); });
    }
    m_state = State::Inactive;
    m_rs = engine::ResultSet();
    m_fields.clear();
    m_order.clear();
    m_order.shrink_to_fit();
    m_orderKeys.clear();
    m_orderKeys.shrink_to_fit();
    m_orderNulls = 0;
    m_keyedOrder = false;
    m_fence.clear();
    m_fence.shrink_to_fit();
    m_fenceStale = true;
    m_idColumn = -1;
    m_keyIndex.clear();
    m_keyIndexColumn = -1;
    m_begin = m_end = 0;
    m_current = -1;
    m_condition.clear();
    m_linkActive = false;
    notify([](DataLink* l) { l->activeChanged(); });
    // Details of a closed master show all their rows again.
    for (Dataset* d : m_details) {
        if (!d->isActive())
            continue;
        if (d->isEditing()) {
            d->dropPendingRow();
            d->notify([](DataLink* l) { l->editingChanged(); });
        }
        d->applyRange();
        d->m_current = d->recordCount() > 0 ? 0 : -1;
        d->notify([](DataLink* l) { l->dataSetChanged(); });
    }
}

// ---------------------------------------------------------------- view

void Dataset::applyRange()
{
    Dataset* master = m_masterDataset;
    m_linkActive = master && master->isActive() && m_linkColumn >= 0;
    if (!m_linkActive) {
        m_condition.clear();
        m_begin = 0;
        m_end = m_order.size();
        return;
    }
    const Value key = master->masterKey();
    m_linkHasValue = key.isInteger();
    m_linkValue = m_linkHasValue ? key.toInteger() : 0;
    m_condition = QStringLiteral("(%1=%2)").arg(
        m_linkField, m_linkHasValue ? QString::number(m_linkValue) : QStringLiteral("Null"));
    if (!m_linkHasValue) {
        m_begin = m_end = 0; // matches no row
        return;
    }
    // Rows are sorted by the link field, nulls first: the view is one run.
    std::tie(m_begin, m_end) = orderRun(key);
}

std::pair<std::size_t, std::size_t> Dataset::orderRun(const Value& key) const
{
    if (m_keyedOrder) {
        if (key.isNull())
            return {0, m_orderNulls};
        const std::size_t first = m_orderNulls, last = m_orderKeys.size();
        if (m_fenceStale) {
            m_fence.clear();
            for (std::size_t i = first; i < last; i += kFenceStep)
                m_fence.push_back(m_orderKeys[i]);
            m_fenceStale = false;
        }
        const qint64 v = key.toInteger();
        // Block k starts at first + k * kFenceStep. The bound sought lies after
        // the start of the block before the first block that starts at or
        // beyond it, and no later than that block's start.
        const auto bound = [&](bool upper) {
            const auto f = upper ? std::upper_bound(m_fence.begin(), m_fence.end(), v)
                                 : std::lower_bound(m_fence.begin(), m_fence.end(), v);
            const std::size_t k = std::size_t(f - m_fence.begin());
            const std::size_t from = k ? first + (k - 1) * kFenceStep : first;
            const std::size_t to = std::min(last, first + k * kFenceStep);
            const auto lo = m_orderKeys.begin() + std::ptrdiff_t(from);
            const auto hi = m_orderKeys.begin() + std::ptrdiff_t(to);
            const auto it = upper ? std::upper_bound(lo, hi, v) : std::lower_bound(lo, hi, v);
            return std::size_t(it - m_orderKeys.begin());
        };
        return {bound(false), bound(true)};
    }
    // Only an integer column holds integer keys.
    if (m_orderColumn < 0 || !key.isInteger() ||
        m_rs.cells[size_t(m_orderColumn)].storage() != engine::Storage::Integer)
        return {0, 0};
    const engine::ColumnStore& col = m_rs.cells[size_t(m_orderColumn)];
    const qint64 v = key.toInteger();
    auto below = [&](std::uint32_t row, qint64 k) {
        return col.isNull(row) || col.integer(row) < k;
    };
    auto above = [&](qint64 k, std::uint32_t row) {
        return !col.isNull(row) && k < col.integer(row);
    };
    const auto begin = std::lower_bound(m_order.begin(), m_order.end(), v, below);
    const auto end = std::upper_bound(begin, m_order.end(), v, above);
    return {size_t(begin - m_order.begin()), size_t(end - m_order.begin())};
}

int Dataset::recordCount() const
{
    if (!isActive())
        return 0;
    return int(m_end - m_begin) + (m_state == State::Insert ? 1 : 0);
}

int Dataset::physicalRow(int viewRow) const
{
    if (m_state == State::Insert) {
        if (viewRow == m_insertPos)
            return -1;
        if (viewRow > m_insertPos)
            --viewRow;
    }
    return int(m_order[m_begin + size_t(viewRow)]);
}

Value Dataset::storedValue(int physRow, int column) const
{
    return m_rs.cells[size_t(column)].value(size_t(physRow));
}

Value Dataset::cellValue(int viewRow, int column) const
{
    if (isEditing() && viewRow == m_current)
        return m_buffer[size_t(column)];
    const int phys = physicalRow(viewRow);
    if (phys < 0)
        return {};
    return storedValue(phys, column);
}

Value Dataset::masterKey() const
{
    if (m_current < 0)
        return {};
    if (m_idColumn < 0)
        return {};
    return cellValue(m_current, m_idColumn);
}

int Dataset::findKey(int column, qint64 key) const
{
    if (m_keyIndexColumn != column) {
        m_keyIndex.clear();
        const engine::ColumnStore& col = m_rs.cells[size_t(column)];
        m_keyIndex.reserve(m_order.size());
        for (std::uint32_t row : m_order)
            if (!col.isNull(row))
                m_keyIndex.emplace(col.integer(row), row);
        m_keyIndexColumn = column;
    }
    const auto it = m_keyIndex.find(key);
    return it == m_keyIndex.end() ? -1 : int(it->second);
}

Value Dataset::lookupValue(const Field& field, int viewRow) const
{
    const LookupDef& def = *field.m_def.lookup;
    Dataset* target = def.dataset;
    if (!target || !target->isActive())
        return {};
    const Value key = m_fields[size_t(field.m_sourceIndex)]->valueAt(viewRow);
    if (!key.isInteger())
        return {};
    const int keyColumn = target->m_rs.indexOf(def.keyField);
    const int resultColumn = target->m_rs.indexOf(def.resultField);
    if (keyColumn < 0 || resultColumn < 0 ||
        target->m_rs.cells[size_t(keyColumn)].storage() != engine::Storage::Integer)
        return {};
    const int row = target->findKey(keyColumn, key.toInteger());
    if (row < 0)
        return {};
    const Value shown = target->storedValue(row, resultColumn);
    if (shown.isNull())
        return {};
    const QString text = formatValue(shown, target->m_rs.columns[size_t(resultColumn)].kind);
    return Value::text(text.left(kLookupSize));
}

void Dataset::touchLookups(const Field* written)
{
    // Writing any stored field of the row works out all of its lookups
    // again, and working one out finishes its lookup dataset's pending row.
    for (auto& f : m_fields) {
        if (!f->isLookup())
            continue;
        Dataset* target = f->m_def.lookup->dataset;
        if (target && target->isActive() && target != this)
            target->CheckBrowseMode();
        if (written) {
            Field* lf = f.get();
            notify([lf](DataLink* l) { l->recordChanged(lf); });
        }
    }
}

std::size_t Dataset::placeRow(std::uint32_t phys, std::size_t orderPos)
{
    // Keep the row order: a row whose order value no longer fits where it
    // stands moves to where it belongs.
    if (m_keyedOrder) {
        const Value key = storedValue(int(phys), m_orderColumn);
        const auto [first, last] = orderRun(key);
        orderPos = std::clamp(orderPos, first, last);
        m_order.insert(m_order.begin() + std::ptrdiff_t(orderPos), phys);
        m_orderKeys.insert(m_orderKeys.begin() + std::ptrdiff_t(orderPos),
                           key.isNull() ? 0 : key.toInteger());
        if (key.isNull())
            ++m_orderNulls;
        m_fenceStale = true;
        return orderPos;
    }
    if (m_orderColumn >= 0) {
        const engine::ColumnStore& col = m_rs.cells[size_t(m_orderColumn)];
        auto less = [&](std::uint32_t a, std::uint32_t b) {
            if (col.isNull(a) || col.isNull(b))
                return col.isNull(a) && !col.isNull(b);
            if (col.storage() == engine::Storage::Text)
                return col.text(a) < col.text(b);
            return col.integer(a) < col.integer(b);
        };
        const bool fitsLeft = orderPos == 0 || !less(phys, m_order[orderPos - 1]);
        const bool fitsRight = orderPos >= m_order.size() || !less(m_order[orderPos], phys);
        if (!fitsLeft || !fitsRight)
            orderPos = size_t(std::upper_bound(m_order.begin(), m_order.end(), phys, less) -
                              m_order.begin());
    }
    m_order.insert(m_order.begin() + std::ptrdiff_t(orderPos), phys);
    return orderPos;
}

void Dataset::eraseOrderAt(std::size_t orderPos)
{
    m_order.erase(m_order.begin() + std::ptrdiff_t(orderPos));
    if (!m_keyedOrder)
        return;
    m_orderKeys.erase(m_orderKeys.begin() + std::ptrdiff_t(orderPos));
    if (orderPos < m_orderNulls)
        --m_orderNulls;
    m_fenceStale = true;
}

// ---------------------------------------------------------------- moves

void Dataset::moveCurrent(int viewRow)
{
    const int count = recordCount();
    m_current = count == 0 ? -1 : std::clamp(viewRow, 0, count - 1);
    notify([](DataLink* l) { l->dataSetScrolled(); });
    notifyDetails();
}

void Dataset::MoveTo(int viewRow)
{
    checkActive();
    finishDetails();
    const int pendingNew = insertRow();
    const int before = recordCount();
    CheckBrowseMode();
    // The new row was dropped: the rows below it moved up by one.
    if (pendingNew >= 0 && recordCount() < before && viewRow > pendingNew)
        --viewRow;
    moveCurrent(viewRow);
}

void Dataset::MoveBy(int distance)
{
    checkActive();
    // The distance counts the rows as shown, an untouched new row among them:
    // MoveTo accounts for that row going away.
    MoveTo(m_current + distance);
}

void Dataset::First()
{
    MoveTo(0);
}

void Dataset::Last()
{
    checkActive();
    finishDetails();
    CheckBrowseMode();
    moveCurrent(recordCount() - 1);
}

void Dataset::Prior()
{
    MoveBy(-1);
}

void Dataset::Next()
{
    MoveBy(1);
}

// ---------------------------------------------------------------- editing

void Dataset::CheckBrowseMode()
{
    checkActive();
    if (!isEditing())
        return;
    updateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

void Dataset::Edit()
{
    checkActive();
    if (isEditing())
        return;
    if (recordCount() == 0) {
        Insert();
        return;
    }
    if (!canModify())
        failReadOnly();
    const int phys = physicalRow(m_current);
    for (size_t c = 0; c < m_buffer.size(); ++c)
        m_buffer[c] = storedValue(phys, int(c));
    std::fill(m_written.begin(), m_written.end(), 0);
    m_modified = false;
    m_state = State::Edit;
    notify([](DataLink* l) { l->editingChanged(); });
}

void Dataset::Insert()
{
    startInsert(false);
}

void Dataset::Append()
{
    // An append is an insert after the last row.
    startInsert(true);
}

void Dataset::startInsert(bool atEnd)
{
    checkActive();
    finishDetails();
    CheckBrowseMode();
    if (!canModify())
        failReadOnly();
    const int previous = m_current;
    m_insertPos = atEnd ? recordCount() : std::max(m_current, 0);
    m_state = State::Insert;
    m_current = m_insertPos;
    std::fill(m_buffer.begin(), m_buffer.end(), Value());
    std::fill(m_written.begin(), m_written.end(), 0);
    if (m_linkActive) {
        Field* link = findField(m_linkField);
        if (link && link->isReadOnly()) {
            m_state = State::Browse;
            m_current = previous;
            m_insertPos = -1;
            throw engine::DatabaseError(
                QStringLiteral("Field '%1' cannot be modified").arg(link->name()));
        }
        // The new row belongs to the master's current row; setting its key
        // is no change of the user's.
        m_buffer[size_t(m_linkColumn)] = m_masterDataset->masterKey();
        m_written[size_t(m_linkColumn)] = 1;
    }
    m_modified = false;
    notify([](DataLink* l) {
        l->dataSetChanged();
        l->editingChanged();
    });
    notifyDetails();
    touchLookups();
}

void Dataset::Post()
{
    if (!isEditing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    updateRecord();
    engine::Connection& conn = m_connection->engine();
    const QString& keyName = m_rs.columns[size_t(m_rs.keyColumn)].column;
    // Where the posted row stands in m_order afterwards.
    std::size_t at = m_begin + size_t(m_current);
    if (m_state == State::Edit) {
        const int phys = physicalRow(m_current);
        std::vector<engine::ColumnChange> changes;
        for (size_t c = 0; c < m_buffer.size(); ++c) {
            if (!m_written[c])
                continue;
            const engine::ColumnInfo& col = m_rs.columns[c];
            changes.push_back({col.column, col.kind, storedValue(phys, int(c)), m_buffer[c]});
        }
        if (!changes.empty()) {
            const Value key = storedValue(phys, m_rs.keyColumn);
            conn.updateRow(m_rs.baseTable, keyName, key.isInteger() ? key.toInteger() : 0, changes);
        }
        for (size_t c = 0; c < m_buffer.size(); ++c)
            if (m_written[c])
                m_rs.cells[c].set(size_t(phys), m_buffer[c]);
        if (m_keyIndexColumn >= 0 && m_written[size_t(m_keyIndexColumn)])
            m_keyIndexColumn = -1;
        // A changed order value may move the row.
        if (m_orderColumn >= 0 && m_written[size_t(m_orderColumn)]) {
            eraseOrderAt(at);
            at = placeRow(std::uint32_t(phys), at);
        }
    } else {
        std::vector<QString> columns;
        std::vector<Value> values;
        for (size_t c = 0; c < m_buffer.size(); ++c) {
            if (!m_written[c])
                continue;
            columns.push_back(m_rs.columns[c].column);
            values.push_back(m_buffer[c]);
        }
        const qint64 id = conn.insertRow(m_rs.baseTable, columns, values);
        m_buffer[size_t(m_rs.keyColumn)] = Value::integer(id);
        const std::uint32_t phys = std::uint32_t(m_rs.rowCount);
        for (size_t c = 0; c < m_buffer.size(); ++c)
            m_rs.cells[c].append(m_written[c] || int(c) == m_rs.keyColumn ? m_buffer[c] : Value());
        ++m_rs.rowCount;
        at = placeRow(phys, m_begin + size_t(m_insertPos));
        if (m_keyIndexColumn >= 0)
            m_keyIndex.emplace(id, phys);
    }
    m_state = State::Browse;
    m_insertPos = -1;
    m_modified = false;
    applyRange();
    // The posted row stays current where it is still in view.
    if (at >= m_begin && at < m_end)
        m_current = int(at - m_begin);
    else
        m_current = recordCount() > 0 ? 0 : -1;
    notify([](DataLink* l) {
        l->dataSetChanged();
        l->editingChanged();
    });
    notifyDetails();
    touchLookups();
    if (m_afterPost)
        m_afterPost(*this);
}

bool Dataset::refreshRowFrom(const Dataset& source)
{
    if (!isActive() || !source.isActive() || source.recNo() < 0 || m_rs.keyColumn < 0 ||
        source.m_rs.keyColumn < 0)
        return false;
    const Value key = source.cellValue(source.recNo(), source.m_rs.keyColumn);
    if (!key.isInteger())
        return false;
    const int row = findKey(m_rs.keyColumn, key.toInteger());
    if (row < 0 || (isEditing() && m_current >= 0 && physicalRow(m_current) == row))
        return false;
    const int sourceRow = source.physicalRow(source.recNo());
    if (sourceRow < 0)
        return false;
    for (size_t c = 0; c < m_rs.columns.size(); ++c) {
        if (int(c) == m_rs.keyColumn)
            continue;
        const int from = source.m_rs.indexOf(m_rs.columns[c].name);
        if (from < 0 || source.m_rs.cells[size_t(from)].storage() != m_rs.cells[c].storage())
            continue;
        m_rs.cells[c].set(size_t(row), source.storedValue(sourceRow, from));
    }
    notify([](DataLink* l) { l->dataSetChanged(); });
    return true;
}

int Dataset::fetchRows(const QString& field, qint64 value)
{
    checkActive();
    const int keyColumn = m_rs.keyColumn;
    if (keyColumn < 0)
        return 0;
    QString from;
    if (m_kind == Kind::Table) {
        from = engine::quoteIdentifier(m_table);
    } else {
        QString statement = engine::statementText(m_sql).trimmed();
        while (statement.endsWith(u';'))
            statement = statement.chopped(1).trimmed();
        from = u'(' + statement + u')';
    }
    const engine::ResultSet fresh = m_connection->engine().runQuery(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(from, engine::quoteIdentifier(field)),
        {Value::integer(value)});
    if (fresh.columns.size() != m_rs.columns.size())
        fail(QStringLiteral("The table's columns changed since the dataset was opened"));

    // Where the current row is, so that it stays current whatever moves.
    const int pendingNew = insertRow();
    const int currentPhys = m_current >= 0 && pendingNew < 0 ? physicalRow(m_current) : -1;
    const int editedPhys = m_state == State::Edit ? currentPhys : -1;
    int added = 0;
    for (std::size_t r = 0; r < fresh.rowCount; ++r) {
        const Value key = fresh.cells[size_t(keyColumn)].value(r);
        if (!key.isInteger())
            continue;
        const int row = findKey(keyColumn, key.toInteger());
        if (row >= 0) {
            if (row == editedPhys)
                continue;
            for (size_t c = 0; c < m_rs.columns.size(); ++c)
                m_rs.cells[c].set(size_t(row), coerce(fresh.cells[c].value(r), m_rs.columns[c].kind));
            continue;
        }
        const std::uint32_t phys = std::uint32_t(m_rs.rowCount);
        for (size_t c = 0; c < m_rs.columns.size(); ++c)
            m_rs.cells[c].append(coerce(fresh.cells[c].value(r), m_rs.columns[c].kind));
        ++m_rs.rowCount;
        placeRow(phys, m_order.size());
        // findKey() above left the index on the key column.
        m_keyIndex.emplace(key.toInteger(), phys);
        ++added;
    }
    applyRange();
    if (pendingNew >= 0) {
        m_insertPos = std::min(m_insertPos, int(m_end - m_begin));
        m_current = m_insertPos;
    } else if (currentPhys >= 0) {
        const auto begin = m_order.begin() + std::ptrdiff_t(m_begin);
        const auto end = m_order.begin() + std::ptrdiff_t(m_end);
        const auto at = std::find(begin, end, std::uint32_t(currentPhys));
        m_current = at == end ? (recordCount() > 0 ? 0 : -1) : int(at - begin);
    } else {
        m_current = recordCount() > 0 ? 0 : -1;
    }
    notify([](DataLink* l) { l->dataSetChanged(); });
    if (currentPhys < 0 && pendingNew < 0 && m_current >= 0)
        notifyDetails();
    return added;
}

void Dataset::Cancel()
{
    if (!isEditing())
        return;
    dropPendingRow();
    notify([](DataLink* l) {
        l->dataSetChanged();
        l->editingChanged();
    });
    notifyDetails();
    touchLookups();
}

void Dataset::dropPendingRow()
{
    const bool wasInsert = m_state == State::Insert;
    const int pos = m_insertPos;
    m_state = State::Browse;
    m_insertPos = -1;
    m_modified = false;
    std::fill(m_written.begin(), m_written.end(), 0);
    if (wasInsert) {
        const int count = recordCount();
        m_current = count == 0 ? -1 : std::min(pos, count - 1);
    }
}

void Dataset::Delete()
{
    checkActive();
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    if (recordCount() == 0)
        fail(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!canModify())
        failReadOnly();
    finishDetails();
    const int phys = physicalRow(m_current);
    const Value key = storedValue(phys, m_rs.keyColumn);
    m_connection->engine().deleteRow(m_rs.baseTable, m_rs.columns[size_t(m_rs.keyColumn)].column,
                                     key.isInteger() ? key.toInteger() : 0);
    eraseOrderAt(m_begin + size_t(m_current));
    if (m_keyIndexColumn >= 0)
        m_keyIndexColumn = -1;
    m_state = State::Browse;
    m_modified = false;
    std::fill(m_written.begin(), m_written.end(), 0);
    applyRange();
    const int count = recordCount();
    m_current = count == 0 ? -1 : std::min(m_current, count - 1);
    notify([](DataLink* l) {
        l->dataSetChanged();
        l->editingChanged();
    });
    notifyDetails();
    touchLookups();
}

// ---------------------------------------------------------------- master-detail

void Dataset::finishDetails()
{
    for (Dataset* d : m_details)
        if (d->isActive())
            d->CheckBrowseMode();
}

void Dataset::notifyDetails()
{
    for (Dataset* d : m_details)
        d->masterChanged();
}

void Dataset::masterChanged()
{
    if (!isActive())
        return;
    CheckBrowseMode();
    const QString previous = m_condition;
    const bool wasActive = m_linkActive;
    const size_t begin = m_begin, end = m_end;
    applyRange();
    if (wasActive && m_condition == previous && m_begin == begin && m_end == end)
        return;
    m_current = recordCount() > 0 ? 0 : -1;
    notify([](DataLink* l) { l->dataSetChanged(); });
    notifyDetails();
    touchLookups();
}

// ---------------------------------------------------------------- fields

Field* Dataset::findField(const QString& name) const
{
    for (const auto& f : m_fields)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field* Dataset::fieldByName(const QString& name) const
{
    Field* f = findField(name);
    if (!f)
        fail(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

std::size_t Dataset::memoryUsed() const
{
    return m_rs.memoryUsed() + m_order.capacity() * sizeof(std::uint32_t) +
           m_orderKeys.capacity() * sizeof(qint64) + m_fence.capacity() * sizeof(qint64) +
           m_keyIndex.size() * (sizeof(qint64) + sizeof(std::uint32_t) + 2 * sizeof(void*));
}

} // namespace data
