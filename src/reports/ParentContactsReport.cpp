#include "ParentContactsReport.h"

#include "ReportCatalog.h"

#include <array>

namespace reports {

ParentContactsReport::ParentContactsReport()
{
    addTable({{QStringLiteral("Фамилия"), QStringLiteral("Имя"), QStringLiteral("Отчество"),
               QStringLiteral("Статус"), QStringLiteral("Телефон")},
              {20, 16, 20, 14, 20},
              QStringLiteral("Сведений о родителях нет")});
}

QString ParentContactsReport::title() const
{
    return reportName(ReportKind::ParentContacts);
}

QStringList ParentContactsReport::csvGroupTitles() const
{
    return {QStringLiteral("Фамилия студента"), QStringLiteral("Имя студента"),
            QStringLiteral("Отчество студента")};
}

int ParentContactsReport::prepareBlocks(engine::RowReader& reader)
{
    m_students = m_order.students(reader);
    // One row per parent in the order they were entered, or one row without a
    // parent for a student who has none.
    m_parents = reader.prepare(
        QStringLiteral("SELECT s.Surnames, s.NameST, s.Middle_nameS, p.ID, p.SurnameP, p.NameP, "
                       "p.Middle_NameP, l.Name_statutes, p.Phohe "
                       "FROM Student s LEFT JOIN Parents p ON p.ID_stud = s.ID "
                       "LEFT JOIN Legal_representative l ON l.ID = p.ID_legal "
                       "WHERE s.ID = ? ORDER BY p.ID"));
    return int(m_students.size());
}

void ParentContactsReport::readBlock(int index, BlockSink& sink)
{
    bool begun = false;
    m_parents->forEach({engine::Value::integer(m_students[size_t(index)])}, [&](const engine::
                                                                                    RowView& row) {
        if (!begun) {
            const std::array<std::string_view, 3> student{row.text(0), row.text(1), row.text(2)};
            sink.begin(0,
                       heading({row.string(0), row.string(1), row.string(2)}, QStringLiteral(" ")),
                       student);
            begun = true;
        }
        if (row.isNull(3))
            return;
        const std::array<std::string_view, 5> parent{row.text(4), row.text(5), row.text(6),
                                                     row.text(7), row.text(8)};
        sink.row(parent);
    });
}

} // namespace reports
