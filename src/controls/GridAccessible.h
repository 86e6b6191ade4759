#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QStringList>

#include <vector>

namespace data {
class Dataset;
}

namespace controls {

class DBGrid;
class GridCellAccessible;

// What assistive technology (a screen reader, an accessibility-based test
// tool) sees of a data grid: a table whose rows are the rows in view and
// whose columns are the grid's columns in their order on screen, each with a
// column header cell that holds its caption. The indicator column is left out.
// The current cell is selected, and focused while the grid has the focus.
//
// Only the rows in view are ever exposed, so the interface reads and formats
// nothing the grid itself would not, and costs the same over ten rows and
// over a million. Row indexes are therefore places in view: the table does not
// tell where those rows lie in the whole dataset.
//
// Children, by index: the header cells first (index = column), then the cells
// row by row (index = columnCount() * (1 + row) + column).
//
// Changes are announced through QAccessible::updateAccessibility: the focus
// moving to another current cell while the grid has the focus, the text of a
// cell that assistive technology has looked at changing, and a model reset
// when the grid shows other rows or other columns.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit GridAccessible(DBGrid* grid);
    ~GridAccessible() override;

    // Hooks for the grid; each does nothing unless assistive technology is
    // active. What changed is worked out and announced once, after the event
    // being handled (announceChanges).
    //
    // The rows shown may be other rows now: the dataset opened, closed, was
    // refiltered, or rows were inserted, posted, cancelled or deleted.
    static void rowsReplaced(DBGrid* grid);
    // The current cell, the rows in view, the focus or a value may have changed.
    static void shownChanged(DBGrid* grid);

    // Compares what the grid shows with what assistive technology was told
    // last and announces the difference. The hooks have it run after each
    // event that changed the grid.
    void announceChanges();

    // How many rows the grid shows now, the last one possibly in part.
    static int rowsInView(const DBGrid* grid);

    DBGrid* grid() const;
    // The cell of dataset row `row` (-1: the header) and logical column
    // `logical`, made on first use; null when it is not in view.
    GridCellAccessible* cell(int row, int logical) const;
    // The cell of the current row and column; null when there is none in view.
    GridCellAccessible* currentCell() const;

    // QAccessibleInterface
    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    // What the grid showed when assistive technology was last told.
    struct Shown
    {
        const data::Dataset* dataset = nullptr;
        bool open = false;
        std::vector<int> order; // logical columns by place
        QStringList captions;
        int currentRow = -1;
        int currentColumn = -1;
        bool focused = false;
    };

    static GridAccessible* find(DBGrid* grid);
    Shown shownNow() const;
    void schedule();
    void dropCells();
    void pruneCells() const;

    mutable QHash<quint64, QAccessible::Id> m_cells;
    Shown m_shown;
    bool m_scheduled = false;
    bool m_rowsReplaced = false;
};

} // namespace controls
