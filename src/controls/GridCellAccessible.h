#pragma once

#include <QAccessible>
#include <QPointer>

namespace controls {

class DBGrid;

// What assistive technology sees of one cell of a data grid: a cell of a row
// in view, or the header cell of a column (row -1) with its caption.
//
// A cell is tied to a dataset row and a column as configured (its logical
// column), not to a place on screen: when the grid scrolls, the cell keeps
// its row and its place moves with it; once the row leaves the view the cell
// is no longer valid. Everything it tells is read from the grid when asked.
//
// Cells have no QObject; GridAccessible makes them, registers them with
// QAccessible and deletes them.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    GridCellAccessible(DBGrid* grid, int row, int logicalColumn);

    bool isHeader() const { return m_row < 0; }
    // The dataset row; -1 for a header cell.
    int datasetRow() const { return m_row; }
    int logicalColumn() const { return m_logical; }

    // The text assistive technology was last told; the grid's interface
    // compares it with the text now shown to announce a change.
    const QString& toldText() const { return m_told; }
    void setToldText(const QString& text) { m_told = text; }

    // QAccessibleInterface
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableCellInterface (data cells only)
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    bool isCurrent() const;

    QPointer<DBGrid> m_grid;
    int m_row;
    int m_logical;
    QString m_told;
};

} // namespace controls
