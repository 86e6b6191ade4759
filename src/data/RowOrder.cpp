/*
 * Keeps row numbers sorted by one column and answers where a value's rows lie, by binary searches
 * over per-block summaries. sort() fills a single block; place() and insertMany() then find a
 * position, insert there and split what grows too large, while erase() drops blocks it empties.
 * m_blocks, m_starts and m_lastKeys are parallel: whatever adds, removes or resizes a block must
 * bring all three up to date. With an integer column the rows without a value sit apart in
 * m_nullRows, so public positions count them, while locate(), insertSpot(), insertAt() and
 * insertRun() count from the first row after them. The order column's cells are only read here.
 */
#include "RowOrder.h"

#include <algorithm>
#include <numeric>

namespace data {

using engine::Storage;
using engine::Value;

RowOrder::RowOrder()
{
    clear();
}

void RowOrder::clear()
{
    m_column = nullptr;
    m_keyed = false;
    m_nullRows = Rows();
    // One empty block rather than none, so that front() and locate() have a block to work on. Its
    // last key of 0 stands for no row: with the block empty, keyBound() returns the number of null
    // rows whichever side of 0 the value falls.
    m_blocks.assign(1, Block());
    m_starts.assign(1, 0);
    m_lastKeys.assign(1, 0);
    m_size = 0;
    m_hint = 0;
}

bool RowOrder::less(std::uint32_t a, std::uint32_t b) const
{
    const engine::ColumnStore& col = *m_column;
    // Null goes before a value, and two nulls are equal: neither is less than the other, as a
    // strict ordering needs.
    if (col.isNull(a) || col.isNull(b))
        return col.isNull(a) && !col.isNull(b);
    switch (col.storage()) {
    case Storage::Text:
        return col.text(a) < col.text(b);
    case Storage::Float:
        return col.real(a) < col.real(b);
    case Storage::Integer:
    case Storage::DateTime:
        // Both kinds are compared through integer(), but only Storage::Integer gets keys beside
        // its rows; a DateTime column is ordered through this method.
        break;
    }
    return col.integer(a) < col.integer(b);
}

void RowOrder::sort(const engine::ColumnStore* column, std::size_t rowCount)
{
    clear();
    // Set before sorting, since less() reads the column through it.
    m_column = column;
    Rows rows(rowCount);
    std::iota(rows.begin(), rows.end(), 0u);
    if (m_column && m_column->storage() == Storage::Integer) {
        sortKeyed(std::move(rows));
        return;
    }
    if (m_column)
        std::stable_sort(rows.begin(), rows.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return less(a, b); });
    // Counts the nulls too: without keys they are ordered inside the block and m_nullRows stays
    // empty.
    m_size = rows.size();
    m_blocks.front().rows = std::move(rows);
}

void RowOrder::sortKeyed(Rows listed)
{
    // Expects the state clear() leaves, with m_column set: it fills the sole block and appends to
    // an empty m_nullRows.
    const engine::ColumnStore& col = *m_column;
    m_keyed = true;
    m_size = listed.size();
    std::size_t nulls = 0;
    bool ascending = true;
    bool seen = false;
    qint64 previous = 0;
    for (const std::uint32_t row : listed) {
        if (col.isNull(row)) {
            ++nulls;
            continue;
        }
        const qint64 v = col.integer(row);
        // Only a value below the one before breaks the order. Equal neighbours do not, so 3, 5, 5,
        // 9 takes the short way and the equals stay as listed.
        if (seen && v < previous)
            ascending = false;
        previous = v;
        seen = true;
    }
    Block& block = m_blocks.front();
    m_nullRows.reserve(nulls);
    block.rows.reserve(listed.size() - nulls);
    block.keys.reserve(listed.size() - nulls);
    if (ascending) {
        // Tables are mostly read in the order of their link already: the rows
        // only need the nulls put first.
        for (const std::uint32_t row : listed) {
            if (col.isNull(row)) {
                m_nullRows.push_back(row);
            } else {
                block.rows.push_back(row);
                block.keys.push_back(col.integer(row));
            }
        }
    } else {
        // Sorted as (value, place) pairs, so that rows of equal value keep
        // the order they are listed in.
        std::vector<std::pair<qint64, std::uint32_t>> keyed;
        keyed.reserve(listed.size() - nulls);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (col.isNull(listed[i]))
                m_nullRows.push_back(listed[i]);
            else
                keyed.emplace_back(col.integer(listed[i]), std::uint32_t(i));
        }
        // The place settles ties, not the row number: rows 7 and 3, listed in that order and both
        // holding 5, become (5, 0) and (5, 1) and come out as 7, 3.
        std::sort(keyed.begin(), keyed.end());
        for (const auto& [value, place] : keyed) {
            block.rows.push_back(listed[place]);
            block.keys.push_back(value);
        }
    }
    m_lastKeys.front() = block.keys.empty() ? 0 : block.keys.back();
}

