/*
 * Lists the students by name in a single table, with a running number in front and, on request,
 * only those enrolled within a period. The constructor lays out the columns; prepareBlocks()
 * settles which students appear and returns their count; readBlock() then fills one row for each
 * index. prepareBlocks() must run first, because it sets up the query and the order that
 * readBlock() reads from. Titles, query and cells all follow listedColumns(), which keeps them
 * aligned.
 */
#include "ClassListReport.h"

#include "ReportCatalog.h"
#include "StudentColumns.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

namespace reports {

namespace {

// The student's columns the list shows, in the file's order.
std::vector<const engine::StudentColumn*> listedColumns()
{
    // The pointers lead into the constant table, so they stay valid after the return.
    std::vector<const engine::StudentColumn*> listed;
    for (const engine::StudentColumn& column : engine::kStudentColumns)
        if (*column.listTitle)
            listed.push_back(&column);
    return listed;
}

} // namespace

ClassListReport::ClassListReport(const Narrowing& narrowing) : m_narrowing(narrowing)
{
    Table table{{QStringLiteral("№")}, {5}, QString(), {CellKind::Number}};
    for (const engine::StudentColumn* column : listedColumns()) {
        table.titles << QString::fromUtf8(column->listTitle);
        table.widths.push_back(column->listWidth);
        table.kinds.push_back(column->holdsDate ? CellKind::DateText : CellKind::Text);
    }
    addTable(std::move(table));
}

QString ClassListReport::title() const
{
    return reportName(ReportKind::ClassList);
}

int ClassListReport::prepareBlocks(engine::RowReader& reader)
{
    m_students = m_order.students(reader);
    if (m_narrowing.hasPeriod()) {
        // The date is text the user typed: compared as yyyyMMdd, and only
        // where it is a date at all.
        const QString from = m_narrowing.from.isValid()
                                 ? m_narrowing.from.toString(QStringLiteral("yyyyMMdd"))
                                 : QStringLiteral("00000000");
        // An open end becomes a bound that no eight-digit date passes, so one query serves periods
        // with either end missing.
        const QString to = m_narrowing.to.isValid()
                               ? m_narrowing.to.toString(QStringLiteral("yyyyMMdd"))
                               : QStringLiteral("99999999");
        // The query turns the stored text around so that text order is date order: "05.09.2023"
        // becomes "20230905", which lies between "20230901" and "20240531".
        std::unordered_set<std::int64_t> enrolled;
        reader
            .prepare(QStringLiteral(
                "SELECT ID FROM Student "
                "WHERE Enrollment_date GLOB '[0-9][0-9].[0-9][0-9].[0-9][0-9][0-9][0-9]' "
                "AND substr(Enrollment_date, 7, 4) || substr(Enrollment_date, 4, 2) || "
                "substr(Enrollment_date, 1, 2) BETWEEN ? AND ?"))
            .forEach({engine::Value::text(from), engine::Value::text(to)},
                     [&](const engine::RowView& row) { enrolled.insert(row.integer(0)); });
        // Erasing from the ordered list, instead of taking the query's own rows, keeps the
        // students sorted by name.
        std::erase_if(m_students, [&](std::int64_t id) { return !enrolled.contains(id); });
        sayNarrowedTo(QStringLiteral("Зачислены в период: ") + m_narrowing.periodText());
    }
    // ID takes position 0, where the table has its number column, so cell c of a row belongs to
    // table column c from 1 on.
    QStringList columns{QStringLiteral("ID")};
    for (const engine::StudentColumn* column : listedColumns())
        columns << QString::fromLatin1(column->name);
    m_rows.emplace(reader, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                               QStringLiteral(" FROM Student WHERE ID IN (%1)"));
    return int(m_students.size());
}

void ClassListReport::readBlock(int index, BlockSink& sink)
{
    const RowsByKey::Rows rows = m_rows->rowsOf(m_students, std::size_t(index));
    if (rows.isEmpty())
        return; // gone from the file since the order was read
    // The number comes from the index, so a student who has gone leaves a gap and the later
    // numbers do not shift.
    const std::string number = std::to_string(index + 1);
    // The number in front, then the row's cells after its ID.
    const std::size_t count = tables().front().titles.size();
    // Sized for every student column plus the number, 11 in all; only the first `count` are passed
    // on, 9 with the eight columns now listed. The first cell is a view of `number`, which must
    // outlive the call to row().
    std::array<std::string_view, engine::kStudentColumns.size() + 1> cells{number};
    for (std::size_t c = 1; c < count; ++c)
        cells[c] = rows.text(0, int(c));
    sink.begin(0, QString(), {});
    sink.row(Cells(cells.data(), count));
}

} // namespace reports
