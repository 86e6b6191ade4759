/*
 * Shows the drop-down list of a lookup column and stores the choice made in it. open() puts the
 * lookup dataset on the row of the current key and pops the list up at the cell; take() writes the
 * chosen row's key into the source field of the grid's dataset. Each reads the lookup definition
 * from the current field anew, so the current column has to stay the same between the two.
 */
#include "GridLookup.h"

#include "DBGrid.h"
#include "Dataset.h"
#include "Field.h"
#include "GridActions.h"
#include "LookupList.h"

namespace controls {

using data::Dataset;

GridLookup::GridLookup(DBGrid& grid, GridActions& actions) : m_grid(grid), m_actions(actions)
{
}

bool GridLookup::keyModifiable() const
{
    // The field that holds the key decides, since take() writes to it and not to the lookup field.
    const data::Field* f = m_actions.currentField();
    if (!f || !f->isLookup())
        return false;
    const data::Field* key = f->dataset()->findField(f->definition().lookup->sourceField);
    return key && key->canModify();
}

void GridLookup::open()
{
    DBGrid& g = m_grid;
    GridActions& a = m_actions;
    if (!keyModifiable())
        return;
    const data::Field* f = a.currentField();
    const data::LookupDef& def = *f->definition().lookup;
    Dataset* lookup = def.dataset;
    if (!lookup || !lookup->isActive())
        return;
    const data::Field* lookupKey = lookup->findField(def.keyField);
    data::Field* shown = lookup->findField(def.resultField);
    const data::Field* key = g.dataset()->findField(def.sourceField);
    if (!lookupKey || !shown || !key)
        return;
    a.showEditor();
    if (!g.isEditorOpen())
        return;
    // Stays -1 when the lookup dataset is empty; the list is popped up even then.
    int selected = -1;
    const bool found = a.act([&] {
        // The lookup dataset goes to the row of the current key, or to its
        // first row when none has it.
        int row = lookup->locate(def.keyField, key->value());
        if (row < 0 && lookup->recordCount() > 0)
            row = 0;
        if (row >= 0) {
            lookup->MoveTo(row);
            selected = lookup->recNo();
        }
    });
    if (!found)
        return;
    const QRect cell = g.cellRect(g.dataset()->recNo(), g.currentColumn());
    const QRect anchor(g.viewport()->mapToGlobal(cell.topLeft()), cell.size());
    LookupList* list = g.lookupList();
    list->setFont(g.font());
    list->popup(def, selected, anchor, g.columnWidth(g.currentColumn()));
}

void GridLookup::take(int row)
{
    DBGrid& g = m_grid;
    GridActions& a = m_actions;
    const data::Field* f = a.currentField();
    if (!f || !f->isLookup())
        return;
    const data::LookupDef& def = *f->definition().lookup;
    Dataset* lookup = def.dataset;
    const data::Field* lookupKey = lookup ? lookup->findField(def.keyField) : nullptr;
    data::Field* key = g.dataset()->findField(def.sourceField);
    if (!lookupKey || !key)
        return;
    a.act([&] {
        // The edit is requested before the lookup dataset moves, so a refusal leaves both
        // datasets' rows alone.
        if (!a.requestEdit() || !key->canModify())
            return;
        lookup->MoveTo(row);
        key->setValue(lookupKey->valueAt(lookup->recNo()));
    });
    // Runs after act() whatever its outcome, so the editor is taken back after a refusal too.
    a.takeBackEditor();
}

} // namespace controls