RowOrder::Rows RowOrder::takeRows()
{
    Rows all = std::move(m_nullRows);
    all.reserve(m_size);
    for (const Block& b : m_blocks)
        all.insert(all.end(), b.rows.begin(), b.rows.end());
    // clear() forgets the column, so it is kept aside and put back. m_keyed stays false until
    // sortKeyed() sets it again.
    const engine::ColumnStore* column = m_column;
    clear();
    m_column = column;
    return all;
}

void RowOrder::insertMany(const std::vector<std::uint32_t>& rows)
{
    // One by one, each costs a move within one block; merged, every row held
    // is sorted again. That pays once the rows added are many and a fair
    // share of those held.
    if (!m_keyed) {
        // m_size is read anew for each row, so without an order column the rows land at the end in
        // the order given; with one, place() moves a row that does not fit there after its equals.
        for (std::uint32_t row : rows)
            place(row, m_size);
        return;
    }
    // With 10000 rows held, 156 new rows go in run by run (156 * 64 = 9984), while 157 are merged
    // (157 * 64 = 10048). Fewer than 64 are never merged.
    if (rows.size() < 64 || rows.size() * 64 < m_size) {
        // Rows read together mostly share their value (a detail's rows of
        // one key): such a stretch is placed after its equals with one search.
        for (std::size_t i = 0; i < rows.size();) {
            const Value key = m_column->value(rows[i]);
            std::size_t end = i + 1;
            while (end < rows.size() && m_column->value(rows[end]) == key)
                ++end;
            const auto first = rows.begin() + std::ptrdiff_t(i);
            const auto last = rows.begin() + std::ptrdiff_t(end);
            if (key.isNull()) {
                m_nullRows.insert(m_nullRows.end(), first, last);
                // Must be right before the next stretch is placed: keyBound() returns m_size for a
                // value beyond the last block.
                m_size += end - i;
            } else {
                // keyBound() counts the null rows, insertRun() does not, hence the subtraction.
                insertRun(keyBound(key.toInteger(), true) - m_nullRows.size(), first, last,
                          key.toInteger());
            }
            i = end;
        }
        return;
    }
    // The new rows are listed after those held, and sortKeyed() keeps the listed order among
    // equals, so they end up after their equals just as single placing would put them.
    Rows all = takeRows();
    all.insert(all.end(), rows.begin(), rows.end());
    sortKeyed(std::move(all));
}

RowOrder::Spot RowOrder::locateSearched(std::size_t pos) const
{
    // The last block starting at or before `pos`; one past the last row is
    // the end of the last block.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    // The first start is 0, so upper_bound never returns the beginning and the subtraction cannot
    // wrap. With starts 0, 256, 512, position 300 gives block 1, offset 44.
    const std::size_t b = std::size_t(after - m_starts.begin()) - 1;
    m_hint = b;
    return {b, pos - m_starts[b]};
}

std::size_t RowOrder::keyBound(qint64 v, bool upper) const
{
    // The first block whose last value lies at or beyond the bound holds it;
    // every block before it lies wholly before.
    const auto block = upper ? std::upper_bound(m_lastKeys.begin(), m_lastKeys.end(), v)
                             : std::lower_bound(m_lastKeys.begin(), m_lastKeys.end(), v);
    const std::size_t b = std::size_t(block - m_lastKeys.begin());
    if (b == m_blocks.size())
        return m_size;
    const Keys& keys = m_blocks[b].keys;
    const auto at = upper ? std::upper_bound(keys.begin(), keys.end(), v)
                          : std::lower_bound(keys.begin(), keys.end(), v);
    return m_nullRows.size() + m_starts[b] + std::size_t(at - keys.begin());
}

std::size_t RowOrder::rowBound(std::uint32_t row) const
{
    // upper_bound passes the searched row first, so this asks whether `row` orders before an
    // element, which places it after its equals.
    const auto orderedAfter = [this](std::uint32_t a, std::uint32_t b) { return less(a, b); };
    // The first block whose last row orders after `row`.
    std::size_t lo = 0, hi = m_blocks.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const Rows& rows = m_blocks[mid].rows;
        // An empty block has no back() to compare; it can only be the sole one, and the search
        // then ends in it at offset 0.
        if (!rows.empty() && !less(row, rows.back()))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == m_blocks.size())
        return m_size;
    const Rows& rows = m_blocks[lo].rows;
    return m_starts[lo] +
           std::size_t(std::upper_bound(rows.begin(), rows.end(), row, orderedAfter) -
                       rows.begin());
}

