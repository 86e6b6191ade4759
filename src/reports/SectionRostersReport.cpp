/*
 * Builds the section rosters, one block per section with its students as numbered rows.
 * prepareBlocks() reads and sorts the section ids and prepares two queries; readBlock() then runs
 * both for the one section its index stands for. Sorting is done here on keys from m_order, not by
 * the SQL, so rows are collected before they are passed on.
 */
#include "SectionRostersReport.h"

#include "ReportCatalog.h"

#include <algorithm>
#include <array>
#include <string>

namespace reports {

SectionRostersReport::SectionRostersReport(const Narrowing& narrowing) : m_narrowing(narrowing)
{
    // One kind is given for four columns: the running number is a Number and the names fall back
    // to Text.
    addTable({{QStringLiteral("№"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
               QStringLiteral("Отчество")},
              {6, 32, 28, 34},
              QStringLiteral("Секцию никто не посещает"),
              {CellKind::Number}});
}

QString SectionRostersReport::title() const
{
    return reportName(ReportKind::SectionRosters);
}

// These titles stand over the group cells readBlock() gives to begin(), so both must keep the same
// number and order.
QStringList SectionRostersReport::groupTitles() const
{
    return {QStringLiteral("Секция"), QStringLiteral("Описание")};
}

int SectionRostersReport::prepareBlocks(engine::RowReader& reader)
{
    std::vector<Keyed<>> sections;
    if (m_narrowing.section != 0)
        sayNarrowedTo(QStringLiteral("Секция: ") + sectionName(reader, m_narrowing.section));
    // ?1 is bound once and used twice: with 0 the first test holds for every row and all sections
    // come back, with 5 only the section whose ID is 5.
    reader.prepare(QStringLiteral("SELECT ID, Title FROM Sections WHERE (?1 = 0 OR ID = ?1)"))
        .forEach({engine::Value::integer(m_narrowing.section)}, [&](const engine::RowView& row) {
            sections.push_back({m_order.textKey(row.text(1)), row.integer(0), {}});
        });
    std::sort(sections.begin(), sections.end());
    // prepare() may run again on the same report; without this the ids of the earlier run would
    // stay in front.
    m_sections.clear();
    for (const auto& s : sections)
        m_sections.push_back(s.id);

    // Both queries are kept and run again with each block's id, so readBlock() depends on
    // prepareBlocks() having filled them.
    m_section = reader.prepare(QStringLiteral("SELECT Title, Descpription FROM Sections "
                                              "WHERE ID = ?"));
    // DISTINCT works on the student's own columns, so repeated visits by one student fold into one
    // row, while two students with the same name stay apart by ID.
    m_students = reader.prepare(QStringLiteral(
        "SELECT DISTINCT s.ID, s.Surnames, s.NameST, s.Middle_nameS "
        "FROM Section_visits v JOIN Student s ON s.ID = v.ID_stud WHERE v.ID_section = ?"));
    return int(m_sections.size());
}

void SectionRostersReport::readBlock(int index, BlockSink& sink)
{
    const engine::Value id = engine::Value::integer(m_sections[size_t(index)]);
    // Stays false when the section was deleted after the order was read; then neither begin() nor
    // row() is called.
    bool found = false;
    m_section->forEach({id}, [&](const engine::RowView& row) {
        const std::array<std::string_view, 2> group{row.text(0), row.text(1)};
        sink.begin(0, heading({row.string(0), row.string(1)}, QStringLiteral(" — ")), group);
        found = true;
    });
    if (!found)
        return;

    using Names = std::array<std::string, 3>;
    std::vector<Keyed<Names>> students;
    // The names are copied into strings because they are sorted and written after the read has
    // ended.
    m_students->forEach({id}, [&](const engine::RowView& row) {
        students.push_back(
            {m_order.personKey(row.text(1), row.text(2), row.text(3)),
             row.integer(0),
             {std::string(row.text(1)), std::string(row.text(2)), std::string(row.text(3))}});
    });
    std::sort(students.begin(), students.end());
    for (std::size_t i = 0; i < students.size(); ++i) {
        // Numbered after sorting, from 1. The string needs a name of its own, as the cell is only
        // a view into it.
        const std::string number = std::to_string(i + 1);
        const Names& n = students[i].item;
        const std::array<std::string_view, 4> cells{number, n[0], n[1], n[2]};
        sink.row(cells);
    }
}

} // namespace reports
