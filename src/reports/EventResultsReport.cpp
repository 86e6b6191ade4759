/*
 * Chooses and sorts the events in prepareBlocks(), keeping their IDs, and leaves two prepared
 * queries that readBlock() runs again for each event: one for its heading, one for its
 * participants. The period is applied by the database on the stored text of the date, while the
 * sorting is done here, on parsed dates and collation keys. Participants are held in memory for
 * one event at a time, because their order is known only once all of them are read.
 */
#include "EventResultsReport.h"

#include "ReportCatalog.h"

#include "DateTimeCodec.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace reports {

EventResultsReport::EventResultsReport(const Narrowing& narrowing) : m_narrowing(narrowing)
{
    addTable({{QStringLiteral("№"), QStringLiteral("Фамилия"), QStringLiteral("Имя"),
               QStringLiteral("Отчество"), QStringLiteral("Личный результат")},
              {6, 22, 18, 22, 32},
              QStringLiteral("Участников нет"),
              {CellKind::Number}});
}

QString EventResultsReport::title() const
{
    return reportName(ReportKind::EventResults);
}

QStringList EventResultsReport::groupTitles() const
{
    return {QStringLiteral("Мероприятие"), QStringLiteral("Дата"), QStringLiteral("Статус"),
            QStringLiteral("Результат мероприятия")};
}

std::vector<CellKind> EventResultsReport::groupKinds() const
{
    // Matches groupTitles() from the left, so the date has to stay the second title.
    return {CellKind::Text, CellKind::DateTime};
}

int EventResultsReport::prepareBlocks(engine::RowReader& reader)
{
    // Keyed compares the text first, so events need a record of their own, in which the date
    // leads.
    struct Event
    {
        std::int64_t when; // seconds; the largest value without a date
        QCollatorSortKey title;
        std::int64_t id;
    };
    std::vector<Event> events;
    if (m_narrowing.event != 0)
        sayNarrowedTo(QStringLiteral("Мероприятие: ") + eventName(reader, m_narrowing.event));
    if (m_narrowing.hasPeriod())
        sayNarrowedTo(QStringLiteral("Период: ") + m_narrowing.periodText());
    // Dates are stored as "YYYY-MM-DD HH:MM:SS", so that text compares as
    // the days do: from the first day's start to the start of the day after
    // the last. An event without a date is in no period.
    const QString from = m_narrowing.from.isValid()
                             ? m_narrowing.from.toString(QStringLiteral("yyyy-MM-dd"))
                             : QString();
    // The upper bound is exclusive. For a period to 31.12.2024 it is "2025-01-01", so "2024-12-31
    // 23:30:00" is in and "2025-01-01 00:00:00" is out. Comparing with the last day itself would
    // lose that day's events, as the longer text sorts after it.
    const QString until = m_narrowing.to.isValid()
                              ? m_narrowing.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))
                              : QString();
    // An open end has to be bound as null, which switches its condition off; as an empty text, the
    // upper bound would let no event through.
    auto textOrNull = [](const QString& t) {
        return t.isEmpty() ? engine::Value() : engine::Value::text(t);
    };
    reader
        .prepare(QStringLiteral("SELECT ID, Title, Date FROM Event "
                                "WHERE (?1 = 0 OR ID = ?1) "
                                "AND (?2 IS NULL OR Date >= ?2) AND (?3 IS NULL OR Date < ?3)"))
        .forEach({engine::Value::integer(m_narrowing.event), textOrNull(from), textOrNull(until)},
                 [&](const engine::RowView& row) {
                     // A date that cannot be parsed counts as no date here, so the event goes
                     // last.
                     const auto when = engine::parseStoredDateTime(row.text(2));
                     events.push_back({when.value_or(std::numeric_limits<std::int64_t>::max()),
                                       m_order.textKey(row.text(1)), row.integer(0)});
                 });
    // Date, then title, then ID: the ID settles events alike in both, so their order does not vary
    // between runs.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.when != b.when)
            return a.when < b.when;
        const int c = a.title.compare(b.title);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    m_events.clear();
    for (const Event& e : events)
        m_events.push_back(e.id);

    // The left join keeps an event that has no status.
    m_event = reader.prepare(
        QStringLiteral("SELECT e.Title, e.Date, st.Statutes, e.Result FROM Event e "
                       "LEFT JOIN Statutes_of_the_event st ON st.ID = e.ID_statutes_of_the_event "
                       "WHERE e.ID = ?"));
    // An entry whose student is gone is dropped by the join. There is no DISTINCT: a student
    // entered twice is listed twice, each time with that entry's result.
    m_participants = reader.prepare(
        QStringLiteral("SELECT a.ID, s.Surnames, s.NameST, s.Middle_nameS, a.Personal_results "
                       "FROM Activity a JOIN Student s ON s.ID = a.ID_stud WHERE a.ID_event = ?"));
    return int(m_events.size());
}

void EventResultsReport::readBlock(int index, BlockSink& sink)
{
    const engine::Value id = engine::Value::integer(m_events[size_t(index)]);
    bool found = false;
    // The block is begun inside the callback because the group's cells are views of the row and of
    // the local date.
    m_event->forEach({id}, [&](const engine::RowView& row) {
        const std::string date = dateText(row.text(1));
        const std::array<std::string_view, 4> group{row.text(0), date, row.text(2), row.text(3)};
        QStringList parts{row.string(0), QString::fromStdString(date), row.string(2)};
        // Without this test an event with no result would have a heading that ends in a bare
        // "итог: ".
        if (!row.text(3).empty())
            parts << QStringLiteral("итог: ") + row.string(3);
        sink.begin(0, heading(parts, QStringLiteral(" — ")), group);
        found = true;
    });
    // The event has gone since the order was read, and no block was begun to put rows in.
    if (!found)
        return;

    using Participant = std::array<std::string, 4>;
    // The texts are copied out of the rows, as they are used only after the reading and sorting
    // are done. Namesakes are ordered by the ID of their entry, not of the student.
    std::vector<Keyed<Participant>> participants;
    m_participants->forEach({id}, [&](const engine::RowView& row) {
        participants.push_back({m_order.personKey(row.text(1), row.text(2), row.text(3)),
                                row.integer(0),
                                {std::string(row.text(1)), std::string(row.text(2)),
                                 std::string(row.text(3)), std::string(row.text(4))}});
    });
    std::sort(participants.begin(), participants.end());
    for (std::size_t i = 0; i < participants.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        const Participant& p = participants[i].item;
        const std::array<std::string_view, 5> cells{number, p[0], p[1], p[2], p[3]};
        sink.row(cells);
    }
}

} // namespace reports
