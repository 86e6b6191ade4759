#pragma once

#include <QRect>

#include <vector>

class QAbstractScrollArea;
class QFontMetrics;
class QHeaderView;

namespace controls {

// Where a data grid's cells lie on its viewport. At the left is the indicator
// column, kIndicatorWidth pixels wide; then come the columns in the order and
// widths of the title row (a header view), scrolled sideways by its offset.
// From the top down there is one line per row, the top row first, each
// rowHeight() pixels high. Every position is in viewport coordinates.
//
// It measures only: it reads the header view and the viewport's size and
// changes neither. The grid owns both and outlives this.
class GridGeometry
{
public:
    static constexpr int kIndicatorWidth = 11;

    // A column in view: its logical index, left edge and width with its line.
    struct ColumnPlace
    {
        int logical;
        int x;
        int width;
    };

    GridGeometry(const QAbstractScrollArea* grid, const QHeaderView* header);

    // A line and the title row are the height of their font's line and 2
    // pixels above and below it.
    void setFonts(const QFontMetrics& cells, const QFontMetrics& titles);
    int rowHeight() const { return m_rowHeight; }
    int titleHeight() const { return m_titleHeight; }

    // The dataset row shown on the first line.
    int topRow() const { return m_topRow; }
    void setTopRow(int row) { m_topRow = row; }
    // How many lines fit wholly into the viewport (at least 1).
    int visibleRowCount() const;
    // Moves the top row the least that brings row `current` into view (no
    // row when -1), then up as far as needed so that, of `count` rows, no
    // line that a row could fill is left empty.
    void keepInView(int current, int count);
    // The row shown on the line that holds y (y >= 0); count or more below
    // the last of `count` rows.
    int rowAt(int y) const;

    // The width the columns have beside the indicator column.
    int columnRoom() const;
    // The left edge of a column, by logical index.
    int columnX(int logical) const;
    // The column at x by place on screen; -1 in the indicator column or past
    // the last column.
    int columnAtX(int x) const;
    // A cell's area without its lines, by logical column, for a row not
    // above the top row; empty when its line starts below the viewport.
    QRect cellRect(int row, int logical) const;
    // Of the first `count` columns, those that show in `area`, by place on
    // screen.
    std::vector<ColumnPlace> columnsIn(const QRect& area, int count) const;
    // Where the last column ends, at most the viewport's right edge.
    int columnsRight() const;
    // The horizontal scroll value that shows the column wholly, or from its
    // left edge as much as fits, moving the least from `value`.
    int scrollToShow(int logical, int value) const;

private:
    int viewportWidth() const;

    const QAbstractScrollArea* m_grid;
    const QHeaderView* m_header;
    int m_rowHeight = 0;
    int m_titleHeight = 0;
    int m_topRow = 0;
};

} // namespace controls
