#include "RowOrder.h"

#include <algorithm>
#include <numeric>

namespace data {

using engine::Storage;
using engine::Value;

void RowOrder::clear()
{
    m_column = nullptr;
    m_rows = Rows();
    m_keys = Keys();
    m_nulls = 0;
    m_keyed = false;
    m_fence = std::vector<qint64>();
    m_fenceStale = true;
}

bool RowOrder::less(std::uint32_t a, std::uint32_t b) const
{
    const engine::ColumnStore& col = *m_column;
    if (col.isNull(a) || col.isNull(b))
        return col.isNull(a) && !col.isNull(b);
    switch (col.storage()) {
    case Storage::Text:
        return col.text(a) < col.text(b);
    case Storage::Float:
        return col.real(a) < col.real(b);
    case Storage::Integer:
    case Storage::DateTime:
        break;
    }
    return col.integer(a) < col.integer(b);
}

void RowOrder::sort(const engine::ColumnStore* column, std::size_t rowCount)
{
    clear();
    m_column = column;
    m_rows.resize(rowCount);
    std::iota(m_rows.begin(), m_rows.end(), 0u);
    if (!m_column)
        return;
    if (m_column->storage() == Storage::Integer) {
        sortKeyed();
        return;
    }
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return less(a, b); });
}

void RowOrder::sortKeyed()
{
    const engine::ColumnStore& col = *m_column;
    const std::size_t rows = m_rows.size();
    std::size_t nulls = 0;
    bool ascending = true;
    bool seen = false;
    qint64 previous = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::uint32_t row = m_rows[i];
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
    m_keyed = true;
    m_nulls = nulls;
    m_fenceStale = true;
    if (ascending) {
        // Tables are mostly read in the order of their link already: the rows
        // only need the nulls put first.
        Rows sorted(rows);
        m_keys.resize(rows);
        std::size_t n = 0, k = nulls;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::uint32_t row = m_rows[i];
            if (col.isNull(row)) {
                sorted[n] = row;
                m_keys[n++] = 0;
            } else {
                sorted[k] = row;
                m_keys[k++] = col.integer(row);
            }
        }
        m_rows = std::move(sorted);
        return;
    }
    // Sorted as (value, place) pairs, so that rows of equal value keep the
    // order they are listed in.
    std::vector<std::pair<qint64, std::uint32_t>> keyed;
    keyed.reserve(rows - nulls);
    Rows sorted(rows);
    std::size_t n = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::uint32_t row = m_rows[i];
        if (col.isNull(row))
            sorted[n++] = row;
        else
            keyed.emplace_back(col.integer(row), std::uint32_t(i));
    }
    std::sort(keyed.begin(), keyed.end());
    m_keys.assign(nulls, 0);
    m_keys.reserve(rows);
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        sorted[nulls + i] = m_rows[keyed[i].second];
        m_keys.push_back(keyed[i].first);
    }
    m_rows = std::move(sorted);
}

void RowOrder::insertMany(const std::vector<std::uint32_t>& rows)
{
    // One by one, each costs a move of the rows after it.
    if (!m_keyed || rows.size() < 64) {
        for (std::uint32_t row : rows)
            place(row, m_rows.size());
        return;
    }
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    sortKeyed();
}

void RowOrder::refreshFence() const
{
    if (!m_fenceStale)
        return;
    m_fence.clear();
    for (std::size_t i = m_nulls; i < m_keys.size(); i += kFenceStep)
        m_fence.push_back(m_keys[i]);
    m_fenceStale = false;
}

std::pair<std::size_t, std::size_t> RowOrder::run(const Value& key) const
{
    // Only an integer column holds integer keys.
    if (!m_keyed)
        return {0, 0};
    if (key.isNull())
        return {0, m_nulls};
    if (!key.isInteger())
        return {0, 0};
    refreshFence();
    const std::size_t first = m_nulls, last = m_keys.size();
    const qint64 v = key.toInteger();
    // Block k starts at first + k * kFenceStep. The bound sought lies after the
    // start of the block before the first block that starts at or beyond it,
    // and no later than that block's start.
    const auto bound = [&](bool upper) {
        const auto f = upper ? std::upper_bound(m_fence.begin(), m_fence.end(), v)
                             : std::lower_bound(m_fence.begin(), m_fence.end(), v);
        const std::size_t k = std::size_t(f - m_fence.begin());
        const std::size_t from = k ? first + (k - 1) * kFenceStep : first;
        const std::size_t to = std::min(last, first + k * kFenceStep);
        const auto lo = m_keys.begin() + std::ptrdiff_t(from);
        const auto hi = m_keys.begin() + std::ptrdiff_t(to);
        const auto it = upper ? std::upper_bound(lo, hi, v) : std::lower_bound(lo, hi, v);
        return std::size_t(it - m_keys.begin());
    };
    return {bound(false), bound(true)};
}

std::size_t RowOrder::place(std::uint32_t row, std::size_t pos)
{
    pos = std::min(pos, m_rows.size());
    if (m_keyed) {
        const Value key = m_column->value(row);
        const auto [first, last] = run(key);
        pos = std::clamp(pos, first, last);
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(pos), row);
        m_keys.insert(m_keys.begin() + std::ptrdiff_t(pos), key.isNull() ? 0 : key.toInteger());
        if (key.isNull())
            ++m_nulls;
        m_fenceStale = true;
        return pos;
    }
    if (m_column) {
        const bool fitsLeft = pos == 0 || !less(row, m_rows[pos - 1]);
        const bool fitsRight = pos >= m_rows.size() || !less(m_rows[pos], row);
        if (!fitsLeft || !fitsRight)
            pos = std::size_t(std::upper_bound(m_rows.begin(), m_rows.end(), row,
                                               [this](std::uint32_t a, std::uint32_t b) {
                                                   return less(a, b);
                                               }) -
                              m_rows.begin());
    }
    m_rows.insert(m_rows.begin() + std::ptrdiff_t(pos), row);
    return pos;
}

void RowOrder::erase(std::size_t pos)
{
    m_rows.erase(m_rows.begin() + std::ptrdiff_t(pos));
    if (!m_keyed)
        return;
    m_keys.erase(m_keys.begin() + std::ptrdiff_t(pos));
    if (pos < m_nulls)
        --m_nulls;
    m_fenceStale = true;
}

std::size_t RowOrder::find(std::uint32_t row, std::size_t first, std::size_t last) const
{
    const auto begin = m_rows.begin() + std::ptrdiff_t(first);
    const auto end = m_rows.begin() + std::ptrdiff_t(last);
    return first + std::size_t(std::find(begin, end, row) - begin);
}

std::size_t RowOrder::memoryUsed() const
{
    return m_rows.capacity() * sizeof(std::uint32_t) + m_keys.capacity() * sizeof(qint64) +
           m_fence.capacity() * sizeof(qint64);
}

} // namespace data
