/*
 * Lists students one per block, with the order fixed up front and the cells read late.
 * prepareBlocks() must run first: it stores the ordered ids in m_students and creates m_rows,
 * which readBlock() then uses to fetch the student at a given position.
 */
#include "ClassListReport.h"

#include "ReportCatalog.h"

#include <array>
#include <string>

namespace reports {

ClassListReport::ClassListReport()
{
    addTable({{QStringLiteral("№"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
               QStringLiteral("Отчество"), QStringLiteral("Телефон"), QStringLiteral("Школа"),
               QStringLiteral("Адрес"), QStringLiteral("Семья"), QStringLiteral("Дата зачисления")},
              {5, 13, 10, 13, 13, 14, 20, 9, 10},
              QString()});
}

QString ClassListReport::title() const
{
    return reportName(ReportKind::ClassList);
}

int ClassListReport::prepareBlocks(engine::RowReader& reader)
{
    m_students = m_order.students(reader);
    m_rows.emplace(reader, QStringLiteral("SELECT ID, Surnames, NameST, Middle_nameS, Phone, "
                                          "School, Where_lives, Family, Enrollment_date "
                                          "FROM Student WHERE ID IN (%1)"));
    return int(m_students.size());
}

void ClassListReport::readBlock(int index, BlockSink& sink)
{
    const RowsByKey::Rows rows = m_rows->rowsOf(m_students, std::size_t(index));
    if (rows.isEmpty())
        return; // gone from the file since the order was read
    // The number comes from the position, so a student who has gone leaves a gap: 4 is followed by
    // 6 when index 4 yields no rows. The string stays named because cells only views it.
    const std::string number = std::to_string(index + 1);
    const std::array<std::string_view, 9> cells{number,          rows.text(0, 1), rows.text(0, 2),
                                                rows.text(0, 3), rows.text(0, 4), rows.text(0, 5),
                                                rows.text(0, 6), rows.text(0, 7), rows.text(0, 8)};
    sink.begin(0, QString(), {});
    sink.row(cells);
}

} // namespace reports
