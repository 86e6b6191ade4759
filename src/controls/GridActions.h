#pragma once

#include "Guard.h"

#include <utility>

namespace data {
class Field;
}

namespace controls {

class GridGeometry;
class TextInputGate;

// What a data grid lets its key table (GridInput) and its lookup drop-down
// (GridLookup) do beyond its public face: its cell editor, its current
// column and its view, as the grid hands them over at their making. The grid
// implements it privately, so nothing else reaches these.
//
// Every call comes on the user-interface thread while the grid exists.
class GridActions
{
public:
    // Runs one action on the dataset guarded: a failure ends it and is shown
    // in the error box; when the editor is open, it then keeps the focus
    // with its whole text selected (takeBackEditor()). Returns whether the
    // action ran to its end.
    template <typename F> bool act(F&& action);
    // Gives the open editor the focus with its whole text selected; nothing
    // while it is closed.
    virtual void takeBackEditor() = 0;

    // Whether the grid is bound to an open dataset.
    virtual bool isActive() const = 0;
    // The field of the current column; null for a column whose field the
    // dataset lacks, or while it is closed.
    virtual data::Field* currentField() const = 0;
    // Asks the data source for an edit: whether the dataset is now in edit
    // or insert state. May raise what the edit raises.
    virtual bool requestEdit() = 0;
    // Asks for an edit of the current field, guarded (a failure is shown):
    // true only when the field can change now and is still the current one.
    virtual bool requestFieldEdit() = 0;

    // Opens the cell editor on the current cell, or gives the open one the
    // focus, with its whole text selected; nothing without a current row or
    // without columns.
    virtual void showEditor() = 0;
    // Closes the editor and its drop-down, dropping any text not written
    // back; where the editor had the focus, the grid takes it.
    virtual void hideEditor() = 0;
    // The open editor shows its field's text again, dropping what was typed;
    // without a current row it closes. Nothing while it is closed.
    virtual void reloadEditor() = 0;
    // The rules the editor's text follows (made with the editor, on first use).
    virtual TextInputGate& inputGate() = 0;
    // Opens the lookup drop-down on the current cell, where the current
    // column is a lookup whose key field can be modified.
    virtual void openLookup() = 0;

    // Makes the column at place `column` current and scrolls it into view,
    // writing nothing back: for a move that has written the open cell back
    // and closed the editor already. The caller repaints.
    virtual void placeCurrentColumn(int column) = 0;
    // Where the cells lie; setting its top row moves the rows shown, and
    // syncView() then brings the rest of the view in line.
    virtual GridGeometry& cellGeometry() = 0;
    // Keeps the current row in view, sets the scroll bars from the dataset,
    // places the open editor and repaints.
    virtual void syncView() = 0;

protected:
    ~GridActions() = default;
};

template <typename F> bool GridActions::act(F&& action)
{
    const bool ok = guarded(std::forward<F>(action));
    if (!ok)
        takeBackEditor();
    return ok;
}

} // namespace controls
