/*
 * Turns keys, mouse presses, the wheel and the vertical scroll bar into moves and edits in a data
 * grid. Keys reach the shared table in gridKey() from the grid itself or from the open editor,
 * which first keeps those its caret needs. Work on the dataset runs inside GridActions::act().
 * Moves write the open cell back first and hide the editor afterwards; that order matters, because
 * a refused write-back has to stop the move while the user's text is still in the editor.
 */
#include "GridInput.h"

#include "Confirm.h"
#include "DBGrid.h"
#include "Dataset.h"
#include "GridAccessible.h"
#include "GridActions.h"
#include "GridGeometry.h"
#include "TextInputGate.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

namespace controls {

using data::Dataset;
using State = data::Dataset::State;

namespace {

bool isCharacter(const QKeyEvent* event)
{
    return !TextInputGate::typedText(*event, false).isEmpty();
}

} // namespace

GridInput::GridInput(DBGrid& grid, GridActions& actions) : m_grid(grid), m_actions(actions)
{
}

// ---------------------------------------------------------------- keys

void GridInput::keyPress(QKeyEvent* event)
{
    if (!m_actions.isActive()) {
        event->ignore();
        return;
    }
    // The table goes first, so a key it takes is not treated as typed text.
    if (gridKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    // Backspace starts an edit only without Shift, Ctrl or Alt; the keypad flag does not count.
    if (isCharacter(event) ||
        (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::KeypadModifier))) {
        typeIntoCell(event);
        event->accept();
        return;
    }
    event->ignore();
}

bool GridInput::gridKey(int key, Qt::KeyboardModifiers modifiers)
{
    // A true result means the key is used up, even if nothing moved: Alt+Home does nothing here
    // and still returns true. False leaves the key to the caller.
    DBGrid& g = m_grid;
    if (!m_actions.isActive())
        return false;
    Dataset* ds = g.dataset();
    // The comparisons below are exact, so the keypad flag has to go first or the arrows of the
    // numeric pad would match none of them. Ctrl+Shift is neither ctrl nor plain.
    modifiers &= ~Qt::KeypadModifier;
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool alt = modifiers == Qt::AltModifier;
    const bool plain = modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (alt) {
            m_actions.openLookup();
        } else if (ctrl) {
            const int top = g.topRow();
            // Ctrl+Up goes to the first line in view and Ctrl+Down to the last line that holds a
            // row. With top row 10, 5 lines and 12 records, Ctrl+Down gives min(15, 12) - 1 = 11.
            const int row = key == Qt::Key_Up
                                ? top
                                : std::min(top + g.visibleRowCount(), ds->recordCount()) - 1;
            m_actions.act([&] {
                g.writeBack();
                ds->MoveTo(row);
                m_actions.hideEditor();
            });
        } else if (plain) {
            m_actions.act([&] {
                if (key == Qt::Key_Up)
                    stepUp();
                else
                    stepDown();
                m_actions.hideEditor();
            });
        }
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ctrl)
            return gridKey(key == Qt::Key_PageUp ? Qt::Key_Up : Qt::Key_Down, modifiers);
        if (plain)
            m_actions.act([&] {
                pageBy(key == Qt::Key_PageUp ? -g.visibleRowCount() : g.visibleRowCount());
                m_actions.hideEditor();
            });
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // With a single column there is nowhere to go sideways, so plain Home and End move through
        // the rows as Ctrl+Home and Ctrl+End do.
        if (ctrl || (plain && g.columnCount() == 1)) {
            m_actions.act([&] {
                g.writeBack();
                if (key == Qt::Key_Home)
                    ds->First();
                else
                    ds->Last();
                m_actions.hideEditor();
            });
        } else if (plain) {
            moveColumn(key == Qt::Key_Home ? 0 : g.columnCount() - 1);
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (ctrl)
            moveColumn(key == Qt::Key_Left ? 0 : g.columnCount() - 1);
        else if (plain)
            moveColumn(g.currentColumn() + (key == Qt::Key_Left ? -1 : 1));
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        // Qt reports Shift+Tab as Key_Backtab on most platforms; the Shift test covers a Key_Tab
        // that arrives with the modifier.
        tab(key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
        return true;
    case Qt::Key_Insert:
        if (modifiers != Qt::NoModifier)
            return false;
        insertRow();
        return true;
    case Qt::Key_Delete:
        if (!ctrl)
            return false;
        deleteRow();
        return true;
    case Qt::Key_Escape:
        if (modifiers != Qt::NoModifier)
            return false;
        escape();
        return true;
    case Qt::Key_F2:
        if (modifiers != Qt::NoModifier)
            return false;
        m_actions.showEditor();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier)
            return false;
        if (g.isEditorOpen())
            m_actions.act([&] {
                // If the write-back fails, hideEditor() is not reached and the editor stays open
                // with the text to be corrected.
                g.writeBack();
                m_actions.hideEditor();
            });
        else
            m_actions.showEditor();
        return true;
    default:
        return false;
    }
}

