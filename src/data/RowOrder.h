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
//
// Placing or erasing a row costs the same however many rows are held: the
// rows are kept in blocks of a few hundred, and a change moves the rows of
// one block only. A block grown past kMaxBlock rows is split in two; the
// rows ordered at once by sort() stay in one block until a row is placed
// among them.
class RowOrder
{
public:
    RowOrder();

    // Orders the rows 0..rowCount-1 by `column` (null: no order column). The
    // column is read again by later calls and must outlive them or the next
    // sort().
    void sort(const engine::ColumnStore* column, std::size_t rowCount);
    void clear();

    std::size_t size() const { return m_size; }
    std::uint32_t operator[](std::size_t pos) const
    {
        if (pos < m_nullRows.size())
            return m_nullRows[pos];
        const Spot at = locate(pos - m_nullRows.size());
        return m_blocks[at.block].rows[at.offset];
    }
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

    // Blocks split when they grow past this many rows.
    static constexpr std::size_t kMaxBlock = 512;

private:
    using Rows = std::vector<std::uint32_t, engine::LargeArrayAllocator<std::uint32_t>>;
    using Keys = std::vector<qint64, engine::LargeArrayAllocator<qint64>>;

    // Consecutive rows of the order; with an integer order column, their
    // order values beside them, so that a run is found by a binary search
    // over one compact array.
    struct Block
    {
        Rows rows;
        Keys keys;
    };
    // A position past the rows without a value, as a block and a place in it.
    struct Spot
    {
        std::size_t block;
        std::size_t offset;
    };

    // Where position `pos` of the blocks is; `pos` may be one past the last
    // row (then the end of the last block).
    Spot locate(std::size_t pos) const
    {
        if (m_blocks.size() == 1)
            return {0, pos};
        // Rows are mostly asked for one after another: the block of the last
        // answer first.
        const std::size_t into = pos - m_starts[m_hint];
        if (pos >= m_starts[m_hint] && into < m_blocks[m_hint].rows.size())
            return {m_hint, into};
        return locateSearched(pos);
    }
    Spot locateSearched(std::size_t pos) const;

    bool less(std::uint32_t a, std::uint32_t b) const;
    // Orders `rows`, as listed, by the integer order column into one block.
    void sortKeyed(Rows rows);
    // Every row in order, the blocks given up.
    Rows takeRows();
    // The first position whose order value is not less than `v` (`upper`:
    // greater than `v`), counted from the first row.
    std::size_t keyBound(qint64 v, bool upper) const;
    // The first position whose row orders after `row`, by less().
    std::size_t rowBound(std::uint32_t row) const;
    // Where a row inserted at `pos` goes; past a full last block, a new one.
    Spot insertSpot(std::size_t pos, qint64 key);
    void insertAt(std::size_t pos, std::uint32_t row, qint64 key);
    // Inserts rows of one order value `key` together at `pos`, as insertAt()
    // would one after another; only with an integer order column.
    void insertRun(std::size_t pos, std::vector<std::uint32_t>::const_iterator first,
                   std::vector<std::uint32_t>::const_iterator last, qint64 key);
    void splitBlock(std::size_t b);

    const engine::ColumnStore* m_column = nullptr;
    bool m_keyed = false; // an integer order column
    // With an integer order column, the rows without a value, which come
    // first; the blocks hold the others. Without one, nulls are ordered
    // within the blocks.
    Rows m_nullRows;
    // Never empty; only a sole block may be empty.
    std::vector<Block> m_blocks;
    // For each block, the position of its first row, counted from the first
    // row past m_nullRows, and with an integer order column its last value.
    std::vector<std::size_t> m_starts;
    std::vector<qint64> m_lastKeys;
    std::size_t m_size = 0;
    mutable std::size_t m_hint = 0; // a block that locate() found last
};

} // namespace data
