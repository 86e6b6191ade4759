#pragma once

#include <QStringList>

#include <span>
#include <string_view>

namespace reports {

// What a cell of a written table holds, for the writers that keep types.
enum class CellKind
{
    Text,     // any text, written as it is, whatever it looks like ("+7 912 …", "007")
    Number,   // a number the report counts (a row's "№"); other text as Text
    DateTime, // a stored date-time as a report shows it (dd.MM.yyyy HH:mm),
              // read back as the windows read typed text; other text as Text
    DateText, // text the user typed into a date's field: a valid dd.MM.yyyy
              // date as a date, other text as Text
};

// Receives a report as one table: the column titles, then its rows, in order.
// The CSV and the spreadsheet writers are such tables.
class TableWriter
{
public:
    virtual ~TableWriter() = default;

    virtual void writeTitles(const QStringList& titles) = 0;
    // One row of UTF-8 cells; `kinds` says what each holds (all Text when it
    // has fewer entries than there are cells, for the cells after its last).
    // The cells are read during the call only. Raises engine::EngineError when
    // the row cannot be written.
    virtual void writeRow(std::span<const std::string_view> cells,
                          std::span<const CellKind> kinds) = 0;
};

} // namespace reports
