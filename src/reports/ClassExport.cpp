/*
 * Writes the class as one wide table, a row per student with the parents spread sideways into
 * groups of columns. The constructor fixes the order of the students and counts how many groups of
 * each kind are needed, then sets up the joined query. write() uses those groups for the header
 * and for the place of each parent's cells, so both must come from the same m_groups. Student rows
 * are read only while writing, and the file may have changed in between.
 */
#include "ClassExport.h"

#include "EngineError.h"
#include "ParentColumns.h"
#include "RowReader.h"
#include "StudentColumns.h"

#include <algorithm>
#include <map>
#include <string>

namespace reports {

namespace {

constexpr int kStudentFields = int(engine::kStudentColumns.size());

} // namespace

ClassExport::ClassExport(engine::RowReader& reader)
{
    m_students = m_order.students(reader);

    // The most parents of each kind one student has.
    std::vector<int> counts(data::kParentKinds.size(), 0);
    // Keyed by student and kind, so parents are numbered within their kind for each student.
    std::map<std::pair<std::int64_t, int>, int> perStudent;
    reader
        .prepare(QStringLiteral("SELECT p.ID_stud, l.Name_statutes "
                                "FROM Parents p JOIN Student s ON s.ID = p.ID_stud "
                                "LEFT JOIN Legal_representative l ON l.ID = p.ID_legal "
                                "ORDER BY p.ID"))
        .forEach({}, [&](const engine::RowView& row) {
            const int kind = data::parentKindOfStatus(row.string(1));
            int& count = perStudent[{row.integer(0), kind}];
            // The widest student decides: if one student has two parents of a kind and the others
            // have one, the kind's count ends at 2.
            counts[std::size_t(kind)] = std::max(counts[std::size_t(kind)], ++count);
        });
    m_groups = data::groupsFor(counts);

    // The cells are later read by position: s.ID at 0, the ten student fields at 1 to 10, p.ID at
    // 11, the status at 12 and the parent's own columns from 13. A change of order here must be
    // followed in write().
    QStringList columns{QStringLiteral("s.ID")};
    for (const engine::StudentColumn& column : engine::kStudentColumns)
        columns << QStringLiteral("s.") + QString::fromLatin1(column.name);
    columns << QStringLiteral("p.ID") << QStringLiteral("l.Name_statutes");
    for (const engine::ParentColumn& column : engine::kParentColumns)
        columns << QStringLiteral("p.") + QString::fromLatin1(column.name);
    // Both arguments are put in by one arg() call, which does not scan inserted text again, so the
    // "%1" put in for "%2" survives as the place for the keys. Ordering by p.ID matches the order
    // in which the parents were counted.
    m_rows.emplace(reader, QStringLiteral("SELECT %1 "
                                          "FROM Student s LEFT JOIN Parents p ON p.ID_stud = s.ID "
                                          "LEFT JOIN Legal_representative l ON l.ID = p.ID_legal "
                                          "WHERE s.ID IN (%2) ORDER BY p.ID")
                               .arg(columns.join(QStringLiteral(", ")), QStringLiteral("%1")));
}

QString ClassExport::title()
{
    return QStringLiteral("Класс");
}

void ClassExport::write(TableWriter& out)
{
    const std::vector<data::ColumnField> fields = data::classColumns(m_groups);
    out.writeTitles(data::classHeader(m_groups));
    std::vector<CellKind> kinds(fields.size(), CellKind::Text);
    for (int c = 0; c < kStudentFields; ++c)
        if (engine::kStudentColumns[std::size_t(c)].holdsDate)
            kinds[std::size_t(c)] = CellKind::DateText;

    // Where each group's columns begin.
    std::map<std::pair<int, int>, std::size_t> groupAt;
    // Groups stand side by side after the student's fields: group 0 begins at column 10, group 1
    // at 10 + kStoredParentParts.
    for (std::size_t g = 0; g < m_groups.size(); ++g)
        groupAt[{m_groups[g].parent, m_groups[g].number}] =
            std::size_t(kStudentFields) + g * std::size_t(data::kStoredParentParts);

    // The cells are views, not copies: the text they point to must last until writeRow() has
    // returned.
    std::vector<std::string_view> cells(fields.size());
    for (std::size_t s = 0; s < m_students.size(); ++s) {
        const RowsByKey::Rows rows = m_rows->rowsOf(m_students, s);
        if (rows.isEmpty())
            continue; // gone from the file since the order was read
        // Without this, a student with fewer parents would show those of the student written
        // before.
        std::fill(cells.begin(), cells.end(), std::string_view());
        // The join repeats the student's fields on every parent's row, so the first row is enough.
        for (int c = 0; c < kStudentFields; ++c)
            cells[std::size_t(c)] = rows.text(0, 1 + c);
        std::vector<int> numbers(data::kParentKinds.size(), 0);
        constexpr int parent = 1 + kStudentFields; // p.ID
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows.isNull(r, parent))
                continue; // the student has no parents
            // Another program may have changed the parents since the groups
            // were counted: a parent with no column is not dropped.
            const std::string_view status = rows.text(r, parent + 1);
            const int kind = data::parentKindOfStatus(
                QString::fromUtf8(status.data(), qsizetype(status.size())));
            // The number is raised before the lookup, so a student's first parent of a kind looks
            // for group number 1, the second for number 2.
            const auto at = groupAt.find({kind, ++numbers[std::size_t(kind)]});
            if (at == groupAt.end())
                throw engine::EngineError(QStringLiteral(
                    "Класс не выгружен: родители студентов изменились, пока он выгружался"));
            for (int p = 0; p < data::kStoredParentParts; ++p)
                cells[at->second + std::size_t(p)] = rows.text(r, parent + 2 + p);
        }
        out.writeRow(cells, kinds);
    }
}

} // namespace reports
