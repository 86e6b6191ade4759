#include "Dataset.h"

#include "DataLink.h"
#include "DataSource.h"
#include "DatabaseConnection.h"
#include "DatasetNotify.h"
#include "EngineError.h"
#include "FieldText.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace data {

using engine::Value;

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(QString name, Kind kind, DatabaseConnection* connection)
    : m_name(std::move(name)), m_kind(kind), m_connection(connection), m_link(*this),
      m_rows(kind == Kind::Table ? RowSource::Kind::Table : RowSource::Kind::Query, connection)
{
}

Dataset::~Dataset() = default;

void Dataset::fail(const QString& text) const
{
    throw engine::DatabaseError(m_name + QStringLiteral(": ") + text);
}

// The connection is asked for its reason only while connected, because engine() would otherwise
// connect and prompt for a login just to word an error.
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

bool Dataset::canModify() const
{
    return isActive() && !m_rows.snap.result().baseTable.isEmpty() &&
           m_rows.snap.keyColumn() >= 0 && m_connection && !m_connection->isReadOnly();
}

// ---------------------------------------------------------------- statement

void Dataset::clearSql()
{
    Close();
    m_rows.loader.source().lines().clear();
}

void Dataset::addSql(const QString& line)
{
    Close();
    m_rows.loader.source().lines() << line;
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
    engine::ResultSet columns = m_rows.loader.source().describe();
    m_fields = Field::declare(this, m_defs, columns);
    const int orderColumn = m_indexField.isEmpty() ? -1 : columns.indexOf(m_indexField);
    const int linkColumn = m_link.field().isEmpty() ? -1 : columns.indexOf(m_link.field());
    m_link.setColumn(linkColumn);
    m_idColumn = columns.indexOf(QStringLiteral("ID"));
    // A detail of a table finds its rows through the index of its link.
    const bool byKey = m_kind == Kind::Table && m_link.masterDataset() && linkColumn >= 0 &&
                       columns.cells[size_t(linkColumn)].storage() == engine::Storage::Integer &&
                       columns.keyColumn >= 0;
    m_rows.loader.reset(byKey ? columns.columns[size_t(linkColumn)].column : QString());
    // A list of its own, read front to back, is read in pieces as far as
    // it is looked at.
    const int key = columns.keyColumn;
    if (!m_link.masterDataset() && orderColumn < 0 && key >= 0 &&
        columns.cells[size_t(key)].storage() == engine::Storage::Integer &&
        m_rows.loader.source().canReadInPieces(columns.columns[size_t(key)].column))
        m_rows.loader.resetInPieces(columns.columns[size_t(key)].column);
    // Rows in the order of their key can be read on past a damaged page.
    if (key >= 0 && columns.cells[size_t(key)].storage() == engine::Storage::Integer)
        m_rows.loader.setKeyColumn(columns.columns[size_t(key)].column);
    m_edit.reset(columns.columns.size());
    m_rows.snap.assign(std::move(columns), orderColumn);
    m_state = State::Browse;
    m_rows.viewReady = false;
    m_rows.current = -1;
}

void Dataset::announceOpen()
{
    if (!isActive())
        return;
    notify([](DataLink* l) { l->activeChanged(); });
    touchLookups();
    m_link.notifyDetails();
}

void Dataset::needRows() const
{
    if (m_rows.viewReady || !isActive())
        return;
    // Asked while the connection waits for a lock, by a window painted
    // meanwhile: worked out once the wait is over, not from rows not read.
    if (m_connection && m_connection->isReadingPaused())
        return;
    // The view is worked out, and what it needs read, on the first request
    // for a row after opening (or after its master closed).
    applyRange();
    m_rows.current = recordCount() > 0 ? 0 : -1;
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
    m_rows.snap.clear();
    m_rows.loader.reset();
    m_rows.viewReady = false;
    m_rows.countChanged = false;
    m_fields.clear();
    m_idColumn = -1;
    m_rows.begin = m_rows.end = 0;
    m_rows.current = -1;
    m_rows.link = {};
    notify([](DataLink* l) { l->activeChanged(); });
    // Details of a closed master show all their rows again.
    for (Dataset* d : m_link.details()) {
        if (!d->isActive())
            continue;
        if (d->isEditing()) {
            d->dropPendingRow();
            d->notify([](DataLink* l) { l->editingChanged(); });
        }
        // Worked out, and read, when next asked for.
        d->m_rows.viewReady = false;
        d->m_rows.current = -1;
        d->notify([](DataLink* l) { l->dataSetChanged(); });
    }
}