bool GridInput::editorKeyPress(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (modifiers == Qt::ControlModifier && (key == Qt::Key_Home || key == Qt::Key_End))
            return gridKey(key, modifiers);
        // Ctrl+Left, Ctrl+Right and the Shift selections stay with the editor, although gridKey()
        // has meanings for them.
        if (modifiers != Qt::NoModifier)
            return false;
        // Within the text the keys move the caret; at its edge, or with the
        // whole text selected, they move to another cell.
        const QLineEdit* editor = m_grid.editor();
        const QString text = editor->text();
        const bool whole =
            editor->hasSelectedText() && editor->selectedText().size() == text.size();
        const int at = editor->cursorPosition();
        // With "abc", no selection and the caret at 3, Right leaves the cell and Left moves the
        // caret. In an empty text both arrows leave. Home and End leave only when the whole text
        // is selected, and a partial selection keeps all four keys in the editor.
        bool toGrid = whole;
        if (!editor->hasSelectedText() && key == Qt::Key_Left)
            toGrid = at == 0;
        if (!editor->hasSelectedText() && key == Qt::Key_Right)
            toGrid = at == text.size();
        return toGrid && gridKey(key, modifiers);
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
    case Qt::Key_Insert:
        return gridKey(key, modifiers);
    case Qt::Key_Delete:
        // Ctrl+Delete deletes the row; plain Delete stays with the text.
        if (modifiers == Qt::ControlModifier)
            return gridKey(key, modifiers);
        break;
    default:
        break;
    }
    // What the key does to the text is the gate's business.
    return false;
}

void GridInput::typeIntoCell(QKeyEvent* event)
{
    DBGrid& g = m_grid;
    data::Field* f = m_actions.currentField();
    // A character the field refuses does not even ask for an edit.
    if (!f || !m_actions.inputGate().takesTyped(*event))
        return;
    if (f->isLookup() || !m_actions.requestFieldEdit())
        return;
    m_actions.showEditor();
    // showEditor() may leave the editor closed, and then there is nothing to send the key to.
    if (!g.isEditorOpen())
        return;
    // The key goes into the editor, replacing the text it selected.
    QKeyEvent again(event->type(), event->key(), event->modifiers(), event->text(),
                    event->isAutoRepeat(), ushort(event->count()));
    // sendEvent() delivers at once and does not take ownership, so an event on the stack will do.
    // For Backspace this clears the selected text.
    QCoreApplication::sendEvent(g.editor(), &again);
}

// ---------------------------------------------------------------- the mouse and the scroll bar

