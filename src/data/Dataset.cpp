#include "Dataset.h"

#include "DataLink.h"
#include "DataSource.h"
#include "DatabaseConnection.h"
#include "EngineError.h"
#include "FieldText.h"

#include <algorithm>
#include <exception>

namespace data {

using engine::Value;

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(QString name, Kind kind, DatabaseConnection* connection)
    : m_name(std::move(name)), m_kind(kind), m_connection(connection),
      m_loader(kind == Kind::Table ? RowSource::Kind::Table : RowSource::Kind::Query, connection)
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

void Dataset::checkRows() const
{
    checkActive();
    needRows();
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
    return isActive() && !m_snap.result().baseTable.isEmpty() && m_snap.keyColumn() >= 0 &&
           m_connection &&
           !m_connection->isReadOnly();
}

// ---------------------------------------------------------------- statement

void Dataset::clearSql()
{
    Close();
    m_loader.source().lines().clear();
}

void Dataset::addSql(const QString& line)
{
    Close();
    m_loader.source().lines() << line;
}

// ---------------------------------------------------------------- open, close

void Dataset::Open()
{
    if (isActive())
        return;
    openQuietly();
    announceOpen();
}

void Dataset::openQuietly()
{
    if (isActive())
        return;
    engine::ResultSet columns = m_loader.source().describe();
    m_fields = Field::declare(this, m_defs, columns);
    const int orderColumn = m_indexField.isEmpty() ? -1 : columns.indexOf(m_indexField);
    m_linkColumn = m_linkField.isEmpty() ? -1 : columns.indexOf(m_linkField);
    m_idColumn = columns.indexOf(QStringLiteral("ID"));
    // A detail of a table finds its rows through the index of its link.
    const bool byKey = m_kind == Kind::Table && m_masterDataset && m_linkColumn >= 0 &&
                       columns.cells[size_t(m_linkColumn)].storage() == engine::Storage::Integer &&
                       columns.keyColumn >= 0;
    m_loader.reset(byKey ? columns.columns[size_t(m_linkColumn)].column : QString());
    m_edit.reset(columns.columns.size());
    m_snap.assign(std::move(columns), orderColumn);
    m_state = State::Browse;
    m_viewReady = false;
    m_current = -1;
}

void Dataset::announceOpen()
{
    if (!isActive())
        return;
    notify([](DataLink* l) { l->activeChanged(); });
    touchLookups();
    notifyDetails();
}

void Dataset::needRows() const
{
    if (m_viewReady || !isActive())
        return;
    // What the view needs is read on the first request for a row: the rows
    // are the dataset's from its opening on, whenever they are read.
    auto* self = const_cast<Dataset*>(this);
    self->applyRange();
    self->m_current = recordCount() > 0 ? 0 : -1;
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
    m_snap.clear();
    m_loader.reset();
    m_viewReady = false;
    m_fields.clear();
    m_idColumn = -1;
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
        // Worked out, and read, when next asked for.
        d->m_viewReady = false;
        d->m_current = -1;
        d->notify([](DataLink* l) { l->dataSetChanged(); });
    }
}

// ---------------------------------------------------------------- view

void Dataset::applyRange()
{
    Dataset* master = m_masterDataset;
    m_linkActive = master && master->isActive() && m_linkColumn >= 0;
    // A view whose rows cannot be read shows none: it is not read again for
    // every question asked of it.
    const auto readOrShowNothing = [this](const auto& read) {
        try {
            read();
        } catch (...) {
            m_begin = m_end = 0;
            m_viewReady = true;
            throw;
        }
    };
    if (!m_linkActive) {
        m_condition.clear();
        readOrShowNothing([this] { m_loader.readAll(m_snap, m_name); });
        m_begin = 0;
        m_end = m_snap.size();
        m_viewReady = true;
        return;
    }
    const Value key = master->masterKey();
    m_condition = QStringLiteral("(%1=%2)").arg(
        m_linkField, key.isInteger() ? QString::number(key.toInteger()) : QStringLiteral("Null"));
    if (!key.isInteger()) {
        m_begin = m_end = 0; // matches no row
        m_viewReady = true;
        return;
    }
    readOrShowNothing([&] { m_loader.readKey(m_snap, key.toInteger(), m_name); });
    // Rows are sorted by the link field, nulls first: the view is one run.
    std::tie(m_begin, m_end) = m_snap.run(key);
    m_viewReady = true;
}

