/*
 * Presents a data grid to assistive technology as a table, making cell objects on demand and
 * announcing what changed. Cells are cached in m_cells by dataset row and logical column, and Qt's
 * accessibility registry holds the objects behind the cached ids. The static hooks schedule one
 * deferred run of announceChanges, which compares a fresh snapshot with m_shown, sends the events
 * and stores the snapshot. Callers speak in places on screen, so the lookups add the top row and
 * map columns through the title row before they reach cell().
 */
#include "GridAccessible.h"

#include "DBGrid.h"
#include "Dataset.h"
#include "GridCellAccessible.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace controls {

namespace {

// The row takes the high 32 bits, shifted by one so that the header row -1 becomes 0. Logical
// column 2 has key 2 in the header and (1 << 32) | 2 in dataset row 0.
quint64 cellKey(int row, int logical)
{
    return (quint64(quint32(row + 1)) << 32) | quint32(logical);
}

} // namespace

GridAccessible::GridAccessible(DBGrid* grid) : QAccessibleWidget(grid, QAccessible::Table)
{
    // Taking the present state as already told keeps the first run of announceChanges from
    // reporting a model reset when nothing changed.
    m_shown = shownNow();
    // The first announcement while the grid has the focus tells its current cell.
    m_shown.focused = false;
}

GridAccessible::~GridAccessible()
{
    dropCells();
}

DBGrid* GridAccessible::grid() const
{
    return static_cast<DBGrid*>(widget());
}

// The division rounds up so that a partly visible last line counts: 95 pixels at 20 per row give 5
// lines. With 12 records and top row 10 only 2 are filled, and a top row past the end gives 0.
int GridAccessible::rowsInView(const DBGrid* grid)
{
    const data::Dataset* ds = grid->dataset();
    if (!ds || !ds->isActive())
        return 0;
    const int height = std::max(1, grid->rowHeight());
    const int lines = (grid->viewport()->height() + height - 1) / height;
    return std::clamp(ds->recordCount() - grid->topRow(), 0, lines);
}

// ---------------------------------------------------------------- cells

GridCellAccessible* GridAccessible::cell(int row, int logical) const
{
    DBGrid* g = grid();
    if (!g || logical < 0 || logical >= g->columnCount())
        return nullptr;
    const quint64 key = cellKey(row, logical);
    // A cached cell is reused only while its row is in view. A stale one is removed from the cache
    // and the registry, and the attempt below then decides whether the cell can be made again.
    if (const QAccessible::Id id = m_cells.value(key)) {
        auto* known = static_cast<GridCellAccessible*>(QAccessible::accessibleInterface(id));
        if (known && known->isValid())
            return known;
        m_cells.remove(key);
        QAccessible::deleteAccessibleInterface(id);
    }
    auto* made = new GridCellAccessible(g, row, logical);
    // Validity is checked before registration, so a rejected cell is still owned here and can be
    // deleted directly.
    if (!made->isValid()) {
        delete made;
        return nullptr;
    }
    // The starting text counts as told, so only later differences are announced as name changes.
    made->setToldText(made->text(QAccessible::Name));
    // Cells of rows that left the view go before the cache outgrows two views.
    if (m_cells.size() >= 2 * (rowsInView(g) + 1) * g->columnCount() + 16)
        pruneCells();
    // Registering hands the object to Qt; from here on it must be removed through
    // deleteAccessibleInterface. Inserting after the pruning keeps the new cell out of that pass.
    m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

GridCellAccessible* GridAccessible::currentCell() const
{
    DBGrid* g = grid();
    const data::Dataset* ds = g ? g->dataset() : nullptr;
    if (!ds || !ds->isActive() || ds->recNo() < 0 || g->currentColumn() < 0)
        return nullptr;
    // currentColumn() is a place on screen, while cells are keyed by logical column. The result is
    // also null when the current row is scrolled out of view.
    return cell(ds->recNo(), g->titleRow()->logicalIndex(g->currentColumn()));
}

void GridAccessible::dropCells()
{
    // The ids are copied and the cache emptied first, so no lookup can find an id whose object is
    // being deleted.
    const QList<QAccessible::Id> ids = m_cells.values();
    m_cells.clear();
    for (const QAccessible::Id id : ids)
        QAccessible::deleteAccessibleInterface(id);
}

void GridAccessible::pruneCells() const
{
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        QAccessibleInterface* known = QAccessible::accessibleInterface(it.value());
        if (known && known->isValid()) {
            ++it;
            continue;
        }
        const QAccessible::Id id = it.value();
        // The entry is erased before its object is deleted, and erase() supplies the iterator to
        // go on with.
        it = m_cells.erase(it);
        QAccessible::deleteAccessibleInterface(id);
    }
}

