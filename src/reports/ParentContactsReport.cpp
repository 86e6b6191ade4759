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

QStringList ParentContactsReport::groupTitles() const
{
    return {QStringLiteral("Фамилия студента"), QStringLiteral("Имя студента"),
            QStringLiteral("Отчество студента")};
}

int ParentContactsReport::prepareBlocks(engine::RowReader& reader)
{
    m_students = m_order.students(reader);
    // One row per parent in the order they were entered, or one row without a
    // parent for a student who has none.
    m_parents.emplace(
        reader, QStringLiteral(
                    "SELECT s.ID, s.Surnames, s.NameST, s.Middle_nameS, p.ID, p.SurnameP, p.NameP, "
                    "p.Middle_NameP, l.Name_statutes, p.Phohe "
                    "FROM Student s LEFT JOIN Parents p ON p.ID_stud = s.ID "
                    "LEFT JOIN Legal_representative l ON l.ID = p.ID_legal "
                    "WHERE s.ID IN (%1) ORDER BY p.ID"));
    return int(m_students.size());
}

void ParentContactsReport::readBlock(int index, BlockSink& sink)
{
    const RowsByKey::Rows rows = m_parents->rowsOf(m_students, std::size_t(index));
    if (rows.isEmpty())
        return; // gone from the file since the order was read
    const std::array<std::string_view, 3> student{rows.text(0, 1), rows.text(0, 2),
                                                  rows.text(0, 3)};
    auto string = [](std::string_view t) {
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    };
    // A student saved without any name still gets a heading, or the parents
    // would seem another's.
    sink.begin(
        0,
        heading({string(student[0]), string(student[1]), string(student[2])}, QStringLiteral(" ")),
        student);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows.isNull(r, 4))
            continue; // the student has no parents
        const std::array<std::string_view, 5> parent{
            rows.text(r, 5), rows.text(r, 6), rows.text(r, 7), rows.text(r, 8), rows.text(r, 9)};
        sink.row(parent);
    }
}

} // namespace reports