int Dataset::recordCount() const
{
    if (!isActive())
        return 0;
    needRows();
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
    return int(m_snap.rowAt(m_begin + size_t(viewRow)));
}

Value Dataset::storedValue(int physRow, int column) const
{
    return m_snap.value(physRow, column);
}

Value Dataset::cellValue(int viewRow, int column) const
{
    if (isEditing() && viewRow == m_current)
        return m_edit.value(size_t(column));
    const int phys = physicalRow(viewRow);
    if (phys < 0)
        return {};
    return storedValue(phys, column);
}

Value Dataset::masterKey() const
{
    needRows();
    if (m_current < 0)
        return {};
    if (m_idColumn < 0)
        return {};
    return cellValue(m_current, m_idColumn);
}

int Dataset::locate(const QString& fieldName, const Value& key) const
{
    const Field* f = fieldByName(fieldName);
    if (!isActive() || f->isLookup())
        return -1;
    needRows();
    const std::size_t pos = m_snap.position(f->m_column, key, m_begin, m_end);
    if (pos >= m_end)
        return -1;
    int viewRow = int(pos - m_begin);
    if (m_state == State::Insert && viewRow >= m_insertPos)
        ++viewRow;
    return viewRow;
}

void Dataset::writeField(Field& field, Value v)
{
    m_edit.write(size_t(field.m_column), std::move(v));
    notify([&field](DataLink* l) { l->recordChanged(&field); });
    touchLookups(&field);
}

Value Dataset::lookupValue(const Field& field, int viewRow) const
{
    const LookupDef& def = *field.m_def.lookup;
    Dataset* target = def.dataset;
    if (!target || !target->isActive())
        return {};
    target->needRows();
    const Value key = m_fields[size_t(field.m_sourceIndex)]->valueAt(viewRow);
    const std::optional<QString> text = target->m_snap.lookupText(def.keyField, key, def.resultField);
    return text ? Value::text(text->left(kLookupSize)) : Value();
}

void Dataset::touchLookups(const Field* written)
{
    // Writing any stored field of the row works out all of its lookups
    // again, and working one out finishes its lookup dataset's pending row.
    for (auto& f : m_fields) {
        if (!f->isLookup())
            continue;
        Dataset* target = f->m_def.lookup->dataset;
        if (target && target->isActive() && target != this) {
            target->needRows();
            target->CheckBrowseMode();
        }
        if (written) {
            Field* lf = f.get();
            notify([lf](DataLink* l) { l->recordChanged(lf); });
        }
    }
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
    checkRows();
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
    checkRows();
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
    checkRows();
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
    if (m_edit.isModified())
        Post();
    else
        Cancel();
}

void Dataset::Edit()
{
    checkRows();
    if (isEditing())
        return;
    if (recordCount() == 0) {
        Insert();
        return;
    }
    if (!canModify())
        failReadOnly();
    const int phys = physicalRow(m_current);
    m_edit.load([&](size_t c) { return storedValue(phys, int(c)); });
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
    checkRows();
    finishDetails();
    CheckBrowseMode();
    if (!canModify())
        failReadOnly();
    const int previous = m_current;
    m_insertPos = atEnd ? recordCount() : std::max(m_current, 0);
    m_state = State::Insert;
    m_current = m_insertPos;
    m_edit.loadEmpty();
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
        m_edit.preset(size_t(m_linkColumn), m_masterDataset->masterKey());
    }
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
    const engine::ResultSet& rs = m_snap.result();
    const QString& keyName = rs.columns[size_t(rs.keyColumn)].column;
    // Where the posted row stands in the row order afterwards.
    std::size_t at = m_begin + size_t(m_current);
    if (m_state == State::Edit) {
        const int phys = physicalRow(m_current);
        std::vector<engine::ColumnChange> changes;
        for (size_t c = 0; c < m_edit.columns(); ++c) {
            if (!m_edit.isWritten(c))
                continue;
            const engine::ColumnInfo& col = rs.columns[c];
            changes.push_back({col.column, col.kind, storedValue(phys, int(c)), m_edit.value(c)});
        }
        if (!changes.empty()) {
            const Value key = storedValue(phys, rs.keyColumn);
            conn.updateRow(rs.baseTable, keyName, key.isInteger() ? key.toInteger() : 0, changes);
        }
        at = m_snap.update(at, m_edit);
    } else {
        std::vector<QString> columns;
        std::vector<Value> values;
        for (size_t c = 0; c < m_edit.columns(); ++c) {
            if (!m_edit.isWritten(c))
                continue;
            columns.push_back(rs.columns[c].column);
            values.push_back(m_edit.value(c));
        }
        const qint64 id = conn.insertRow(rs.baseTable, columns, values);
        m_edit.setKey(size_t(rs.keyColumn), Value::integer(id));
        at = m_snap.add(m_begin + size_t(m_insertPos), m_edit);
    }
    m_state = State::Browse;
    m_insertPos = -1;
    m_edit.clearMarks();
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
    const int keyColumn = m_snap.keyColumn();
    if (!isActive() || !source.isActive() || source.recNo() < 0 || keyColumn < 0 ||
        source.m_snap.keyColumn() < 0)
        return false;
    const Value key = source.cellValue(source.recNo(), source.m_snap.keyColumn());
    if (!key.isInteger())
        return false;
    const int row = m_snap.findRow(keyColumn, key);
    if (row < 0 || (isEditing() && m_current >= 0 && physicalRow(m_current) == row))
        return false;
    const int sourceRow = source.physicalRow(source.recNo());
    if (sourceRow < 0)
        return false;
    m_snap.copyRow(row, source.m_snap, sourceRow);
    notify([](DataLink* l) { l->dataSetChanged(); });
    return true;
}

