/*
 * Answers questions about a single grid cell by reading the grid at the moment of asking; the cell
 * itself keeps only its row, logical column and last told text. The other answers build on
 * isValid, which ties a data cell to the rows in view, and on columnIndex and rowIndex, which turn
 * the lasting identity into a place on screen. The grid is held by a QPointer, so a cell that
 * outlives it reports itself invalid.
 */
#include "GridCellAccessible.h"

#include "DBGrid.h"
#include "Dataset.h"
#include "Field.h"
#include "GridAccessible.h"

#include <QHeaderView>
#include <QWindow>

namespace controls {

GridCellAccessible::GridCellAccessible(DBGrid* grid, int row, int logicalColumn)
    : m_grid(grid), m_row(row), m_logical(logicalColumn)
{
}

bool GridCellAccessible::isValid() const
{
    if (!m_grid || m_logical < 0 || m_logical >= m_grid->columnCount())
        return false;
    // A header cell needs only its column, so it stays valid while the dataset is closed or
    // scrolled.
    if (isHeader())
        return true;
    const data::Dataset* ds = m_grid->dataset();
    const int line = m_row - m_grid->topRow();
    return ds && ds->isActive() && line >= 0 && line < GridAccessible::rowsInView(m_grid);
}

QWindow* GridCellAccessible::window() const
{
    return m_grid ? m_grid->window()->windowHandle() : nullptr;
}

QAccessibleInterface* GridCellAccessible::parent() const
{
    return m_grid ? QAccessible::queryAccessibleInterface(m_grid) : nullptr;
}

QAccessibleInterface* GridCellAccessible::table() const
{
    return parent();
}

// The place on screen, which changes when columns are moved: logical column 2 dragged to the front
// answers 0. The grid's captions, texts and current column are asked for by this place.
int GridCellAccessible::columnIndex() const
{
    return m_grid ? m_grid->titleRow()->visualIndex(m_logical) : -1;
}

int GridCellAccessible::rowIndex() const
{
    // Dataset row 103 under top row 100 is row 3 in view.
    return m_grid && !isHeader() ? m_row - m_grid->topRow() : -1;
}

bool GridCellAccessible::isCurrent() const
{
    if (!isValid() || isHeader())
        return false;
    const data::Dataset* ds = m_grid->dataset();
    return ds->recNo() == m_row && m_grid->currentColumn() == columnIndex();
}

bool GridCellAccessible::isSelected() const
{
    return isCurrent();
}

QString GridCellAccessible::text(QAccessible::Text t) const
{
    // Only the name is supplied; descriptions, values and other kinds of text come back empty.
    if (t != QAccessible::Name || !isValid())
        return {};
    return isHeader() ? m_grid->columnCaption(columnIndex())
                      : m_grid->cellText(m_row, columnIndex());
}

QRect GridCellAccessible::rect() const
{
    if (!isValid())
        return {};
    if (isHeader()) {
        const QHeaderView* header = m_grid->titleRow();
        const QPoint at =
            header->viewport()->mapToGlobal(QPoint(header->sectionViewportPosition(m_logical), 0));
        // The header section is measured in the title row's own viewport, while a data cell below
        // is measured in the grid's.
        return QRect(at, QSize(header->sectionSize(m_logical), header->height()));
    }
    const QRect cell = m_grid->cellRect(m_row, columnIndex());
    if (cell.isEmpty())
        return {};
    return QRect(m_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::Role GridCellAccessible::role() const
{
    return isHeader() ? QAccessible::ColumnHeader : QAccessible::Cell;
}

QAccessible::State GridCellAccessible::state() const
{
    QAccessible::State s;
    // Returning here also guards the code below, which uses m_grid without checking it again.
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    if (!m_grid->isVisible())
        s.invisible = true;
    if (!m_grid->isEnabled())
        s.disabled = true;
    if (isHeader())
        return s;
    // A column scrolled out of sight sideways.
    const QRect shown(m_grid->viewport()->mapToGlobal(QPoint(DBGrid::kIndicatorWidth, 0)),
                      m_grid->viewport()->size() - QSize(DBGrid::kIndicatorWidth, 0));
    // An empty rectangle intersects nothing, so a cell without an area counts as off screen too.
    if (!rect().intersects(shown))
        s.offscreen = true;
    s.focusable = true;
    s.selectable = true;
    if (isCurrent()) {
        s.selected = true;
        s.focused = m_grid->hasFocus();
    }
    const data::Field* field = m_grid->columnField(columnIndex());
    // A column without a field has nothing to write to and is reported as read-only.
    if (!field || !field->canModify())
        s.readOnly = true;
    return s;
}

void* GridCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Header cells withhold the table cell interface. As in the table, the cast picks the right
    // base class address before it becomes void*.
    if (type == QAccessible::TableCellInterface && !isHeader())
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

QList<QAccessibleInterface*> GridCellAccessible::columnHeaderCells() const
{
    auto* grid = dynamic_cast<GridAccessible*>(table());
    // Asking the table returns the same cached header object that its child() hands out, not a
    // second one.
    GridCellAccessible* header = grid ? grid->cell(-1, m_logical) : nullptr;
    if (!header)
        return {};
    return {header};
}

} // namespace controls
