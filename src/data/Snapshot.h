#pragma once

#include "EditBuffer.h"
#include "KeyIndex.h"
#include "ResultSet.h"
#include "RowOrder.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace data {

// A dataset's rows as read from the database plus those posted through it:
// stored values by physical row and column, the live rows in row order (see
// RowOrder), and a hash over one integer column for finding rows by key.
// Physical rows are never reused: a deleted row only leaves the row order.
class Snapshot
{
public:
    // Takes the rows read and orders them by `orderColumn` (-1: as read).
    void assign(engine::ResultSet rows, int orderColumn);
    void clear();

    const engine::ResultSet& result() const { return m_rs; }
    const std::vector<engine::ColumnInfo>& columns() const { return m_rs.columns; }
    int indexOf(const QString& column) const { return m_rs.indexOf(column); }
    int keyColumn() const { return m_rs.keyColumn; }
    int orderColumn() const { return m_orderColumn; }
    engine::Value value(int row, int column) const
    {
        return m_rs.cells[std::size_t(column)].value(std::size_t(row));
    }

    const RowOrder& order() const { return m_order; }
    std::size_t size() const { return m_order.size(); }
    std::uint32_t rowAt(std::size_t pos) const { return m_order[pos]; }
    std::pair<std::size_t, std::size_t> run(const engine::Value& key) const
    {
        return m_order.run(key);
    }

    // Whether a stored value of `column` can equal `key`, and the first live
    // row in row order holding it, or -1. Values compare as typed: an integer
    // equals an integer or a real of the same value, text equals text, a
    // missing value equals nothing. Integer columns are searched through the
    // hash.
    int findRow(int column, const engine::Value& key) const;
    // The first position in [first, last) whose row holds `key` in `column`,
    // compared as findRow() does, or `last`. Only a key column or a range of
    // every live row is searched through the hash.
    std::size_t position(int column, const engine::Value& key, std::size_t first,
                         std::size_t last) const;

    // What a lookup shows for the row whose `keyColumn` holds `key` (see
    // findRow()): the value of `resultColumn` as text, whole, with the value
    // of `besideColumn` (none when empty) beside it as data::lookupText()
    // joins them; null without such a row or any value.
    engine::Value lookupText(const QString& keyColumn, const engine::Value& key,
                             const QString& resultColumn, const QString& besideColumn = {}) const;

    // Writes the written columns of `edit` into the row at `pos`; a row whose
    // order value changed moves where it belongs. Returns its position.
    std::size_t update(std::size_t pos, const EditBuffer& edit);
    // Adds a row of the edit buffer's written columns and its key, placed at
    // `pos` or where its order value belongs; returns its position.
    std::size_t add(std::size_t pos, const EditBuffer& edit);
    void erase(std::size_t pos);
    // Writes one stored value of a row that keeps its place in the order.
    void set(int row, int column, const engine::Value& v);

    // Copies into `row` the stored values of `from`'s row `fromRow`: every
    // column but the key that `from` has by the same name and storage.
    void copyRow(int row, const Snapshot& from, int fromRow);

    // Row `fromRow` of `from` in this snapshot's columns, as if read again:
    // each column's value taken from `from`'s column of the same name, held
    // alike; none when `from` lacks one of them.
    std::optional<engine::ResultSet> rowFrom(const Snapshot& from, int fromRow) const;

    // Rows read again with the same columns: those it does not hold yet (by
    // key) are added where the row order puts them; those it holds keep their
    // values, or with Held::Replace take the values read, except row `keep`.
    // Values are brought to the columns' kinds. Returns how many rows were
    // added.
    enum class Held
    {
        Keep,
        Replace
    };
    // A row whose key is above every key held is added without a look-up.
    int merge(const engine::ResultSet& fresh, Held held, int keep = -1);

    // Gives back the room the columns' growing left unused.
    void squeeze();

    std::size_t memoryUsed() const;

private:
    // The key of a row added is taken into the largest key held.
    void noteKey(std::uint32_t row);

    engine::ResultSet m_rs;
    // The largest value the key column has held; none before a row is held.
    std::optional<qint64> m_maxKey;
    int m_orderColumn = -1;
    RowOrder m_order;
    KeyIndex m_keys;
};

} // namespace data
