/*
 * Makes one list of student IDs serve two tables: prepareBlocks() takes the students in name
 * order, moves those who attend a section to the front and keeps the size of that front part.
 * readBlock() uses the same boundary to turn a block's index back into a table, a number within it
 * and a place in m_students, so it needs prepareBlocks() to have run. The students' rows are
 * fetched only then, through m_rows. Both halves must agree that a list with nobody in it still
 * takes one block.
 */
#include "EmploymentReport.h"

#include "ReportCatalog.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

namespace reports {

namespace {

// Numbers of the tables as sink.begin() takes them; they follow the order of the addTable() calls
// in the constructor.
enum Tables
{
    Attending,
    Idle
};

} // namespace

EmploymentReport::EmploymentReport()
{
    addTable({{QStringLiteral("№"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
               QStringLiteral("Отчество"), QStringLiteral("Секции")},
              {6, 20, 16, 20, 38},
              QStringLiteral("Секции никто не посещает"),
              {CellKind::Number}});
    addTable({{QStringLiteral("№"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
               QStringLiteral("Отчество")},
              {6, 32, 28, 34},
              QStringLiteral("Все студенты посещают секции"),
              {CellKind::Number}});
}

QString EmploymentReport::title() const
{
    return reportName(ReportKind::Employment);
}

QStringList EmploymentReport::groupTitles() const
{
    return {QStringLiteral("Раздел")};
}

int EmploymentReport::prepareBlocks(engine::RowReader& reader)
{
    // A visit of a section no longer in the file is no attendance.
    std::unordered_set<std::int64_t> attending;
    reader
        .prepare(QStringLiteral("SELECT DISTINCT v.ID_stud FROM Section_visits v "
                                "JOIN Sections sc ON sc.ID = v.ID_section"))
        .forEach({}, [&](const engine::RowView& row) { attending.insert(row.integer(0)); });
    m_students = m_order.students(reader);
    // The partition has to be a stable one: it keeps the name order within each part, so neither
    // list is sorted again.
    const auto idle =
        std::stable_partition(m_students.begin(), m_students.end(),
                              [&](std::int64_t id) { return attending.contains(id); });
    m_attending = std::size_t(idle - m_students.begin());
    // With nobody attending and four idle students, block 0 says that the first list is empty, the
    // idle ones begin at block 1, and the count returned is 5.
    m_firstIdle = std::max(1, int(m_attending));
    // Gives a row for each visit, in no set order. The left joins keep a student without visits,
    // and a visit whose section is gone comes with a null section ID.
    m_rows.emplace(reader, QStringLiteral("SELECT s.ID, s.Surnames, s.NameST, s.Middle_nameS, "
                                          "sc.ID, sc.Title FROM Student s "
                                          "LEFT JOIN Section_visits v ON v.ID_stud = s.ID "
                                          "LEFT JOIN Sections sc ON sc.ID = v.ID_section "
                                          "WHERE s.ID IN (%1)"));
    return m_firstIdle + std::max(1, int(m_students.size() - m_attending));
}

void EmploymentReport::readBlock(int index, BlockSink& sink)
{
    // With three attending and two idle, block 4 is idle number 1 and place 3 + 1 = 4 in
    // m_students. With none attending and two idle, block 2 is also idle number 1, but place 0 + 1
    // = 1.
    const bool idle = index >= m_firstIdle;
    const std::size_t number = std::size_t(idle ? index - m_firstIdle : index);
    const std::size_t count = idle ? m_students.size() - m_attending : m_attending;
    const QString part = idle ? QStringLiteral("Не посещают ни одной секции: %1").arg(count)
                              : QStringLiteral("Посещают секции: %1").arg(count);
    const std::string group = part.toStdString();
    const std::array<std::string_view, 1> groupCells{group};
    // The list's heading stands over its first row; the rows after it go on
    // in the same table.
    const QString heading = number == 0 ? part : QString();
    // Must come before the lookup below, since an empty list has no place in m_students to look
    // up.
    if (count == 0) {
        sink.begin(idle ? Idle : Attending, heading, groupCells);
        return;
    }
    const std::size_t at = (idle ? m_attending : 0) + number;
    const RowsByKey::Rows rows = m_rows->rowsOf(m_students, at);
    if (rows.isEmpty())
        return; // gone from the file since the order was read
    const std::string numberText = std::to_string(number + 1);
    sink.begin(idle ? Idle : Attending, heading, groupCells);
    if (idle) {
        // The empty fifth cell keeps the file's column of sections; the page
        // has no such column.
        const std::array<std::string_view, 5> cells{numberText, rows.text(0, 1), rows.text(0, 2),
                                                    rows.text(0, 3), std::string_view()};
        sink.row(cells);
        return;
    }
    std::vector<Keyed<std::string>> sections;
    // The null test also guards std::stoll, which throws on text without a number.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!rows.isNull(r, 4))
            sections.push_back({m_order.textKey(rows.text(r, 5)),
                                std::stoll(std::string(rows.text(r, 4))),
                                std::string(rows.text(r, 5))});
    // Equal titles are ordered by section ID, which brings repeated visits together for the check
    // below. Sections 3 "Шахматы", 7 "Хор" and 3 again become 7, 3, 3 and give "Хор, Шахматы"; two
    // different sections of the same title both stay.
    std::sort(sections.begin(), sections.end());
    std::string titles;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i > 0 && sections[i].id == sections[i - 1].id)
            continue; // a section entered twice for the student
        if (!titles.empty())
            titles += ", ";
        titles += sections[i].item;
    }
    const std::array<std::string_view, 5> cells{numberText, rows.text(0, 1), rows.text(0, 2),
                                                rows.text(0, 3), titles};
    sink.row(cells);
}

} // namespace reports
