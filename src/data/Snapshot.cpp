/*
 * Keeps a result set in memory, finds its rows by key and applies edits and fresh reads to it. The
 * cells sit in columns under a row number that does not change while the result set is held;
 * m_order lists those numbers in the order shown, so a position and a row are different things.
 * m_keys finds rows by integer values, and m_maxKey spares merge() look-ups. A row's cells are
 * written before the row is placed, because its place depends on them.
 */
#include "Snapshot.h"

#include "FieldText.h"

#include <algorithm>

namespace data {

using engine::Storage;
using engine::Value;

namespace {

// `key` in the form a column of `storage` holds, or a missing value when no
// stored value can equal it.
Value comparableKey(const Value& key, Storage storage)
{
    switch (storage) {
    // 3.0 becomes 3, while 3.5 gives a missing value. The range is tested before the cast, which
    // is undefined outside it; the upper bound is left out because it is one more than the largest
    // qint64.
    case Storage::Integer:
        if (key.isInteger())
            return key;
        // A real stands for an integer only when it is one, within range.
        if (key.isReal() && key.toReal() >= -9223372036854775808.0 &&
            key.toReal() < 9223372036854775808.0 && double(qint64(key.toReal())) == key.toReal())
            return Value::integer(qint64(key.toReal()));
        return {};
    case Storage::Float:
        if (key.isInteger())
            return Value::real(double(key.toInteger()));
        return key.isReal() ? key : Value();
    case Storage::DateTime:
        return key.isDateTime() ? key : Value();
    case Storage::Text:
        return key.isText() ? key : Value();
    }
    return {};
}

// Whether the cell holds `key`, given in comparableKey()'s form.
bool holds(const engine::ColumnStore& col, std::uint32_t row, const Value& key)
{
    if (col.isNull(row))
        return false;
    switch (col.storage()) {
    case Storage::Integer:
        return col.integer(row) == key.toInteger();
    case Storage::Float:
        return col.real(row) == key.toReal();
    // A date and time is held in the column's integers.
    case Storage::DateTime:
        return col.integer(row) == key.toDateTime();
    case Storage::Text:
        return col.text(row) == key.toText();
    }
    return false;
}

} // namespace

void Snapshot::assign(engine::ResultSet rows, int orderColumn)
{
    // The order is sorted by a column of the new rows, so these are moved in first; with no order
    // column sort() gets null. Nothing of the old keys may stay, so the index is dropped and the
    // highest key is counted anew.
    m_keys.invalidate();
    m_rs = std::move(rows);
    m_orderColumn = orderColumn;
    m_order.sort(orderColumn < 0 ? nullptr : &m_rs.cells[std::size_t(orderColumn)], m_rs.rowCount);
    m_maxKey.reset();
    for (std::size_t r = 0; r < m_rs.rowCount; ++r)
        noteKey(std::uint32_t(r));
}

// Raises the highest key and never lowers it: keys 3, 9, 5 leave it at 9. One that is too high
// only costs merge() a look-up, while one that is too low would let it add a held row again.
void Snapshot::noteKey(std::uint32_t row)
{
    const int key = m_rs.keyColumn;
    if (key < 0)
        return;
    const engine::ColumnStore& column = m_rs.cells[std::size_t(key)];
    if (column.storage() != Storage::Integer || column.isNull(row))
        return;
    const qint64 v = column.integer(row);
    if (!m_maxKey || v > *m_maxKey)
        m_maxKey = v;
}

void Snapshot::clear()
{
    m_keys.invalidate();
    m_order.clear();
    m_rs = engine::ResultSet();
    m_orderColumn = -1;
    m_maxKey.reset();
}

// Gives a row number, not a position, or -1 when no row listed in the order holds the key.
int Snapshot::findRow(int column, const Value& key) const
{
    const engine::ColumnStore& col = m_rs.cells[std::size_t(column)];
    const Value k = comparableKey(key, col.storage());
    if (k.isNull())
        return -1;
    if (col.storage() == Storage::Integer)
        return m_keys.find(column, col, m_order, k.toInteger());
    // Other storages are scanned through the order, which passes over erased rows: their cells are
    // still in the columns.
    for (std::size_t pos = 0; pos < m_order.size(); ++pos)
        if (holds(col, m_order[pos], k))
            return int(m_order[pos]);
    return -1;
}

std::size_t Snapshot::position(int column, const Value& key, std::size_t first,
                               std::size_t last) const
{
    // Searches the positions from `first` up to but not including `last`, and returns `last`
    // itself for a key that is not found.
    const engine::ColumnStore& col = m_rs.cells[std::size_t(column)];
    const Value k = comparableKey(key, col.storage());
    if (k.isNull())
        return last;
    if (col.storage() == Storage::Integer) {
        // A key is held by one row; in a range of every row, the hash's row
        // (the first in row order) is the first in range.
        if (column == m_rs.keyColumn || (first == 0 && last == m_order.size())) {
            const int row = m_keys.find(column, col, m_order, k.toInteger());
            return row < 0 ? last : m_order.find(std::uint32_t(row), first, last);
        }
        // In the order column equal values stand together, so their run is cut to the range: a run
        // of 4 to 9 in a range of 6 to 20 gives 6; in a range of 10 to 20 it gives `last`.
        if (column == m_orderColumn) {
            const auto [from, to] = m_order.run(k);
            return std::max(from, first) < std::min(to, last) ? std::max(from, first) : last;
        }
    }
    for (std::size_t pos = first; pos < last; ++pos)
        if (holds(col, m_order[pos], k))
            return pos;
    return last;
}

Value Snapshot::lookupText(const QString& keyColumn, const Value& key, const QString& resultColumn,
                           const QString& besideColumn) const
{
    const int keyAt = indexOf(keyColumn);
    const int resultAt = indexOf(resultColumn);
    if (keyAt < 0 || resultAt < 0)
        return {};
    const int row = findRow(keyAt, key);
    if (row < 0)
        return {};
    const engine::ColumnStore& cells = m_rs.cells[std::size_t(resultAt)];
    const int besideAt = besideColumn.isEmpty() ? -1 : indexOf(besideColumn);
    const Value beside = besideAt < 0 ? Value() : value(row, besideAt);
    const engine::FieldKind besideKind =
        besideAt < 0 ? engine::FieldKind::Unknown : m_rs.columns[std::size_t(besideAt)].kind;
    // A text goes as stored, with no conversion on the way, and what is
    // shown beside it is joined to it as lookupText() joins them.
    if (cells.storage() == Storage::Text) {
        std::string text(cells.isNull(std::size_t(row)) ? std::string_view()
                                                        : cells.text(std::size_t(row)));
        // The join goes in only between two texts that are not empty, so either one can stand
        // alone.
        if (!beside.isNull()) {
            const QByteArray besideText = data::besideText(beside, besideKind).toUtf8();
            if (!besideText.isEmpty() && !text.empty())
                text += kLookupJoin;
            text.append(besideText.constData(), std::size_t(besideText.size()));
        }
        // A missing cell with nothing beside it stays missing, while a stored empty text is
        // returned as an empty text.
        if (text.empty() && cells.isNull(std::size_t(row)))
            return {};
        return Value::text(std::move(text));
    }
    const QString shown =
        formatValue(value(row, resultAt), m_rs.columns[std::size_t(resultAt)].kind);
    const QString text = data::lookupText(shown, beside, besideKind);
    if (text.isEmpty())
        return {};
    return Value::text(text);
}

std::size_t Snapshot::update(std::size_t pos, const EditBuffer& edit)
{
    const std::uint32_t row = m_order[pos];
    for (std::size_t c = 0; c < edit.columns(); ++c) {
        if (!edit.isWritten(c))
            continue;
        m_rs.cells[c].set(row, edit.value(c));
        if (m_keys.covers(int(c)))
            m_keys.invalidate();
    }
    // A changed order value may move the row.
    if (m_orderColumn >= 0 && edit.isWritten(std::size_t(m_orderColumn))) {
        // Taken out before it is placed again, so that the row is not listed twice, and after the
        // cells are written, as the new value decides the place.
        m_order.erase(pos);
        pos = m_order.place(row, pos);
    }
    return pos;
}

std::size_t Snapshot::add(std::size_t pos, const EditBuffer& edit)
{
    const std::uint32_t row = std::uint32_t(m_rs.rowCount);
    // Each column gets one value, a missing one where nothing was written, so that all stay as
    // long as the row count. The key is taken from the edit even when it is not marked as written.
    for (std::size_t c = 0; c < edit.columns(); ++c)
        m_rs.cells[c].append(edit.isWritten(c) || int(c) == m_rs.keyColumn ? edit.value(c)
                                                                           : Value());
    ++m_rs.rowCount;
    pos = m_order.place(row, pos);
    m_keys.add(row);
    noteKey(row);
    return pos;
}

void Snapshot::erase(std::size_t pos)
{
    // Only the order forgets the row. Its cells stay, so the other row numbers still hold, and the
    // index is dropped because it could still lead to the erased row.
    m_order.erase(pos);
    m_keys.invalidate();
}

// Takes a row number, not a position, and leaves the order as it is.
void Snapshot::set(int row, int column, const Value& v)
{
    m_rs.cells[std::size_t(column)].set(std::size_t(row), v);
    if (m_keys.covers(column))
        m_keys.invalidate();
    if (column == m_rs.keyColumn)
        noteKey(std::uint32_t(row));
}

void Snapshot::copyRow(int row, const Snapshot& from, int fromRow)
{
    // Columns are matched by name, and one that is absent or stored differently in `from` is
    // passed over. The key is left out because the row keeps its own.
    for (std::size_t c = 0; c < m_rs.columns.size(); ++c) {
        if (int(c) == m_rs.keyColumn)
            continue;
        const int at = from.indexOf(m_rs.columns[c].name);
        if (at < 0 || from.m_rs.cells[std::size_t(at)].storage() != m_rs.cells[c].storage())
            continue;
        set(row, int(c), from.value(fromRow, at));
    }
}

std::optional<engine::ResultSet> Snapshot::rowFrom(const Snapshot& from, int fromRow) const
{
    engine::ResultSet row;
    row.columns = m_rs.columns;
    row.baseTable = m_rs.baseTable;
    row.keyColumn = m_rs.keyColumn;
    row.cells.reserve(m_rs.columns.size());
    // Unlike copyRow(), this is all or nothing: one column without a match gives no row. The key
    // is copied too, and the columns stand as they do here, which is the form merge() reads.
    for (std::size_t c = 0; c < m_rs.columns.size(); ++c) {
        const int at = from.indexOf(m_rs.columns[c].name);
        if (at < 0 || from.m_rs.cells[std::size_t(at)].storage() != m_rs.cells[c].storage())
            return std::nullopt;
        row.cells.emplace_back(m_rs.cells[c].storage());
        row.cells.back().appendFrom(from.m_rs.cells[std::size_t(at)], std::size_t(fromRow));
    }
    row.rowCount = 1;
    return row;
}

int Snapshot::merge(const engine::ResultSet& fresh, Held held, int keep)
{
    // Columns are paired by position, so `fresh` must have the columns of this snapshot in the
    // same order. Without a key column each row read is added.
    const int keyColumn = m_rs.keyColumn;
    // A value read, in the form its column here holds.
    const auto stored = [&](std::size_t c, std::size_t r) {
        const Value v = fresh.cells[c].value(r);
        return fresh.cells[c].storage() == m_rs.cells[c].storage()
                   ? v
                   : coerceValue(v, m_rs.columns[c].kind);
    };
    std::vector<std::uint32_t> added;
    added.reserve(fresh.rowCount);
    for (std::size_t r = 0; r < fresh.rowCount; ++r) {
        const Value key = keyColumn < 0 ? Value() : fresh.cells[std::size_t(keyColumn)].value(r);
        // A key above every key held, as rows read further on in key order
        // have, cannot be held: no look-up.
        const bool aboveHeld = key.isInteger() && (!m_maxKey || key.toInteger() > *m_maxKey);
        // With 100 as the highest key, 101 and then 102 go straight to the end, noteKey() raising
        // the mark after each; 100 itself is looked up.
        const int row = keyColumn < 0 || aboveHeld ? -1 : findRow(keyColumn, key);
        if (row >= 0) {
            // `keep` is the number of a row whose cells must stay as they are even when the others
            // are replaced.
            if (held == Held::Replace && row != keep)
                for (std::size_t c = 0; c < m_rs.columns.size(); ++c)
                    m_rs.cells[c].set(std::size_t(row), stored(c, r));
            continue;
        }
        const std::uint32_t phys = std::uint32_t(m_rs.rowCount);
        for (std::size_t c = 0; c < m_rs.columns.size(); ++c) {
            // Cell to cell where the storage is the same, as it is for a
            // table read again: no value is made on the way.
            if (fresh.cells[c].storage() == m_rs.cells[c].storage())
                m_rs.cells[c].appendFrom(fresh.cells[c], r);
            else
                m_rs.cells[c].append(stored(c, r));
        }
        ++m_rs.rowCount;
        m_keys.add(phys);
        noteKey(phys);
        added.push_back(phys);
    }
    // The new rows enter the order together, once all their cells are stored; until then the
    // positions hold still.
    m_order.insertMany(added);
    return int(added.size());
}

void Snapshot::squeeze()
{
    for (engine::ColumnStore& column : m_rs.cells)
        column.squeeze();
}

std::size_t Snapshot::memoryUsed() const
{
    return m_rs.memoryUsed() + m_order.memoryUsed() + m_keys.memoryUsed();
}

} // namespace data