// ---------------------------------------------------------------- view

int Dataset::recordCount() const
{
    if (!isActive())
        return 0;
    needRows();
    return int(m_rows.end - m_rows.begin + m_rows.loader.unread()) +
           (m_state == State::Insert ? 1 : 0);
}

bool Dataset::holdRow(std::size_t pos) const
{
    if (pos < m_rows.end)
        return true;
    if (m_rows.loader.unread() == 0)
        return false;
    readPieces(pos - m_rows.end + 1);
    return pos < m_rows.end;
}

void Dataset::readPieces(std::size_t count) const
{
    const int before = recordCount();
    try {
        m_rows.loader.readMore(m_rows.snap, count, m_name);
    } catch (...) {
        m_rows.end = m_rows.snap.size();
        m_rows.countChanged = m_rows.countChanged || recordCount() != before;
        throw;
    }
    m_rows.end = m_rows.snap.size();
    m_rows.countChanged = m_rows.countChanged || recordCount() != before;
}

void Dataset::readRest() const
{
    if (m_rows.loader.unread() > 0)
        readPieces(std::numeric_limits<std::size_t>::max());
}

bool Dataset::readAhead()
{
    if (!isActive() || !m_rows.viewReady)
        return false;
    const bool more = m_rows.loader.unread() > 0;
    if (more)
        holdRow(m_rows.end);
    if (std::exchange(m_rows.countChanged, false))
        notify([](DataLink* l) { l->dataSetChanged(); });
    return more && m_rows.loader.unread() > 0;
}

int Dataset::physicalRow(int viewRow) const
{
    if (m_state == State::Insert) {
        if (viewRow == m_insertPos)
            return -1;
        if (viewRow > m_insertPos)
            --viewRow;
    }
    // A row not read yet is read now; one that is not there after all (the
    // list was shorter than counted) shows nothing.
    const std::size_t pos = m_rows.begin + size_t(viewRow);
    if (!holdRow(pos))
        return -1;
    return int(m_rows.snap.rowAt(pos));
}

Value Dataset::storedValue(int physRow, int column) const
{
    return m_rows.snap.value(physRow, column);
}

Value Dataset::cellValue(int viewRow, int column) const
{
    if (isEditing() && viewRow == m_rows.current)
        return m_edit.value(size_t(column));
    const int phys = physicalRow(viewRow);
    if (phys < 0)
        return {};
    return storedValue(phys, column);
}

void Dataset::writeField(Field& field, Value v)
{
    m_edit.write(size_t(field.m_column), std::move(v));
    notify([&field](DataLink* l) { l->recordChanged(&field); });
    touchLookups(&field);
}

// ---------------------------------------------------------------- moves

void Dataset::moveCurrent(int viewRow)
{
    int count = recordCount();
    if (count > 0 && viewRow > 0) {
        // The row is read first: the list may turn out shorter than counted.
        physicalRow(std::min(viewRow, count - 1));
        count = recordCount();
    }
    m_rows.current = count == 0 ? -1 : std::clamp(viewRow, 0, count - 1);
    notify([](DataLink* l) { l->dataSetScrolled(); });
    // The details read the new row's rows, and their controls them, in one
    // read of the file.
    if (!m_link.details().empty() && m_connection)
        m_connection->readTogether([this] { m_link.notifyDetails(); });
}

void Dataset::MoveTo(int viewRow)
{
    checkRows();
    m_link.finishDetails();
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
    MoveTo(m_rows.current + distance);
}

void Dataset::First()
{
    MoveTo(0);
}

void Dataset::Last()
{
    checkRows();
    readRest();
    m_link.finishDetails();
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
        postWritten();
    else
        Cancel();
}

