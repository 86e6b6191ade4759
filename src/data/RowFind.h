#pragma once

#include <QString>
#include <QStringList>

namespace data {

class Dataset;

// Finding a row of a dataset by the beginning of the text of any of some of
// its fields, by the find's rule (engine::beginsForFind: letter case
// ignored, "ё" as "е").
enum class FindStep
{
    First,   // the first matching row of the view
    Next,    // the first after the current row, wrapping to the first
    Previous // the last before the current row, wrapping to the last
};

struct FoundRow
{
    int row = -1;         // the view row found, -1 when none matches
    bool wrapped = false; // Next or Previous went past the end or the beginning
};

// Finds the row of `dataset` that `step` asks for where any of `fields`
// begins with `text`; moves nothing. An empty text finds nothing.
//
// A list read in pieces whose fields are all stored (no lookups) is
// searched by SQLite in the order of its key, from the current row's key:
// the rows not read yet are never read to find one, and the list is read
// only as far as the row found. Other datasets are searched in the order of
// their view, the pending row with its typed values.
//
// Raises "Field '%s' not found" for an unknown field, and what reading
// raises; a closed dataset finds nothing.
FoundRow findRow(const Dataset& dataset, const QStringList& fields, const QString& text,
                 FindStep step);

} // namespace data
