#pragma once

#include <Qt>

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace controls {

class DBGrid;
class GridActions;

// What the user's keys, mouse presses, wheel and vertical scroll bar do in a
// data grid: the grid's key table, with its cell editor open or not, and the
// moves they make in the dataset (a step to the next row appends a row after
// the last, an untouched new row goes when left, a page keeps the current
// row's line, ...).
//
// Each move writes the open cell back first and runs guarded, as the grid's
// own actions do: a refused write-back or a failing move is shown in the
// error box and leaves the grid where it was.
class GridInput
{
public:
    // Both are the grid's, which outlives this.
    GridInput(DBGrid& grid, GridActions& actions);

    // A key pressed on the grid itself: a key of the table, or a character
    // or Backspace, which opens the editor and goes into it. Accepts or
    // ignores the event.
    void keyPress(QKeyEvent* event);
    // A key pressed in the open cell editor, before the editor sees it.
    // Returns true when the grid took it; otherwise what it does to the text
    // is the text input gate's business.
    bool editorKeyPress(QKeyEvent* event);
    // A left press makes the cell pressed current, or opens the editor on
    // the current cell. Returns false for a press the grid leaves to its
    // base class (another button, or no open dataset).
    bool mousePress(QMouseEvent* event);
    // Whole notches of the wheel move the current row by as many rows.
    void wheel(QWheelEvent* event);
    // An action of the vertical scroll bar (QAbstractSlider::SliderAction).
    void verticalAction(int action);

private:
    bool gridKey(int key, Qt::KeyboardModifiers modifiers);
    void typeIntoCell(QKeyEvent* event);

    void stepDown();
    void stepUp();
    void pageBy(int rows);
    void moveColumn(int column);
    void tab(bool backwards);
    void escape();
    void insertRow();
    void deleteRow();

    DBGrid& m_grid;
    GridActions& m_actions;
    int m_wheelRest = 0;
};

} // namespace controls