void Dataset::Edit()
{
    checkRows();
    if (isEditing())
        return;
    if (recordCount() == 0)
        postTypedMasterRow();
    if (recordCount() == 0) {
        Insert();
        return;
    }
    if (!canModify())
        failReadOnly();
    const int phys = physicalRow(m_rows.current);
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
    // A detail whose link the user could set gets a master row first; one
    // linked by its own key is refused below, the master left as it is.
    if (m_rows.link.active) {
        const Field* link = findField(m_link.field());
        if (link && !link->isReadOnly())
            needMasterRow();
    }
    m_link.finishDetails();
    CheckBrowseMode();
    if (!canModify())
        failReadOnly();
    if (atEnd)
        readRest();
    const int previous = m_rows.current;
    m_insertPos = atEnd ? recordCount() : std::max(m_rows.current, 0);
    m_state = State::Insert;
    m_rows.current = m_insertPos;
    m_edit.loadEmpty();
    if (m_rows.link.active) {
        Field* link = findField(m_link.field());
        if (link && link->isReadOnly()) {
            m_state = State::Browse;
            m_rows.current = previous;
            m_insertPos = -1;
            throw engine::DatabaseError(
                QStringLiteral("Field '%1' cannot be modified").arg(link->name()));
        }
        // The new row belongs to the master's current row; setting its key
        // is no change of the user's.
        m_edit.preset(size_t(m_link.column()), m_link.masterDataset()->masterKey());
    }
    tellRowsChanged();
}

void Dataset::Post()
{
    if (!isEditing())
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    updateRecord();
    postWritten();
}

void Dataset::postWritten()
{
    // A row of a detail that belongs to no master row would never be shown
    // again.
    if (m_rows.link.active && m_edit.value(size_t(m_link.column())).isNull())
        fail(
            QStringLiteral("Cannot post a row whose link field '%1' is empty").arg(m_link.field()));
    engine::Connection& conn = m_connection->engine();
    const engine::ResultSet& rs = m_rows.snap.result();
    const QString& keyName = rs.columns[size_t(rs.keyColumn)].column;
    // Where the posted row stands in the row order afterwards.
    std::size_t at = m_rows.begin + size_t(m_rows.current);
    if (m_state == State::Edit) {
        const int phys = physicalRow(m_rows.current);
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
        at = m_rows.snap.update(at, m_edit);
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
        at = m_rows.snap.add(m_rows.begin + size_t(m_insertPos), m_edit);
    }
    m_state = State::Browse;
    m_insertPos = -1;
    m_edit.clearMarks();
    applyRange();
    // The posted row stays current where it is still in view.
    if (at >= m_rows.begin && at < m_rows.end)
        m_rows.current = int(at - m_rows.begin);
    else
        m_rows.current = recordCount() > 0 ? 0 : -1;
    tellRowsChanged();
    if (m_afterPost)
        m_afterPost(*this);
}

void Dataset::Cancel()
{
    if (!isEditing())
        return;
    dropPendingRow();
    tellRowsChanged();
}

void Dataset::tellRowsChanged()
{
    notify([](DataLink* l) {
        l->dataSetChanged();
        l->editingChanged();
    });
    m_link.notifyDetails();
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
        m_rows.current = count == 0 ? -1 : std::min(pos, count - 1);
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
    m_link.finishDetails();
    const int phys = physicalRow(m_rows.current);
    const engine::ResultSet& rs = m_rows.snap.result();
    const Value key = storedValue(phys, rs.keyColumn);
    // Only the row as it was read is deleted: one another program changed
    // meanwhile is refused, as its update would be.
    std::vector<engine::ColumnValue> asRead;
    for (size_t c = 0; c < rs.columns.size(); ++c)
        if (int(c) != rs.keyColumn && !rs.columns[c].column.isEmpty())
            asRead.push_back({rs.columns[c].column, rs.columns[c].kind, storedValue(phys, int(c))});
    engine::Connection& conn = m_connection->engine();
    const qint64 id = key.isInteger() ? key.toInteger() : 0;
    // Before the transaction: what the hook does (a copy of the file) may
    // need to read the file while nothing of this connection writes it.
    if (m_beforeDelete)
        m_beforeDelete(*this, id);
    // The rows that go with it (the file deletes a student's parents, visits
    // and participation with the student) are counted as they are at that
    // moment: one added or removed since they were read refuses the delete.
    conn.transaction([&] {
        for (Dataset* d : m_link.details())
            d->checkRowsOfMaster(id);
        conn.deleteRow(rs.baseTable, rs.columns[size_t(rs.keyColumn)].column, id, asRead);
    });
    m_rows.snap.erase(m_rows.begin + size_t(m_rows.current));
    m_state = State::Browse;
    m_edit.clearMarks();
    applyRange();
    const int count = recordCount();
    m_rows.current = count == 0 ? -1 : std::min(m_rows.current, count - 1);
    tellRowsChanged();
    if (m_afterDelete)
        m_afterDelete(*this, id);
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
    return m_rows.snap.memoryUsed();
}

} // namespace data
