/*
 * Draws the visible rows from a snapshot that the caller passes in, so it asks the widget only for
 * palette, style and enabled state. paintRows turns the area into a range of lines, draws each
 * line's cells under a clip, then lifts the clip for the indicator column and has drawIndicator
 * mark the current row. Ordinary cells get no background here, so clear() has to run first.
 */
#include "GridPainter.h"

#include "Field.h"
#include "GridGeometry.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace controls {

using State = data::Dataset::State;

// Widget and palette are held by reference, so this object must not outlive the widget.
GridPainter::GridPainter(QPainter& painter, const QWidget& grid)
    : m_painter(painter), m_grid(grid), m_palette(grid.palette()),
      m_group(grid.isEnabled() ? QPalette::Active : QPalette::Disabled)
{
}

void GridPainter::clear(const QRect& area)
{
    m_painter.fillRect(area, m_palette.color(m_group, QPalette::Base));
}

void GridPainter::paintRows(const QRect& area, const std::vector<Column>& columns, const Rows& rows)
{
    constexpr int indicator = GridGeometry::kIndicatorWidth;
    QPainter& p = m_painter;
    QStyleOption option;
    option.initFrom(&m_grid);
    // The style hint is a colour packed in an int; fromRgba keeps its alpha.
    const QColor lines = QColor::fromRgba(
        QRgb(m_grid.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &m_grid)));
    const QColor text = m_palette.color(m_group, QPalette::Text);
    const int width = rows.viewportWidth;

    const int firstLine = std::max(0, area.top() / rows.height);
    const int lastLine = area.bottom() / rows.height;
    for (int line = firstLine; line <= lastLine; ++line) {
        const int row = rows.top + line;
        if (row >= rows.count)
            break;
        const int y = line * rows.height;
        const int bottom = y + rows.height - 1;

        // A column scrolled partly out to the left would otherwise draw over the indicator column.
        p.setClipRect(QRect(indicator, y, width - indicator, rows.height));
        for (const Column& column : columns) {
            // One pixel at the right and bottom is left for the grid lines: a column at x 20 of
            // width 50 fills 20 to 68 and has its line at 69.
            const QRect cell(column.x, y, column.width - 1, rows.height - 1);
            const bool highlighted = rows.highlightCurrent && row == rows.current && column.current;
            if (highlighted)
                p.fillRect(cell, m_palette.color(m_group, QPalette::Highlight));
            if (column.field) {
                p.setPen(highlighted ? m_palette.color(m_group, QPalette::HighlightedText) : text);
                p.drawText(cell.adjusted(2, 0, -2, 0),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           column.field->textAt(row));
            }
            p.setPen(lines);
            p.drawLine(cell.right() + 1, y, cell.right() + 1, bottom);
        }
        p.setPen(lines);
        // Ends with the last column, so the space to its right stays empty.
        if (rows.columnsRight > indicator)
            p.drawLine(indicator, bottom, rows.columnsRight - 1, bottom);
        p.setClipping(false);

        if (area.left() < indicator) {
            const QRect mark(0, y, indicator - 1, rows.height - 1);
            p.fillRect(mark, m_palette.color(m_group, QPalette::Button));
            p.setPen(lines);
            p.drawLine(indicator - 1, y, indicator - 1, bottom);
            p.drawLine(0, bottom, indicator - 1, bottom);
            if (row == rows.current)
                drawIndicator(mark, rows.state);
        }
    }
}

void GridPainter::drawIndicator(const QRect& cell, State state)
{
    QPainter& p = m_painter;
    const QColor color = m_palette.color(m_group, QPalette::ButtonText);
    // Pen, brush and render hint are put back at the end, so the next row is not affected.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const int cx = cell.left() + cell.width() / 2;
    const int cy = cell.top() + cell.height() / 2;
    switch (state) {
    case State::Edit:
        p.setPen(color);
        p.drawLine(cx, cy - 4, cx, cy + 4);
        p.drawLine(cx - 2, cy - 5, cx - 1, cy - 5);
        p.drawLine(cx + 1, cy - 5, cx + 2, cy - 5);
        p.drawLine(cx - 2, cy + 5, cx - 1, cy + 5);
        p.drawLine(cx + 1, cy + 5, cx + 2, cy + 5);
        break;
    case State::Insert:
        p.setPen(color);
        p.drawLine(cx, cy - 3, cx, cy + 3);
        p.drawLine(cx - 3, cy - 2, cx + 3, cy + 2);
        p.drawLine(cx - 3, cy + 2, cx + 3, cy - 2);
        break;
    // Every state but Edit and Insert gets the arrow.
    default: {
        const QPoint arrow[] = {{cx - 2, cy - 4}, {cx + 2, cy}, {cx - 2, cy + 4}};
        p.setPen(color);
        p.setBrush(color);
        p.drawPolygon(arrow, 3);
        break;
    }
    }
    p.restore();
}

} // namespace controls
