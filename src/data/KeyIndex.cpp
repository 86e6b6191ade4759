/*
 * Finds rows by key through a hash of one column at a time; searching two columns in turn rebuilds
 * it at every switch.
 */
#include "KeyIndex.h"

#include "RowOrder.h"

namespace data {

int KeyIndex::find(int columnIndex, const engine::ColumnStore& column, const RowOrder& rows,
                   qint64 key) const
{
    if (m_columnIndex != columnIndex || m_column != &column) {
        m_rows.clear();
        m_rows.reserve(rows.size());
        for (std::size_t pos = 0; pos < rows.size(); ++pos) {
            const std::uint32_t row = rows[pos];
            if (!column.isNull(row))
                m_rows.insert(column.integer(row), row);
        }
        m_columnIndex = columnIndex;
        m_column = &column;
    }
    return int(m_rows.find(key));
}

void KeyIndex::add(std::uint32_t row)
{
    // A negative index means nothing is built and `m_column` is null, so it is tested first; the
    // next find() then picks up the new row.
    if (m_columnIndex < 0 || m_column->isNull(row))
        return;
    m_rows.insert(m_column->integer(row), row);
}

void KeyIndex::invalidate()
{
    m_columnIndex = -1;
    m_column = nullptr;
    m_rows.clear();
}

std::size_t KeyIndex::memoryUsed() const
{
    return m_rows.memoryUsed();
}

} // namespace data
