#pragma once

#include <QList>
#include <QString>

namespace controls {

// One configured column of a data grid: the field it shows, the caption of
// its title and its width in pixels (0 when the grid works the width out).
struct GridColumn
{
    QString fieldName;
    QString caption;
    int width = 0;

    friend bool operator==(const GridColumn&, const GridColumn&) = default;
};

// Reads a grid's column configuration: columns separated by ";", each
// "field:caption:width". Blanks around the parts are dropped. The caption may
// be left out (the field's name is shown) and so may the width, as may a
// width that is not a positive whole number (the grid chooses one). Empty
// entries are skipped; nothing in the text is ever refused.
QList<GridColumn> parseGridColumns(const QString& text);

} // namespace controls
