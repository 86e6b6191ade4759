#pragma once

#include "ColumnStore.h"
#include "IntegerMap.h"

#include <QtGlobal>

#include <cstdint>

namespace data {

class RowOrder;

// A hash from the values of one integer column of a snapshot to the live row
// holding each: built over the rows in row order on the first search of that
// column (the first row wins where values repeat), kept up to date as rows
// are added, and dropped when a search asks for another column or a change
// may have broken it.
class KeyIndex
{
public:
    // The physical row whose column `columnIndex` (stored in `column`) holds
    // `key` among the live `rows`, or -1.
    int find(int columnIndex, const engine::ColumnStore& column, const RowOrder& rows,
             qint64 key) const;
    // A row appended to the snapshot and placed among the live rows.
    void add(std::uint32_t row);
    // A row was deleted or a value of the indexed column written.
    void invalidate();
    // Whether writing column `columnIndex` invalidates the index.
    bool covers(int columnIndex) const { return m_columnIndex == columnIndex; }

    std::size_t memoryUsed() const;

private:
    mutable int m_columnIndex = -1;
    mutable const engine::ColumnStore* m_column = nullptr;
    mutable IntegerMap m_rows;
};

} // namespace data