std::pair<std::size_t, std::size_t> RowOrder::run(const Value& key) const
{
    // Only an integer column holds integer keys.
    if (!m_keyed)
        return {0, 0};
    if (key.isNull())
        return {0, m_nullRows.size()};
    if (!key.isInteger())
        return {0, 0};
    // For a value no row holds, both bounds meet where it would belong. place() relies on that
    // empty range to find the spot for a new value.
    return {keyBound(key.toInteger(), false), keyBound(key.toInteger(), true)};
}

RowOrder::Spot RowOrder::insertSpot(std::size_t pos, qint64 key)
{
    // May add an empty block, which the caller must fill at once, and may move m_blocks, so
    // references to blocks are taken only after this call.
    const Spot at = locate(pos);
    if (at.block + 1 == m_blocks.size() && at.offset >= kMaxBlock &&
        at.offset == m_blocks.back().rows.size()) {
        // Rows added after the last one (a list read piece by piece) fill
        // whole blocks, not halves of split ones.
        m_blocks.emplace_back();
        m_starts.push_back(pos);
        m_lastKeys.push_back(key);
        return {m_blocks.size() - 1, 0};
    }
    return at;
}

void RowOrder::insertAt(std::size_t pos, std::uint32_t row, qint64 key)
{
    const Spot at = insertSpot(pos, key);
    Block& block = m_blocks[at.block];
    block.rows.insert(block.rows.begin() + std::ptrdiff_t(at.offset), row);
    if (m_keyed) {
        block.keys.insert(block.keys.begin() + std::ptrdiff_t(at.offset), key);
        // Only a row put at the block's end changes its last key; any other goes before a key that
        // is no smaller.
        if (at.offset + 1 == block.keys.size())
            m_lastKeys[at.block] = key;
    }
    for (std::size_t b = at.block + 1; b < m_starts.size(); ++b)
        ++m_starts[b];
    ++m_size;
    // Comes last, as splitting inserts into m_blocks and leaves `block` dangling.
    if (block.rows.size() > kMaxBlock)
        splitBlock(at.block);
}

void RowOrder::insertRun(std::size_t pos, std::vector<std::uint32_t>::const_iterator first,
                         std::vector<std::uint32_t>::const_iterator last, qint64 key)
{
    const std::size_t count = std::size_t(last - first);
    if (count == 1) {
        insertAt(pos, *first, key);
        return;
    }
    const Spot at = insertSpot(pos, key);
    Block& block = m_blocks[at.block];
    block.rows.insert(block.rows.begin() + std::ptrdiff_t(at.offset), first, last);
    block.keys.insert(block.keys.begin() + std::ptrdiff_t(at.offset), count, key);
    if (at.offset + count == block.keys.size())
        m_lastKeys[at.block] = key;
    for (std::size_t b = at.block + 1; b < m_starts.size(); ++b)
        m_starts[b] += count;
    m_size += count;
    // A long run may leave the block several times too large: halved until
    // every part fits.
    for (std::size_t b = at.block, end = at.block; b <= end;) {
        // After a split the same block is looked at again, and `end` moves on with the added one.
        // A block of 500 given a run of 1000 holds 1500, becomes 750 and 750, and ends as four
        // blocks of 375.
        if (m_blocks[b].rows.size() > kMaxBlock) {
            splitBlock(b);
            ++end;
        } else {
            ++b;
        }
    }
}

void RowOrder::splitBlock(std::size_t b)
{
    Block tail;
    {
        // The reference lives only in this scope, because the insertion into m_blocks below may
        // move the blocks. A block of 513 rows splits into 256 and 257.
        Block& head = m_blocks[b];
        const std::size_t half = head.rows.size() / 2;
        tail.rows.assign(head.rows.begin() + std::ptrdiff_t(half), head.rows.end());
        head.rows.resize(half);
        if (m_keyed) {
            tail.keys.assign(head.keys.begin() + std::ptrdiff_t(half), head.keys.end());
            head.keys.resize(half);
        }
    }
    const std::size_t tailStart = m_starts[b] + m_blocks[b].rows.size();
    m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(b + 1), std::move(tail));
    m_starts.insert(m_starts.begin() + std::ptrdiff_t(b + 1), tailStart);
    // The tail keeps the old last key, since it holds the old last row; the head then takes the
    // last key left to it.
    m_lastKeys.insert(m_lastKeys.begin() + std::ptrdiff_t(b + 1), m_lastKeys[b]);
    if (m_keyed)
        m_lastKeys[b] = m_blocks[b].keys.back();
}

