#pragma once

#include <QTableWidget>

namespace controls {

// A grid of text cells, addressed as (column, row) with row 0 the fixed title
// row above the others. Every cell below the title row can be typed into in
// place, and every change typed in a cell's editor is in the cell at once, so
// cell() returns what the cell shows even while it is being edited. Lines
// separate all cells; a rectangular range of cells can be selected. Text
// enters a cell's editor by the rule of every box of the program
// (TextInputGate): only what a box of one line holds; a cell has no length
// limit of its own.
class StringGrid : public QTableWidget
{
    Q_OBJECT
    // Rows counting the title row, as cell() numbers them.
    Q_PROPERTY(int gridRowCount READ gridRowCount WRITE setGridRowCount)
    // The height of every row, the title row's included, in pixels.
    Q_PROPERTY(int defaultRowHeight READ defaultRowHeight WRITE setDefaultRowHeight)
    // Column widths in pixels, separated by commas: "64,64,145".
    Q_PROPERTY(QString columnWidths READ columnWidths WRITE setColumnWidths)

public:
    explicit StringGrid(QWidget* parent = nullptr);

    int gridRowCount() const { return rowCount() + 1; }
    // At least the title row; rows that go take their cells with them, new
    // rows come empty.
    void setGridRowCount(int rows);

    int defaultRowHeight() const;
    void setDefaultRowHeight(int pixels);

    QString columnWidths() const;
    void setColumnWidths(const QString& widths);

    // The text of a cell; empty for a cell outside the grid.
    QString cell(int column, int row) const;
    // Sets the text of a cell inside the grid; does nothing outside it.
    void setCell(int column, int row, const QString& text);
};

} // namespace controls
