#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace data {

// One cell of a spreadsheet as its program shows it.
struct SheetCell
{
    QString text; // as shown; a date cell as dd.MM.yyyy, a number without its format's padding
    QDate date;   // valid when the cell holds a date (a date-formatted number, a date value)

    // A number's text has at most 15 significant digits and a full stop
    // before its fraction ("4.5", "79161234567"), whatever the file's locale;
    // a truth value is TRUE or FALSE; a line break in a cell is "\n". A CSV
    // file's cells are all texts, its dates too.
};

// One sheet of a spreadsheet file: its rows in the file's order, row i being
// the file's row i + 1 (empty rows kept as empty vectors, trailing empty
// cells dropped, and the rows after the last one that holds a cell).
struct Sheet
{
    QString name;
    std::vector<std::vector<SheetCell>> rows;
};

// Told, between rows, how many rows have been read; returns false to stop
// the reading, which then raises nothing and gives back no sheet.
using SheetProgress = std::function<bool(int rowsRead)>;

// The names of the sheets of a .xlsx, .ods or .csv file (a CSV file has one,
// named after the file). Raises engine::EngineError naming the file when it
// cannot be read or is no spreadsheet of these kinds.
QStringList sheetNames(const QString& path);

// Reads the sheet at `index` (0: the first). The kind of file is found from
// its content, not its name alone. Returns false when `progress` stopped it.
// Raises engine::EngineError naming the file when it cannot be read, is
// damaged, or is no spreadsheet of these kinds, or the sheet does not exist.
// A file is refused as too large past 256 MB of text, or of parts unpacked
// from its archive, or past 1,048,576 rows or 16,384 columns. On any of
// these `sheet` is left as it was.
bool readSheet(const QString& path, int index, Sheet& sheet, const SheetProgress& progress = {});

} // namespace data
