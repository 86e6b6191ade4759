#pragma once

namespace controls {

class DBGrid;
class GridActions;

// The drop-down list of a data grid's lookup column: the rows of the lookup
// dataset by its shown field, opened under the current cell with the row of
// the current key selected. Taking a row asks the grid's data source for an
// edit and stores that row's key in the key field.
//
// It opens only where the key field can be modified; failures are shown in
// the error box, as every action of the grid's.
class GridLookup
{
public:
    // The list is the grid's own popup (DBGrid::lookupList()). Both are the
    // grid's, which outlives this.
    GridLookup(DBGrid& grid, GridActions& actions);

    // Whether the current column is a lookup whose key field can be modified.
    bool keyModifiable() const;
    // Opens the editor on the current cell and the list under it; does
    // nothing where keyModifiable() is false or the lookup dataset is closed.
    void open();
    // Stores the key of the lookup dataset's row `row` in the key field.
    void take(int row);

private:
    DBGrid& m_grid;
    GridActions& m_actions;
};

} // namespace controls