std::size_t RowOrder::place(std::uint32_t row, std::size_t pos)
{
    // A position past the end means the end, so callers may pass any large number.
    pos = std::min(pos, m_size);
    if (m_keyed) {
        const Value key = m_column->value(row);
        const auto [first, last] = run(key);
        // The wanted position is kept only among rows of equal value: with a run at [4, 7), 2
        // becomes 4, 9 becomes 7 and 5 stays.
        pos = std::clamp(pos, first, last);
        if (key.isNull()) {
            m_nullRows.insert(m_nullRows.begin() + std::ptrdiff_t(pos), row);
            ++m_size;
            return pos;
        }
        insertAt(pos - m_nullRows.size(), row, key.toInteger());
        return pos;
    }
    if (m_column) {
        // The other rows are in order already, so comparing with the two neighbours is enough to
        // tell whether the row fits. Without an order column `pos` is taken as it is.
        const bool fitsLeft = pos == 0 || !less(row, (*this)[pos - 1]);
        const bool fitsRight = pos >= m_size || !less((*this)[pos], row);
        if (!fitsLeft || !fitsRight)
            pos = rowBound(row);
    }
    insertAt(pos, row, 0);
    return pos;
}

void RowOrder::erase(std::size_t pos)
{
    // `pos` must be below size(); it is not checked. The column is not read here, so the row's
    // cell may already hold its new value.
    --m_size;
    if (pos < m_nullRows.size()) {
        m_nullRows.erase(m_nullRows.begin() + std::ptrdiff_t(pos));
        return;
    }
    const Spot at = locate(pos - m_nullRows.size());
    Block& block = m_blocks[at.block];
    block.rows.erase(block.rows.begin() + std::ptrdiff_t(at.offset));
    if (m_keyed)
        block.keys.erase(block.keys.begin() + std::ptrdiff_t(at.offset));
    for (std::size_t b = at.block + 1; b < m_starts.size(); ++b)
        --m_starts[b];
    // An emptied block goes, since the searches count on every block of several having rows and a
    // true last key; a sole block stays, empty.
    if (block.rows.empty() && m_blocks.size() > 1) {
        const auto gone = std::ptrdiff_t(at.block);
        m_blocks.erase(m_blocks.begin() + gone);
        m_starts.erase(m_starts.begin() + gone);
        m_lastKeys.erase(m_lastKeys.begin() + gone);
        // The remembered block may have been the one removed or lie past the new end, and locate()
        // indexes with it unchecked.
        m_hint = 0;
    } else if (m_keyed && !block.keys.empty()) {
        m_lastKeys[at.block] = block.keys.back();
    }
}

std::size_t RowOrder::find(std::uint32_t row, std::size_t first, std::size_t last) const
{
    // A `last` beyond the end is cut to the size, and an absent row gives this cut value. Rows are
    // compared one by one, so the cost grows with the range searched.
    last = std::min(last, m_size);
    const std::size_t nulls = m_nullRows.size();
    for (std::size_t pos = first; pos < std::min(last, nulls); ++pos)
        if (m_nullRows[pos] == row)
            return pos;
    std::size_t pos = std::max(first, nulls);
    if (pos >= last)
        return last;
    // Block by block from the one holding `pos`.
    for (Spot at = locate(pos - nulls); pos < last; ++at.block, at.offset = 0) {
        const Rows& rows = m_blocks[at.block].rows;
        // Stops at the block's end or at `last`, whichever is nearer: from position 500 to 700
        // with a first block of 512 rows, 12 rows are looked at there and 188 in the blocks after.
        const std::size_t end = std::min(rows.size(), at.offset + (last - pos));
        const auto begin = rows.begin() + std::ptrdiff_t(at.offset);
        const auto hit = std::find(begin, rows.begin() + std::ptrdiff_t(end), row);
        if (hit != rows.begin() + std::ptrdiff_t(end))
            return pos + std::size_t(hit - begin);
        pos += end - at.offset;
    }
    return last;
}

std::size_t RowOrder::memoryUsed() const
{
    // Capacities are summed rather than sizes, so room reserved but not in use counts too.
    std::size_t bytes =
        m_nullRows.capacity() * sizeof(std::uint32_t) + m_blocks.capacity() * sizeof(Block) +
        m_starts.capacity() * sizeof(std::size_t) + m_lastKeys.capacity() * sizeof(qint64);
    for (const Block& b : m_blocks)
        bytes += b.rows.capacity() * sizeof(std::uint32_t) + b.keys.capacity() * sizeof(qint64);
    return bytes;
}

} // namespace data
