/*
 * Computes where rows and columns lie from the header view, the viewport size, the font heights
 * and the top row. Fonts must be set before rows are measured, as the row height starts at 0.
 * Horizontal results share columnX and columnRoom, which account for the indicator column.
 */
#include "GridGeometry.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

namespace controls {

GridGeometry::GridGeometry(const QAbstractScrollArea* grid, const QHeaderView* header)
    : m_grid(grid), m_header(header)
{
}

void GridGeometry::setFonts(const QFontMetrics& cells, const QFontMetrics& titles)
{
    m_rowHeight = cells.height() + 4;
    m_titleHeight = titles.height() + 4;
}

int GridGeometry::viewportWidth() const
{
    return m_grid->viewport()->width();
}

int GridGeometry::visibleRowCount() const
{
    return std::max(1, m_grid->viewport()->height() / std::max(1, m_rowHeight));
}

void GridGeometry::keepInView(int current, int count)
{
    const int rows = visibleRowCount();
    if (current >= 0) {
        if (current < m_topRow)
            m_topRow = current;
        else if (current >= m_topRow + rows)
            m_topRow = current - rows + 1;
    }
    // This comes last because the row count may have shrunk: with 4 lines, 13 rows allow a top row
    // of 9 at most, and 3 rows allow only 0. A current row below the count stays in view.
    m_topRow = std::clamp(m_topRow, 0, std::max(0, count - rows));
}

int GridGeometry::rowAt(int y) const
{
    return m_topRow + y / m_rowHeight;
}

int GridGeometry::columnRoom() const
{
    return std::max(0, viewportWidth() - kIndicatorWidth);
}

int GridGeometry::columnX(int logical) const
{
    return kIndicatorWidth + m_header->sectionViewportPosition(logical);
}

int GridGeometry::columnAtX(int x) const
{
    if (x < kIndicatorWidth)
        return -1;
    const int logical = m_header->logicalIndexAt(x - kIndicatorWidth);
    // logicalIndexAt gives -1 past the last column, which has no place to look up.
    return logical < 0 ? -1 : m_header->visualIndex(logical);
}

QRect GridGeometry::cellRect(int row, int logical) const
{
    const int y = (row - m_topRow) * m_rowHeight;
    if (y >= m_grid->viewport()->height())
        return {};
    // One pixel is left at the right and bottom for the lines.
    return QRect(columnX(logical), y, m_header->sectionSize(logical) - 1, m_rowHeight - 1);
}

std::vector<GridGeometry::ColumnPlace> GridGeometry::columnsIn(const QRect& area, int count) const
{
    const int width = viewportWidth();
    std::vector<ColumnPlace> places;
    for (int column = 0; column < count; ++column) {
        const int logical = m_header->logicalIndex(column);
        const int x = columnX(logical);
        const int w = m_header->sectionSize(logical);
        // Skips hidden columns and those wholly under the indicator. QRect::right() is the last
        // pixel inside, whereas x + w is the first one outside, hence the different comparisons.
        if (w <= 0 || x + w <= kIndicatorWidth || x >= width || x > area.right() ||
            x + w <= area.left())
            continue;
        places.push_back({logical, x, w});
    }
    return places;
}

int GridGeometry::columnsRight() const
{
    return std::min(viewportWidth(), kIndicatorWidth + m_header->length() - m_header->offset());
}

int GridGeometry::scrollToShow(int logical, int value) const
{
    const int x = m_header->sectionPosition(logical);
    const int w = m_header->sectionSize(logical);
    const int room = columnRoom();
    if (x < value)
        return x;
    // A column at 300, 80 wide, in a room of 350 needs scroll value 30. If it were 400 wide, the
    // minimum would choose 300, its left edge.
    if (x + w > value + room)
        return std::min(x, x + w - room);
    return value;
}

} // namespace controls
