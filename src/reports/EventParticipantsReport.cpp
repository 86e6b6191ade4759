/*
 * Finds the participants of the chosen event once, in prepareBlocks(), and keeps only their sorted
 * IDs; readBlock() then fetches a participant with their parents through m_rows and writes a row
 * for each parent. A block's index is thus both the place in m_students and, plus one, the printed
 * number.
 */
#include "EventParticipantsReport.h"

#include "EngineError.h"
#include "ReportCatalog.h"

#include <algorithm>
#include <array>
#include <string>

namespace reports {

EventParticipantsReport::EventParticipantsReport(const Narrowing& narrowing)
    : m_event(narrowing.event)
{
    addTable({{QStringLiteral("№"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
               QStringLiteral("Отчество"), QStringLiteral("Родитель"), QStringLiteral("Телефон")},
              {6, 17, 14, 17, 28, 18},
              QString(),
              {CellKind::Number}});
}

QString EventParticipantsReport::title() const
{
    return reportName(ReportKind::EventParticipants);
}

int EventParticipantsReport::prepareBlocks(engine::RowReader& reader)
{
    // In a Narrowing 0 stands for every event, which this list cannot be made for.
    if (m_event == 0)
        throw engine::EngineError(
            QStringLiteral("Выберите мероприятие: список участников составляется для одного"));
    // Raises for an event that is not in the file, before any participant is read.
    sayNarrowedTo(QStringLiteral("Мероприятие: ") + eventName(reader, m_event));
    std::vector<Keyed<>> students;
    // A student entered twice for the event is one participant.
    reader
        .prepare(QStringLiteral("SELECT DISTINCT s.ID, s.Surnames, s.NameST, s.Middle_nameS "
                                "FROM Activity a JOIN Student s ON s.ID = a.ID_stud "
                                "WHERE a.ID_event = ?"))
        .forEach({engine::Value::integer(m_event)}, [&](const engine::RowView& row) {
            students.push_back(
                {m_order.personKey(row.text(1), row.text(2), row.text(3)), row.integer(0), {}});
        });
    std::sort(students.begin(), students.end());
    m_students.clear();
    for (const auto& s : students)
        m_students.push_back(s.id);
    // The left join gives a participant without parents one row, with a null parent ID that
    // readBlock() tests for.
    m_rows.emplace(reader,
                   QStringLiteral("SELECT s.ID, s.Surnames, s.NameST, s.Middle_nameS, p.ID, "
                                  "p.SurnameP, p.NameP, p.Middle_NameP, p.Phohe "
                                  "FROM Student s LEFT JOIN Parents p ON p.ID_stud = s.ID "
                                  "WHERE s.ID IN (%1) ORDER BY p.ID"));
    return int(m_students.size());
}

void EventParticipantsReport::readBlock(int index, BlockSink& sink)
{
    const RowsByKey::Rows rows = m_rows->rowsOf(m_students, std::size_t(index));
    if (rows.isEmpty())
        return; // gone from the file since the order was read
    const std::string number = std::to_string(index + 1);
    sink.begin(0, QString(), {});
    // The number and the student's name are repeated on each parent's row, so two parents make two
    // rows numbered alike.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string parent;
        // Tests the ID and not the names: a parent entered without a name leaves the cell empty
        // instead.
        if (rows.isNull(r, 4)) {
            parent = "сведений о родителях нет";
        } else {
            // Skipping empty parts avoids stray blanks: a surname and a patronymic without a name
            // are joined by one blank.
            for (const int c : {5, 6, 7})
                if (!rows.text(r, c).empty())
                    parent += (parent.empty() ? "" : " ") + std::string(rows.text(r, c));
        }
        const std::array<std::string_view, 6> cells{
            number, rows.text(r, 1), rows.text(r, 2), rows.text(r, 3), parent, rows.text(r, 8)};
        sink.row(cells);
    }
}

} // namespace reports