bool GridInput::mousePress(QMouseEvent* event)
{
    DBGrid& g = m_grid;
    if (event->button() != Qt::LeftButton || !m_actions.isActive())
        return false;
    Dataset* ds = g.dataset();
    const QPoint at = event->position().toPoint();
    const int row = m_actions.cellGeometry().rowAt(at.y());
    // A press beside the rows is taken, so the base class does not see it, but nothing moves.
    if (at.y() < 0 || row >= ds->recordCount())
        return true;
    const int column = m_actions.cellGeometry().columnAtX(at.x());
    if (row == ds->recNo() && column >= 0 && column == g.currentColumn()) {
        m_actions.showEditor();
        return true;
    }
    m_actions.act([&] {
        g.writeBack();
        // A press in another column of the current row changes the column and leaves the dataset
        // where it is.
        if (row != ds->recNo())
            ds->MoveTo(row);
        m_actions.hideEditor();
        // In the indicator column, or past the last column, the column is -1: the row changes and
        // the current column stays.
        if (column >= 0)
            m_actions.placeCurrentColumn(column);
        g.viewport()->update();
        GridAccessible::shownChanged(&g);
    });
    return true;
}

void GridInput::wheel(QWheelEvent* event)
{
    DBGrid& g = m_grid;
    // Accepted even without an open dataset, so that the wheel does not scroll a parent instead.
    event->accept();
    if (!m_actions.isActive())
        return;
    // Fine-grained wheels send parts of a notch, which add up here. At 120 a step, three deltas of
    // 50 make 150: one notch is used and 30 stays for the next event. Division truncates towards
    // zero, so turning the other way works alike.
    m_wheelRest += event->angleDelta().y();
    const int notches = m_wheelRest / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRest -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0)
        return;
    m_actions.act([&] {
        g.writeBack();
        // A positive delta means the wheel turned away from the user, which is towards earlier
        // rows, hence the minus.
        g.dataset()->MoveBy(-notches);
        m_actions.hideEditor();
    });
}