int Dataset::fetchRows(const QString& field, qint64 value)
{
    checkRows();
    if (m_snap.keyColumn() < 0)
        return 0;
    const engine::ResultSet fresh = m_loader.source().readWhere(field, value);
    if (fresh.columns.size() != m_snap.columns().size())
        fail(QStringLiteral("The table's columns changed since the dataset was opened"));

    // Where the current row is, so that it stays current whatever moves.
    const int pendingNew = insertRow();
    const int currentPhys = m_current >= 0 && pendingNew < 0 ? physicalRow(m_current) : -1;
    const int editedPhys = m_state == State::Edit ? currentPhys : -1;
    const int added = m_snap.merge(fresh, editedPhys);
    if (field.compare(m_linkField, Qt::CaseInsensitive) == 0)
        m_loader.noteKeyRead(value);
    applyRange();
    if (pendingNew >= 0) {
        m_insertPos = std::min(m_insertPos, int(m_end - m_begin));
        m_current = m_insertPos;
    } else if (currentPhys >= 0) {
        const std::size_t at = m_snap.order().find(std::uint32_t(currentPhys), m_begin, m_end);
        m_current = at == m_end ? (recordCount() > 0 ? 0 : -1) : int(at - m_begin);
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
    m_edit.clearMarks();
    if (wasInsert) {
        const int count = recordCount();
        m_current = count == 0 ? -1 : std::min(pos, count - 1);
    }
}

void Dataset::Delete()
{
    checkRows();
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
    const engine::ResultSet& rs = m_snap.result();
    const Value key = storedValue(phys, rs.keyColumn);
    m_connection->engine().deleteRow(rs.baseTable, rs.columns[size_t(rs.keyColumn)].column,
                                     key.isInteger() ? key.toInteger() : 0);
    m_snap.erase(m_begin + size_t(m_current));
    m_state = State::Browse;
    m_edit.clearMarks();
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
    // Every detail follows the master, also when one of them cannot read its
    // rows; the first failure is raised after.
    std::exception_ptr failure;
    for (Dataset* d : m_details) {
        try {
            d->masterChanged();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void Dataset::masterChanged()
{
    if (!isActive())
        return;
    CheckBrowseMode();
    if (!m_viewReady) {
        // Nothing has asked for this detail's rows yet: whoever asks gets
        // those of the master's new row.
        notify([](DataLink* l) { l->dataSetChanged(); });
        notifyDetails();
        touchLookups();
        return;
    }
    const QString previous = m_condition;
    const bool wasActive = m_linkActive;
    const size_t begin = m_begin, end = m_end;
    try {
        applyRange();
    } catch (...) {
        // Shown empty rather than with the last master row's rows.
        m_current = -1;
        notify([](DataLink* l) { l->dataSetChanged(); });
        throw;
    }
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
    return m_snap.memoryUsed();
}

} // namespace data
