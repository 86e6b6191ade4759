#pragma once

#include "Sheet.h"

#include <QElapsedTimer>
#include <QString>

#include <vector>

// What the spreadsheet readers (SheetXlsx.cpp, SheetOds.cpp, SheetCsv.cpp)
// share: the faults they raise, the progress they report, the rows they build.
namespace data::sheetrows {

// The most rows and columns a sheet holds (as many as the spreadsheet
// programs allow), and the most bytes read from one file or unpacked from one
// archive: a file past them is refused before it can fill the memory.
inline constexpr qint64 kMaxRows = 1048576;
inline constexpr qint64 kMaxColumns = 16384;
inline constexpr qint64 kMaxBytes = qint64(256) * 1024 * 1024;
inline constexpr int kMaxBytesInMb = 256;

// Why a file gives no sheet; worded with the file's name by Sheet.cpp.
struct Fault
{
    enum Kind
    {
        Damaged,        // detail: what is wrong in it
        NotSpreadsheet, // detail: what it is instead, or empty
        TooLarge,       // detail: what is past the limit
        NoSuchSheet,    // sheets: how many it has
    };
    Kind kind;
    QString detail;
    int sheets = 0;
};

// A number's text in a cell: at most 15 significant digits, as spreadsheet
// programs show them, with a full stop before the fraction and no padding
// ("4.5", "79161234567", "0.3" for 0.30000000000000004).
QString numberText(double value);
// A date's text in a cell: dd.MM.yyyy.
QString dateText(QDate date);

// Raised through a reader when the progress function asked it to stop.
struct Stopped
{
};

// Calls the progress function, between rows, about every 25 ms of work.
class Ticker
{
public:
    explicit Ticker(const SheetProgress& progress);

    // Called between rows with the rows read so far; raises Stopped when the
    // progress function returns false.
    void tick(qint64 rowsRead)
    {
        if (!m_progress || (++m_calls & 15) != 0)
            return;
        report(rowsRead);
    }

private:
    void report(qint64 rowsRead);

    const SheetProgress& m_progress;
    QElapsedTimer m_timer;
    unsigned m_calls = 0;
};

// The rows of a sheet as a reader meets them, row by row and cell by cell in
// the file's order, some of them repeated (an .ods file writes equal rows and
// cells once with a count). Empty cells are not stored and empty rows only
// where a later row holds a cell, so a huge repeat of empty ones costs
// nothing. Raises Fault when a row or column lies past the limits or a cell
// comes before one already given, Stopped when the ticker says so.
class RowBuilder
{
public:
    explicit RowBuilder(Ticker& ticker) : m_ticker(ticker) {}

    // The row after the last one ended (0 at first).
    qint64 nextRow() const { return m_next; }

    // Begins the file's row `row` (0: the first), not before nextRow().
    void startRow(qint64 row);
    // Puts `cell` into column `column` of the row begun, and into the
    // `repeat - 1` columns after it; `column` is not before a column given.
    void putCell(qint64 column, SheetCell cell, qint64 repeat = 1);
    // Ends the row begun; it stands for `repeat` rows of the file.
    void endRow(qint64 repeat = 1);

    // The rows built, up to the last one that holds a cell.
    std::vector<std::vector<SheetCell>> take() { return std::move(m_rows); }

private:
    Ticker& m_ticker;
    std::vector<std::vector<SheetCell>> m_rows;
    std::vector<SheetCell> m_row;
    qint64 m_rowIndex = 0;
    qint64 m_next = 0;
};

} // namespace data::sheetrows
