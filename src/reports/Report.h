#pragma once

#include "TableWriter.h"

#include <QString>
#include <QStringList>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class RowReader;
}

namespace reports {

// The cells of one line of a report as UTF-8 text, valid only during the call
// they are handed to.
using Cells = std::span<const std::string_view>;

// One table of a report as it is printed: column titles, each column's share
// of the page's width, what stands under a heading that has no rows, and what
// each column's cells hold, for the files that keep it.
struct Table
{
    QStringList titles;
    std::vector<int> widths; // relative; as many as titles
    QString emptyText;
    std::vector<CellKind> kinds = {}; // as many as titles, or fewer: the others Text
};

// Receives the content of a report's blocks as they are read.
class BlockSink
{
public:
    virtual ~BlockSink() = default;
    // Starts a block: its rows are of `table`, printed under `heading` (none
    // when empty). `group` holds the same as cells, for the CSV columns that
    // go in front of every row of the block.
    virtual void begin(int table, const QString& heading, Cells group) = 0;
    virtual void row(Cells cells) = 0;
};

// A report over the database: what it is called, its tables, and its content
// as a series of blocks (a student, a section with its students, an event
// with its participants), each read from the database when it is asked for,
// so that a report of any size is shown page by page and exported as a
// stream, never held whole in memory.
//
// Use: prepare() once, which reads what puts the blocks in order; then any
// block, in any order, any number of times. Every read goes through the
// reader given to prepare(), which must outlive the report; reads raise
// engine::EngineError with the engine's message.
class Report
{
public:
    virtual ~Report() = default;

    virtual QString title() const = 0;
    // Whether its pages are wider than high.
    virtual bool landscape() const { return false; }
    // Whether block `index` begins a page of its own (a card of one of many
    // students); the first block always does.
    virtual bool startsPage(int index) const
    {
        (void)index;
        return false;
    }
    // What the report was narrowed to, a line each ("Мероприятие: Поход"),
    // for its first page; none when it lists everything. Known once prepared.
    const QStringList& narrowedTo() const { return m_narrowedTo; }
    const std::vector<Table>& tables() const { return m_tables; }

    void prepare(engine::RowReader& reader);
    int blockCount() const { return m_blockCount; }
    // Reads block `index` (0 <= index < blockCount()) into `sink`: begin(),
    // then row() for each of its rows. A block whose row has gone from the
    // file since prepare() yields nothing at all.
    virtual void readBlock(int index, BlockSink& sink) = 0;

    // Writes the report as one table (the CSV, the spreadsheet): the column
    // titles, then one row per row of every block, the block's group cells in
    // front of the row's, each cell with its kind; a block without rows gives
    // one row of its group cells, the others empty. Raises what the reads
    // raise, and the writer's failures.
    virtual void writeTable(TableWriter& out);

protected:
    // The column titles of the table that go in front of a row's (a block's
    // group cells), and what those cells hold (fewer kinds: the others Text);
    // empty for a report without groups.
    virtual QStringList groupTitles() const { return {}; }
    virtual std::vector<CellKind> groupKinds() const { return {}; }
    // Reads what orders the blocks; returns how many there are.
    virtual int prepareBlocks(engine::RowReader& reader) = 0;

    void addTable(Table table) { m_tables.push_back(std::move(table)); }
    // Adds a line to narrowedTo(); prepareBlocks() says so for each narrowing
    // it applies.
    void sayNarrowedTo(const QString& line) { m_narrowedTo << line; }
    // A date-time as stored in the file, as a report shows it: "dd.MM.yyyy",
    // and " HH:mm" (without its seconds) unless the time is midnight;
    // text that is no date-time as it is.
    static std::string dateText(std::string_view stored);
    // A block's heading: the non-empty parts joined by `separator`; "—" when
    // all are empty, so that a block never goes without one.
    static QString heading(const QStringList& parts, const QString& separator);
    engine::RowReader& reader() const { return *m_reader; }

private:
    std::vector<Table> m_tables;
    QStringList m_narrowedTo;
    engine::RowReader* m_reader = nullptr;
    int m_blockCount = 0;
};

} // namespace reports
