#pragma once

#include "Dataset.h"

#include <QColor>
#include <QPalette>

#include <vector>

class QPainter;
class QRect;
class QWidget;

namespace data {
class Field;
}

namespace controls {

// Paints a data grid's lines on its viewport: each shown row's cells with
// their field's text and the grid lines, and the indicator column with the
// mark of the current row (an arrow in browse state, an I-beam in edit
// state, an asterisk in insert state). Only the rows and columns that meet
// the area being painted are read.
class GridPainter
{
public:
    // A column in view, by place on screen.
    struct Column
    {
        int x;
        int width;                // with the line at its right
        const data::Field* field; // null: the column stays empty
        bool current;
    };

    // The rows as the grid shows them now.
    struct Rows
    {
        int top; // the row on the first line
        int count;
        int current; // -1 when none
        int height;  // of one line, with the line below it
        data::Dataset::State state;
        // The current cell is filled as selected (the grid has the focus and
        // no editor covers the cell).
        bool highlightCurrent;
        int viewportWidth;
        int columnsRight; // where the last column ends
    };

    // Paints with `painter` in the palette and style of `grid`, as enabled
    // or disabled as the grid is.
    GridPainter(QPainter& painter, const QWidget& grid);

    // Fills the area with the base colour.
    void clear(const QRect& area);
    // Paints the lines that meet the area; the columns are those in view.
    void paintRows(const QRect& area, const std::vector<Column>& columns, const Rows& rows);

private:
    void drawIndicator(const QRect& cell, data::Dataset::State state);

    QPainter& m_painter;
    const QWidget& m_grid;
    const QPalette& m_palette;
    QPalette::ColorGroup m_group;
};

} // namespace controls
