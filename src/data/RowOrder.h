#pragma once

#include "ColumnStore.h"
#include "LargeArrayAllocator.h"
#include "Value.h"

#include <QtGlobal>

#include <cstdint>
#include <utility>
#include <vector>

namespace data {

// The live rows of a snapshot, by physical row number, in ascending order of
// one column (the order column), rows without a value first; without an
// order column, in the order they were read and added. Rows of equal value
// keep the order they came in.
//
// It reads the order column's cells but never changes them: whoever writes a
// cell of a placed row erases the row and places it again.
class RowOrder
{
public:
    // Orders the rows 0..rowCount-1 by `column` (null: no order column). The
    // column is read again by later calls and must outlive them or the next
    // sort().
    void sort(const engine::ColumnStore* column, std::size_t rowCount);
    void clear();

    std::size_t size() const { return m_rows.size(); }
    std::uint32_t operator[](std::size_t pos) const { return m_rows[pos]; }
    bool hasOrderColumn() const { return m_column != nullptr; }

    // The positions [first, last) of the rows whose order value is `key`; a
    // null key gives the rows without a value. Empty when the order column
    // cannot hold `key` (an integer key and an integer column only).
    std::pair<std::size_t, std::size_t> run(const engine::Value& key) const;

    // Puts `row` at `pos` when its order value fits there, else where its
    // value belongs (after its equals); returns where it went.
    std::size_t place(std::uint32_t row, std::size_t pos);
    void erase(std::size_t pos);
    // Places rows added together, after their equals, as place() would one
    // by one; many rows are merged in one pass.
    void insertMany(const std::vector<std::uint32_t>& rows);

    // The position of `row` within [first, last), or `last` when absent.
    std::size_t find(std::uint32_t row, std::size_t first, std::size_t last) const;

    std::size_t memoryUsed() const;

private:
    bool less(std::uint32_t a, std::uint32_t b) const;
    // Sorts m_rows, as listed, by the integer order column.
    void sortKeyed();
    void refreshFence() const;

    using Rows = std::vector<std::uint32_t, engine::LargeArrayAllocator<std::uint32_t>>;
    using Keys = std::vector<qint64, engine::LargeArrayAllocator<qint64>>;

    const engine::ColumnStore* m_column = nullptr;
    Rows m_rows;
    // With an integer order column, the order values of m_rows side by side,
    // so that a run is found by a binary search over one compact array; rows
    // without a value come first and are m_nulls many.
    bool m_keyed = false;
    Keys m_keys;
    std::size_t m_nulls = 0;
    // Every kFenceStep-th value of m_keys past the nulls: a search finds its
    // block in this small array, which stays in the cache, and then searches
    // that block only. Rebuilt on the first search after a change.
    static constexpr std::size_t kFenceStep = 64;
    mutable std::vector<qint64> m_fence;
    mutable bool m_fenceStale = true;
};

} // namespace data
