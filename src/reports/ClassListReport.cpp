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
    m_student = reader.prepare(
        QStringLiteral("SELECT Surnames, NameST, Middle_nameS, Phone, School, Where_lives, "
                       "Family, Enrollment_date FROM Student WHERE ID = ?"));
    return int(m_students.size());
}

void ClassListReport::readBlock(int index, BlockSink& sink)
{
    const std::string number = std::to_string(index + 1);
    m_student->forEach(
        {engine::Value::integer(m_students[size_t(index)])}, [&](const engine::RowView& row) {
            const std::array<std::string_view, 9> cells{number,      row.text(0), row.text(1),
                                                        row.text(2), row.text(3), row.text(4),
                                                        row.text(5), row.text(6), row.text(7)};
            sink.begin(0, QString(), {});
            sink.row(cells);
        });
}

} // namespace reports