// ---------------------------------------------------------------- announcing

GridAccessible* GridAccessible::find(DBGrid* grid)
{
    // Qt makes interfaces of its own accord (for a widget taking the focus),
    // so an interface being there says nothing: without an active listener
    // the grid pays nothing at all.
    if (!QAccessible::isActive())
        return nullptr;
    // The query creates the interface if the grid has none yet; the cast gives null for an
    // interface of another class.
    return dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(grid));
}

void GridAccessible::rowsReplaced(DBGrid* grid)
{
    if (GridAccessible* made = find(grid)) {
        // The flag stays set until the deferred run, so later shownChanged calls in the same event
        // cannot downgrade the reset.
        made->m_rowsReplaced = true;
        made->schedule();
    }
}

void GridAccessible::shownChanged(DBGrid* grid)
{
    if (GridAccessible* made = find(grid))
        made->schedule();
}

void GridAccessible::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // After the event being handled, when the grid has settled: one change
    // (a post, a move with its repaint) notifies the grid several times.
    QTimer::singleShot(0, grid(), [g = QPointer<DBGrid>(grid())] {
        // The interface is looked up again instead of captured, since it may have been deleted
        // before the timer fires.
        if (auto* made = dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(g)))
            made->announceChanges();
    });
}

GridAccessible::Shown GridAccessible::shownNow() const
{
    Shown now;
    DBGrid* g = grid();
    if (!g)
        return now;
    const data::Dataset* ds = g->dataset();
    now.dataset = ds;
    now.open = ds && ds->isActive();
    const QHeaderView* header = g->titleRow();
    // Both lists run by place on screen, so moving a column changes them as surely as adding or
    // renaming one.
    for (int column = 0; column < g->columnCount(); ++column) {
        now.order.push_back(header->logicalIndex(column));
        now.captions << g->columnCaption(column);
    }
    if (now.open) {
        now.currentRow = ds->recNo();
        now.currentColumn = g->currentColumn();
    }
    now.focused = g->hasFocus();
    return now;
}

