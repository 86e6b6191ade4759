#include "Dataset.h"

#include "DataLink.h"
#include "DataSource.h"
#include "DatasetNotify.h"
#include "FieldText.h"

#include <algorithm>
#include <exception>

// How a dataset follows its master, and what other datasets it reads through:
// the detail's view of its master's current row, the rows read again from the
// file, and the lookups.

namespace data {

using engine::Value;

void Dataset::setMaster(DataSource* master, const QString& linkField)
{
    m_master = master;
    m_masterDataset = master ? master->dataset() : nullptr;
    m_linkField = linkField;
    m_indexField = linkField;
    if (m_masterDataset)
        m_masterDataset->m_details.push_back(this);
}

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
        m_linkKey.reset();
        m_linkKeyKnown = false;
        readOrShowNothing([this] {
            if (m_loader.readsInPieces())
                m_loader.readFirst(m_snap, m_name);
            else
                m_loader.readAll(m_snap, m_name);
        });
        m_begin = 0;
        m_end = m_snap.size();
        m_viewReady = true;
        return;
    }
    const Value key = master->masterKey();
    m_linkKey = key.isInteger() ? std::optional<qint64>(key.toInteger()) : std::nullopt;
    m_linkKeyKnown = true;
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

QString Dataset::filterText() const
{
    needRows();
    if (!m_linkKeyKnown)
        return {};
    return QStringLiteral("(%1=%2)").arg(
        m_linkField, m_linkKey ? QString::number(*m_linkKey) : QStringLiteral("Null"));
}

void Dataset::postTypedMasterRow()
{
    Dataset* master = m_masterDataset;
    if (!m_linkActive || master->state() != State::Insert)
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
    if (m_masterDataset->masterKey().isNull())
        fail(QStringLiteral("Cannot insert a row: %1 has no current row to link it to")
                 .arg(m_masterDataset->name()));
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
    readRest();
    const std::size_t pos = m_snap.position(f->m_column, key, m_begin, m_end);
    if (pos >= m_end)
        return -1;
    int viewRow = int(pos - m_begin);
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
    return target->m_snap.lookupText(def.keyField, key, def.resultField, def.besideField);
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
    // The rows read again go where a full read puts them.
    readRest();
    const engine::ResultSet fresh = m_loader.source().readWhere(field, value);
    if (fresh.columns.size() != m_snap.columns().size())
        fail(QStringLiteral("The table's columns changed since the dataset was opened"));

    // Where the current row is, so that it stays current whatever moves.
    const int pendingNew = insertRow();
    const int currentPhys = m_current >= 0 && pendingNew < 0 ? physicalRow(m_current) : -1;
    const int editedPhys = m_state == State::Edit ? currentPhys : -1;
    const int added = m_snap.merge(fresh, Snapshot::Held::Replace, editedPhys);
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

void Dataset::checkRowsOfMaster(qint64 masterKey)
{
    if (!isActive())
        return;
    // What the detail holds of the master's current row is read if it was
    // not yet.
    needRows();
    const engine::ResultSet& rs = m_snap.result();
    // A detail on the master's own table shows the master's row itself.
    if (!m_linkActive || rs.keyColumn < 0 ||
        rs.baseTable.compare(m_masterDataset->m_snap.result().baseTable, Qt::CaseInsensitive) == 0)
        return;
    std::vector<qint64> held;
    const auto [begin, end] = m_snap.run(Value::integer(masterKey));
    for (std::size_t pos = begin; pos < end; ++pos) {
        const Value key = storedValue(int(m_snap.rowAt(pos)), rs.keyColumn);
        if (key.isInteger())
            held.push_back(key.toInteger());
    }
    const engine::ResultSet stored =
        m_loader.source().readWhere(rs.columns[size_t(m_linkColumn)].column, masterKey);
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
    // A view nothing has asked for yet is worked out when asked, for the
    // master's new row.
    if (m_viewReady) {
        const std::optional<qint64> previous = m_linkKey;
        const bool previousKnown = m_linkKeyKnown;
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
        if (wasActive && previousKnown == m_linkKeyKnown && m_linkKey == previous &&
            m_begin == begin && m_end == end)
            return;
        m_current = recordCount() > 0 ? 0 : -1;
    }
    notify([](DataLink* l) { l->dataSetChanged(); });
    notifyDetails();
    touchLookups();
}

} // namespace data
