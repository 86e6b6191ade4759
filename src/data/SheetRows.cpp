/*
 * Paces the progress calls and builds a sheet's rows for the readers. For each row a reader calls
 * startRow(), then putCell() from left to right, then endRow(), and takes the result at the end.
 * endRow() also ticks, so Stopped can be raised from there.
 */
#include "SheetRows.h"

namespace data::sheetrows {

namespace {

// Long enough for the progress function to cost nothing beside the reading,
// short enough that a window updated from it never seems stuck.
constexpr qint64 kTickMs = 25;

bool isEmpty(const SheetCell& cell)
{
    return cell.text.isEmpty() && !cell.date.isValid();
}

} // namespace

QString numberText(double value)
{
    // Fifteen digits drop the binary noise. A number with more digits than that before its point
    // gets an exponent: 1e15 gives "1e+15".
    return QString::number(value, 'g', 15);
}

QString dateText(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

Ticker::Ticker(const SheetProgress& progress) : m_progress(progress)
{
    m_timer.start();
}

void Ticker::report(qint64 rowsRead)
{
    if (m_timer.elapsed() < kTickMs)
        return;
    if (!m_progress(int(rowsRead)))
        throw Stopped{};
    m_timer.restart();
}

void RowBuilder::startRow(qint64 row)
{
    if (row < m_next)
        throw Fault{Fault::Damaged,
                    QStringLiteral("its row %1 comes after row %2").arg(row + 1).arg(m_next)};
    m_rowIndex = row;
    m_row.clear();
}

void RowBuilder::putCell(qint64 column, SheetCell cell, qint64 repeat)
{
    if (qint64(m_row.size()) > column)
        throw Fault{Fault::Damaged, QStringLiteral("a cell of its row %1 comes after a cell to "
                                                   "its right")
                                        .arg(m_rowIndex + 1)};
    if (isEmpty(cell) || repeat <= 0)
        return;
    if (column + repeat > kMaxColumns)
        throw Fault{Fault::TooLarge, QStringLiteral("its row %1 has more than %2 columns")
                                         .arg(m_rowIndex + 1)
                                         .arg(kMaxColumns)};
    // Skipped columns become blank cells. Column 3 with repeat 2 on an empty row gives three
    // blanks, one copy, then the cell itself, moved last because the copy needs it whole.
    m_row.resize(std::size_t(column));
    m_row.insert(m_row.end(), std::size_t(repeat - 1), cell);
    m_row.push_back(std::move(cell));
}

void RowBuilder::endRow(qint64 repeat)
{
    repeat = std::max<qint64>(repeat, 1);
    if (m_row.empty()) {
        // An empty row is held to no limit; the count is capped because the ticker narrows it to
        // int.
        m_next = m_rowIndex + repeat;
        m_ticker.tick(std::min(m_next, kMaxRows));
        return;
    }
    if (m_rowIndex + repeat > kMaxRows)
        throw Fault{Fault::TooLarge, QStringLiteral("it has more than %1 rows").arg(kMaxRows)};
    // Fills in the skipped rows: after row 0, row 5 makes this 5 long before it is added.
    m_rows.resize(std::size_t(m_rowIndex));
    for (qint64 i = 1; i < repeat; ++i) {
        m_rows.push_back(m_row);
        m_ticker.tick(m_rowIndex + i);
    }
    m_rows.push_back(std::move(m_row));
    m_row.clear();
    m_next = m_rowIndex + repeat;
    m_ticker.tick(m_next);
}

} // namespace data::sheetrows