void GridAccessible::announceChanges()
{
    // Cleared before anything is sent, so a change caused by the announcements can schedule
    // another run.
    m_scheduled = false;
    DBGrid* g = grid();
    if (!g)
        return;
    const Shown now = shownNow();
    const bool replaced = m_rowsReplaced || now.dataset != m_shown.dataset ||
                          now.open != m_shown.open || now.order != m_shown.order ||
                          now.captions != m_shown.captions;
    m_rowsReplaced = false;
    if (replaced) {
        // After a reset the old cells no longer stand for what is shown, so they go before
        // listeners hear of it and ask for new ones.
        dropCells();
        QAccessibleTableModelChangeEvent reset(g, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&reset);
    } else {
        pruneCells();
        // Telling may make cells: the list is taken first.
        const QList<QAccessible::Id> ids = m_cells.values();
        for (const QAccessible::Id id : ids) {
            auto* known = static_cast<GridCellAccessible*>(QAccessible::accessibleInterface(id));
            // The id is looked up afresh because handling an earlier event may have deleted the
            // cell. Headers are skipped because a changed caption already counts as a replacement.
            if (!known || known->isHeader() || !known->isValid())
                continue;
            const QString text = known->text(QAccessible::Name);
            if (text == known->toldText())
                continue;
            known->setToldText(text);
            QAccessibleEvent changed(known, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
        }
    }
    const bool moved =
        now.currentRow != m_shown.currentRow || now.currentColumn != m_shown.currentColumn;
    // The focus is told again after a reset because the cell announced earlier has been deleted.
    // Rows are compared as dataset rows, so scrolling alone does not count as a move.
    if (now.focused && (replaced || moved || !m_shown.focused)) {
        if (GridCellAccessible* current = currentCell()) {
            QAccessibleEvent focus(current, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
    m_shown = now;
}

// Qt passes table model change events to this method, so the reset sent by announceChanges also
// arrives here, normally with the cache already empty.
void GridAccessible::modelChange(QAccessibleTableModelChangeEvent*)
{
    dropCells();
}

// ---------------------------------------------------------------- the tree

void* GridAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast must come before the conversion to void*: the table interface is a second base
    // class, and its address differs from that of the object.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

int GridAccessible::columnCount() const
{
    const DBGrid* g = grid();
    return g ? g->columnCount() : 0;
}

int GridAccessible::rowCount() const
{
    const DBGrid* g = grid();
    return g ? rowsInView(g) : 0;
}

int GridAccessible::childCount() const
{
    return columnCount() * (1 + rowCount());
}

QAccessibleInterface* GridAccessible::child(int index) const
{
    const int columns = columnCount();
    if (index < 0 || columns == 0)
        return nullptr;
    if (index < columns)
        return cell(-1, grid()->titleRow()->logicalIndex(index));
    // With 4 columns, index 9 is row 9 / 4 - 1 = 1 and column 9 % 4 = 1. Indexes past the end are
    // turned away by cellAt, and the check for zero columns above protects the division.
    return cellAt(index / columns - 1, index % columns);
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* c = dynamic_cast<const GridCellAccessible*>(child);
    if (!c || !c->isValid() || c->table() != this)
        return -1;
    if (c->isHeader())
        return c->columnIndex();
    // The inverse of child(): row 1, column 1 of 4 columns gives 4 * 2 + 1 = 9.
    return columnCount() * (1 + c->rowIndex()) + c->columnIndex();
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const
{
    const DBGrid* g = grid();
    if (!g || row < 0 || row >= rowsInView(g) || column < 0 || column >= g->columnCount())
        return nullptr;
    // Turns places in view into the cell's lasting identity: row 3 under top row 100 is dataset
    // row 103.
    return cell(g->topRow() + row, g->titleRow()->logicalIndex(column));
}

// Takes screen coordinates and tries the title row first, then the data area. Points on the
// indicator column, below the last row or past the last column have no cell.
QAccessibleInterface* GridAccessible::childAt(int x, int y) const
{
    DBGrid* g = grid();
    if (!g)
        return nullptr;
    const QPoint global(x, y);
    QHeaderView* header = g->titleRow();
    const QPoint inHeader = header->viewport()->mapFromGlobal(global);
    if (header->viewport()->rect().contains(inHeader)) {
        const int logical = header->logicalIndexAt(inHeader.x());
        return logical >= 0 ? cell(-1, logical) : nullptr;
    }
    const QPoint inView = g->viewport()->mapFromGlobal(global);
    if (!g->viewport()->rect().contains(inView) || inView.x() < DBGrid::kIndicatorWidth)
        return nullptr;
    const int line = inView.y() / std::max(1, g->rowHeight());
    // Header positions start to the right of the indicator column, so its width is taken off
    // first.
    const int logical = header->logicalIndexAt(inView.x() - DBGrid::kIndicatorWidth);
    if (line >= rowsInView(g) || logical < 0)
        return nullptr;
    return cell(g->topRow() + line, logical);
}

QAccessibleInterface* GridAccessible::focusChild() const
{
    DBGrid* g = grid();
    if (!g)
        return nullptr;
    // An open editor holding the focus is reported in place of the cell beneath it.
    if (g->isEditorOpen() && g->editor()->hasFocus())
        return QAccessible::queryAccessibleInterface(g->editor());
    return g->hasFocus() ? currentCell() : nullptr;
}

int GridAccessible::selectedCellCount() const
{
    return currentCell() ? 1 : 0;
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const
{
    if (GridCellAccessible* current = currentCell())
        return {current};
    return {};
}

QString GridAccessible::columnDescription(int column) const
{
    const DBGrid* g = grid();
    return g ? g->columnCaption(column) : QString();
}

} // namespace controls
