#include "ClassListReport.h"

#include "ReportCatalog.h"
#include "StudentColumns.h"

#include <array>
#include <string>

namespace reports {

namespace {

// The student's columns the list shows, in the file's order.
std::vector<const engine::StudentColumn*> listedColumns()
{
    std::vector<const engine::StudentColumn*> listed;
    for (const engine::StudentColumn& column : engine::kStudentColumns)
        if (*column.listTitle)
            listed.push_back(&column);
    return listed;
}

} // namespace

ClassListReport::ClassListReport()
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
    const std::string number = std::to_string(index + 1);
    // The number in front, then the row's cells after its ID.
    const std::size_t count = tables().front().titles.size();
    std::array<std::string_view, engine::kStudentColumns.size() + 1> cells{number};
    for (std::size_t c = 1; c < count; ++c)
        cells[c] = rows.text(0, int(c));
    sink.begin(0, QString(), {});
    sink.row(Cells(cells.data(), count));
}

} // namespace reports
