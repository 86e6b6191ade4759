#include "Dataset.h"

#include "DataLink.h"
#include "DataSource.h"
#include "DatasetNotify.h"
#include "EngineError.h"
#include "FieldText.h"

#include <algorithm>
#include <exception>
#include <limits>

// How a dataset follows its master, and what other datasets it reads through:
// the detail's view of its master's current row, the rows read again from the
// file, and the lookups.

namespace data {

using engine::Value;

void Dataset::setMaster(DataSource* master, const QString& linkField)
{
    m_link.setMaster(master, linkField);
    m_indexField = linkField;
}

void Dataset::applyRange() const
{
    const MasterLink::Shown shown = m_link.follow();
    m_rows.link = shown;
    // A view whose rows cannot be read shows none: it is not read again for
    // every question asked of it. One that met damage shows what could be
    // read, and then the damage is raised.
    std::exception_ptr damage;
    const auto readOrShowNothing = [this, &damage](const auto& read) {
        try {
            read();
        } catch (const engine::DamagedFileError&) {
            damage = std::current_exception();
        } catch (...) {
            m_rows.begin = m_rows.end = 0;
            m_rows.viewReady = true;
            throw;
        }
    };
    if (!shown.active) {
        readOrShowNothing([this] {
            if (m_rows.loader.readsInPieces())
                m_rows.loader.readFirst(m_rows.snap, m_name);
            else
                m_rows.loader.readAll(m_rows.snap, m_name);
        });
        m_rows.begin = 0;
        m_rows.end = m_rows.snap.size();
        m_rows.viewReady = true;
        if (damage)
            std::rethrow_exception(damage);
        return;
    }
    if (!shown.key) {
        m_rows.begin = m_rows.end = 0; // matches no row
        m_rows.viewReady = true;
        return;
    }
    readOrShowNothing([&] { m_rows.loader.readKey(m_rows.snap, *shown.key, m_name); });
    // Rows are sorted by the link field, nulls first: the view is one run.
    std::tie(m_rows.begin, m_rows.end) = m_rows.snap.run(Value::integer(*shown.key));
    m_rows.viewReady = true;
    if (damage)
        std::rethrow_exception(damage);
}

QString Dataset::filterText() const
{
    needRows();
    return m_link.filterText(m_rows.link);
}

void Dataset::postTypedMasterRow()
{
    Dataset* master = m_link.masterDataset();
    if (!m_rows.link.active || master->state() != State::Insert)
        return;
    // Posted with its own checks; if they refuse it, the failure stops what
    // asked for it.
    master->updateRecord();
    if (master->isModified())
        master->postWritten();
}

void Dataset::needMasterRow()
{
    postTypedMasterRow();
    const Dataset* master = m_link.masterDataset();
    if (master->masterKey().isNull())
        fail(QStringLiteral("Cannot insert a row: %1 has no current row to link it to")
                 .arg(master->name()));
}

Value Dataset::masterKey() const
{
    needRows();
    if (m_rows.current < 0)
        return {};
    if (m_idColumn < 0)
        return {};
    return cellValue(m_rows.current, m_idColumn);
}

int Dataset::locate(const QString& fieldName, const Value& key) const
{
    const Field* f = fieldByName(fieldName);
    if (!isActive() || f->isLookup())
        return -1;
    needRows();
    readRest();
    return viewRowAt(m_rows.snap.position(f->m_column, key, m_rows.begin, m_rows.end));
}

int Dataset::locateKey(qint64 key) const
{
    if (!isActive() || m_idColumn < 0)
        return -1;
    needRows();
    const qint64 next = m_rows.loader.nextKey();
    if (m_rows.loader.readsInPieces() && m_rows.loader.unread() > 0 && key >= next) {
        // Keys are distinct integers: this many rows more reach past `key`.
        const quint64 distance = quint64(key) - quint64(next) + 1;
        readPieces(distance > std::numeric_limits<std::size_t>::max() / 2
                       ? std::numeric_limits<std::size_t>::max()
                       : std::size_t(distance));
    }
    return viewRowAt(
        m_rows.snap.position(m_idColumn, Value::integer(key), m_rows.begin, m_rows.end));
}

int Dataset::viewRowAt(std::size_t pos) const
{
    if (pos >= m_rows.end)
        return -1;
    int viewRow = int(pos - m_rows.begin);
    if (m_state == State::Insert && viewRow >= m_insertPos)
        ++viewRow;
    return viewRow;
}

Value Dataset::lookupValue(const Field& field, int viewRow) const
{
    const LookupDef& def = *field.m_def.lookup;
    Dataset* target = def.dataset;
    if (!target || !target->isActive())
        return {};
    target->needRows();
    target->readRest();
    const Value key = m_fields[size_t(field.m_sourceIndex)]->valueAt(viewRow);
    return target->m_rows.snap.lookupText(def.keyField, key, def.resultField, def.besideField);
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

bool Dataset::refreshRowFrom(const Dataset& source)
{
    const int keyColumn = m_rows.snap.keyColumn();
    if (!isActive() || !source.isActive() || source.recNo() < 0 || keyColumn < 0 ||
        source.m_rows.snap.keyColumn() < 0)
        return false;
    const Value key = source.cellValue(source.recNo(), source.m_rows.snap.keyColumn());
    if (!key.isInteger())
        return false;
    const int row = m_rows.snap.findRow(keyColumn, key);
    if (row < 0 || (isEditing() && m_rows.current >= 0 && physicalRow(m_rows.current) == row))
        return false;
    const int sourceRow = source.physicalRow(source.recNo());
    if (sourceRow < 0)
        return false;
    m_rows.snap.copyRow(row, source.m_rows.snap, sourceRow);
    notify([](DataLink* l) { l->dataSetChanged(); });
    return true;
}

int Dataset::fetchRows(const QString& field, qint64 value)
{
    checkRows();
    if (m_rows.snap.keyColumn() < 0)
        return 0;
    // The rows read again go where a full read puts them.
    readRest();
    const engine::ResultSet fresh = m_rows.loader.source().readWhere(field, value);
    if (fresh.columns.size() != m_rows.snap.columns().size())
        fail(QStringLiteral("The table's columns changed since the dataset was opened"));
    return takeRows(fresh, field, value);
}

int Dataset::takeRowFrom(const Dataset& source)
{
    checkRows();
    const int keyColumn = m_rows.snap.keyColumn();
    const Snapshot& from = source.m_rows.snap;
    if (keyColumn < 0 || !source.isActive() || source.recNo() < 0 || from.keyColumn() < 0)
        return 0;
    const int fromRow = source.physicalRow(source.recNo());
    if (fromRow < 0)
        return 0;
    const Value key = from.value(fromRow, from.keyColumn());
    if (!key.isInteger())
        return 0;
    const QString& keyName = m_rows.snap.columns()[size_t(keyColumn)].name;
    // A column the source lacks is known only to the file.
    const std::optional<engine::ResultSet> row = m_rows.snap.rowFrom(from, fromRow);
    if (!row)
        return fetchRows(keyName, key.toInteger());
    readRest();
    return takeRows(*row, keyName, key.toInteger());
}

int Dataset::takeRows(const engine::ResultSet& fresh, const QString& field, qint64 value)
{
    // Where the current row is, so that it stays current whatever moves.
    const int pendingNew = insertRow();
    const int currentPhys =
        m_rows.current >= 0 && pendingNew < 0 ? physicalRow(m_rows.current) : -1;
    const int editedPhys = m_state == State::Edit ? currentPhys : -1;
    const int added = m_rows.snap.merge(fresh, Snapshot::Held::Replace, editedPhys);
    if (field.compare(m_link.field(), Qt::CaseInsensitive) == 0)
        m_rows.loader.noteKeyRead(value);
    keepCurrent(pendingNew, currentPhys);
    return added;
}

int Dataset::forgetRows(const QString& field, qint64 value)
{
    if (!isActive())
        return 0;
    needRows();
    const int column = m_rows.snap.indexOf(field);
    if (column < 0)
        return 0;
    const int pendingNew = insertRow();
    const int currentPhys =
        m_rows.current >= 0 && pendingNew < 0 ? physicalRow(m_rows.current) : -1;
    const int editedPhys = m_state == State::Edit ? currentPhys : -1;
    int gone = 0;
    // From the end, so that the positions still to look at stay where they are.
    for (std::size_t pos = m_rows.snap.size(); pos-- > 0;) {
        const int row = int(m_rows.snap.rowAt(pos));
        const Value held = m_rows.snap.value(row, column);
        if (row != editedPhys && held.isInteger() && held.toInteger() == value) {
            m_rows.snap.erase(pos);
            ++gone;
        }
    }
    if (gone > 0)
        keepCurrent(pendingNew, currentPhys);
    return gone;
}

void Dataset::keepCurrent(int pendingNew, int currentPhys)
{
    applyRange();
    if (pendingNew >= 0) {
        m_insertPos = std::min(m_insertPos, int(m_rows.end - m_rows.begin));
        m_rows.current = m_insertPos;
    } else if (currentPhys >= 0) {
        const std::size_t at =
            m_rows.snap.order().find(std::uint32_t(currentPhys), m_rows.begin, m_rows.end);
        m_rows.current = at == m_rows.end ? (recordCount() > 0 ? 0 : -1) : int(at - m_rows.begin);
    } else {
        m_rows.current = recordCount() > 0 ? 0 : -1;
    }
    notify([](DataLink* l) { l->dataSetChanged(); });
    if (currentPhys < 0 && pendingNew < 0 && m_rows.current >= 0)
        m_link.notifyDetails();
}

void Dataset::checkRowsOfMaster(qint64 masterKey)
{
    if (!isActive())
        return;
    // What the detail holds of the master's current row is read if it was
    // not yet.
    needRows();
    const engine::ResultSet& rs = m_rows.snap.result();
    // A detail on the master's own table shows the master's row itself.
    if (!m_rows.link.active || rs.keyColumn < 0 ||
        rs.baseTable.compare(m_link.masterDataset()->m_rows.snap.result().baseTable,
                             Qt::CaseInsensitive) == 0)
        return;
    std::vector<qint64> held;
    const auto [begin, end] = m_rows.snap.run(Value::integer(masterKey));
    for (std::size_t pos = begin; pos < end; ++pos) {
        const Value key = storedValue(int(m_rows.snap.rowAt(pos)), rs.keyColumn);
        if (key.isInteger())
            held.push_back(key.toInteger());
    }
    const engine::ResultSet stored =
        m_rows.loader.source().readWhere(rs.columns[size_t(m_link.column())].column, masterKey);
    std::vector<qint64> inFile;
    for (std::size_t r = 0; r < stored.rowCount; ++r) {
        const Value key = stored.cells[size_t(rs.keyColumn)].value(r);
        inFile.push_back(key.isInteger() ? key.toInteger() : 0);
    }
    std::sort(held.begin(), held.end());
    std::sort(inFile.begin(), inFile.end());
    if (held != inFile)
        fail(QStringLiteral("Rows that belong to this row were changed by another user since "
                            "they were read; nothing was deleted"));
}

void Dataset::masterChanged()
{
    if (!isActive())
        return;
    CheckBrowseMode();
    // A view nothing has asked for yet is worked out when asked, for the
    // master's new row.
    if (m_rows.viewReady) {
        const MasterLink::Shown previous = m_rows.link;
        const size_t begin = m_rows.begin, end = m_rows.end;
        try {
            applyRange();
        } catch (...) {
            // Shown empty rather than with the last master row's rows.
            m_rows.current = -1;
            notify([](DataLink* l) { l->dataSetChanged(); });
            throw;
        }
        if (previous.active && previous == m_rows.link && m_rows.begin == begin &&
            m_rows.end == end)
            return;
        m_rows.current = recordCount() > 0 ? 0 : -1;
    }
    notify([](DataLink* l) { l->dataSetChanged(); });
    m_link.notifyDetails();
    touchLookups();
}

} // namespace data