void GridInput::verticalAction(int action)
{
    DBGrid& g = m_grid;
    QScrollBar* bar = g.verticalScrollBar();
    if (!m_actions.isActive())
        return;
    Dataset* ds = g.dataset();
    // While a slider action is being reported, sliderPosition() already holds the place asked for.
    // It is read before the dataset moves, as the thumb is set anew at the end.
    const int target = bar->sliderPosition();
    m_actions.act([&] {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            g.writeBack();
            ds->MoveBy(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            g.writeBack();
            ds->MoveBy(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            pageBy(g.visibleRowCount());
            break;
        case QAbstractSlider::SliderPageStepSub:
            pageBy(-g.visibleRowCount());
            break;
        case QAbstractSlider::SliderToMinimum:
            g.writeBack();
            ds->First();
            break;
        case QAbstractSlider::SliderToMaximum:
            g.writeBack();
            ds->Last();
            break;
        case QAbstractSlider::SliderMove:
            g.writeBack();
            // A three-position bar tells only the ends apart: 0 is the first row, 2 the last, and
            // 1 leaves the row as it is.
            if (!g.threePositionScrollBar())
                ds->MoveTo(target);
            else if (target == 0)
                ds->First();
            else if (target == 2)
                ds->Last();
            break;
        default:
            // This leaves the lambda only; the thumb is still set below.
            return;
        }
        m_actions.hideEditor();
    });
    // The thumb goes where the current row is, whatever the bar was asked.
    const int count = ds->recordCount();
    const int current = ds->recNo();
    // With 10 rows, row 0 gives 0, rows 1 to 8 give 1 and row 9 gives 2. No current row (-1) gives
    // 0.
    if (g.threePositionScrollBar())
        bar->setSliderPosition(current <= 0 ? 0 : current >= count - 1 ? 2 : 1);
    else
        bar->setSliderPosition(std::max(0, current));
}

// ---------------------------------------------------------------- moves

void GridInput::stepDown()
{
    Dataset* ds = m_grid.dataset();
    if (ds->state() == State::Insert && !ds->isModified() && !m_grid.hasUnwrittenText()) {
        // An untouched new row: at the end it stays, elsewhere it goes.
        if (ds->insertRow() != ds->recordCount() - 1)
            ds->Cancel();
        return;
    }
    // Taken before the move: with 3 rows, a step from row 1 ends on row 2, the last, and a test
    // made afterwards would append a row at once. An empty dataset counts as being on its last
    // row, so stepping down there appends the first one.
    const bool onLast = ds->recNo() >= ds->recordCount() - 1;
    m_grid.writeBack();
    ds->MoveBy(1);
    if (onLast && ds->canModify())
        ds->Append();
}

void GridInput::stepUp()
{
    Dataset* ds = m_grid.dataset();
    // Dropping the untouched row at the end is the whole step up, so no MoveBy() follows. An
    // untouched new row elsewhere takes the ordinary path below.
    if (ds->state() == State::Insert && !ds->isModified() && !m_grid.hasUnwrittenText() &&
        ds->insertRow() == ds->recordCount() - 1) {
        ds->Cancel();
        return;
    }
    m_grid.writeBack();
    ds->MoveBy(-1);
}

void GridInput::pageBy(int rows)
{
    DBGrid& g = m_grid;
    Dataset* ds = g.dataset();
    g.writeBack();
    // The current row keeps its line: the rows shown move by a page with it.
    const int line = std::max(0, ds->recNo() - g.topRow());
    ds->MoveBy(rows);
    m_actions.cellGeometry().setTopRow(ds->recNo() - line);
    m_actions.syncView();
}

void GridInput::moveColumn(int column)
{
    // Columns are not bounded here: Left on the first column passes -1 and Right on the last
    // passes columnCount(), so setCurrentColumn() has to deal with both.
    if (m_grid.columnCount() == 0)
        return;
    m_actions.act([&] { m_grid.setCurrentColumn(column); });
}

void GridInput::tab(bool backwards)
{
    DBGrid& g = m_grid;
    const int count = g.columnCount();
    if (count == 0)
        return;
    const int column = g.currentColumn();
    if (!backwards && column < count - 1) {
        moveColumn(column + 1);
        return;
    }
    if (backwards && column > 0) {
        moveColumn(column - 1);
        return;
    }
    // Past the edge of a row, Tab goes on to the first column of the next row and Shift+Tab to the
    // last column of the previous one. Through stepDown(), Tab in the last cell of the last row
    // can append a row. The column is set after the step, so a failed step leaves the cell as it
    // was.
    m_actions.act([&] {
        if (backwards)
            stepUp();
        else
            stepDown();
        m_actions.hideEditor();
        m_actions.placeCurrentColumn(backwards ? count - 1 : 0);
        g.viewport()->update();
        GridAccessible::shownChanged(&g);
    });
}

void GridInput::escape()
{
    DBGrid& g = m_grid;
    // Escape works in two stages: the first press drops text not yet written to the field, and a
    // further one cancels the changes to the row.
    if (g.hasUnwrittenText()) {
        m_actions.reloadEditor();
        m_actions.hideEditor();
        return;
    }
    m_actions.act([&] { g.dataset()->Cancel(); });
    // Outside act(), so the editor is hidden even when Cancel() fails.
    m_actions.hideEditor();
}

void GridInput::insertRow()
{
    DBGrid& g = m_grid;
    Dataset* ds = g.dataset();
    if (!ds->canModify())
        return;
    m_actions.act([&] {
        g.writeBack();
        ds->Insert();
        m_actions.hideEditor();
    });
}

void GridInput::deleteRow()
{
    DBGrid& g = m_grid;
    Dataset* ds = g.dataset();
    if (!ds->canModify() || ds->recNo() < 0)
        return;
    m_actions.act([&] {
        // There is no write-back, as the row is about to go with its text. If the user declines,
        // the editor stays as it was.
        if (!confirmDelete(&g))
            return;
        ds->Delete();
        m_actions.hideEditor();
    });
}

} // namespace controls
