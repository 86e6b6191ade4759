/*
 * Splits a grid's column text into GridColumn values, filling in what an entry leaves out.
 */
#include "GridColumn.h"

#include <QStringList>

namespace controls {

QList<GridColumn> parseGridColumns(const QString& text)
{
    QList<GridColumn> columns;
    const QStringList entries = text.split(u';', Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(u':');
        GridColumn column;
        // value() gives an empty string past the end, so a bare "NAME" yields caption "NAME" and
        // width 0.
        column.fieldName = parts.value(0).trimmed();
        if (column.fieldName.isEmpty())
            continue;
        column.caption = parts.value(1).trimmed();
        if (column.caption.isEmpty())
            column.caption = column.fieldName;
        bool ok = false;
        const int width = parts.value(2).trimmed().toInt(&ok);
        column.width = ok && width > 0 ? width : 0;
        columns.append(column);
    }
    return columns;
}

} // namespace controls
