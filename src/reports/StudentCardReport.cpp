/*
 * Builds the card of one student, or of every student in name order, as four consecutive blocks
 * per student: personal data, parents, sections and events. prepareBlocks() fixes the list of
 * students; readBlock() splits a block's index into student and part and passes the part to its
 * own reading method. For files, writeTable() runs the same blocks through a sink that turns each
 * cell into a line of section, field and value, since the four tables have different columns.
 */
#include "StudentCardReport.h"

#include "DateTimeCodec.h"
#include "EngineError.h"
#include "ReportCatalog.h"
#include "StudentColumns.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

namespace reports {

namespace {

// The values serve as the remainder of a block's index, as the index of its table and as the index
// into the two title arrays below, so all of these must keep one order. BlockCount is the number
// of parts.
enum Block
{
    PersonalData,
    Parents,
    Sections,
    Events,
    BlockCount
};

const char* const kBlockTitles[] = {"Личные данные", "Родители", "Секции", "Мероприятия"};
// What one row of a block is called in the CSV, numbered ("Родитель 2").
const char* const kRowTitles[] = {"", "Родитель", "Секция", "Мероприятие"};

} // namespace

// The tables are added in the order of Block, because readBlock() passes the part as the table's
// index.
StudentCardReport::StudentCardReport(std::int64_t student) : m_student(student)
{
    addTable({{QStringLiteral("Поле"), QStringLiteral("Значение")}, {30, 70}, QString()});
    addTable({{QStringLiteral("Фамилия"), QStringLiteral("Имя"), QStringLiteral("Отчество"),
               QStringLiteral("Статус"), QStringLiteral("Телефон"), QStringLiteral("Сведения")},
              {17, 13, 17, 12, 18, 23},
              QStringLiteral("Сведений о родителях нет")});
    addTable({{QStringLiteral("Название"), QStringLiteral("Описание")},
              {35, 65},
              QStringLiteral("Секций нет")});
    // Kinds are given up to the date column; the three after it count as Text.
    addTable({{QStringLiteral("Мероприятие"), QStringLiteral("Дата"), QStringLiteral("Статус"),
               QStringLiteral("Результат"), QStringLiteral("Личный результат")},
              {28, 16, 14, 20, 22},
              QStringLiteral("Участия в мероприятиях нет"),
              {CellKind::Text, CellKind::DateTime}});
}

QString StudentCardReport::title() const
{
    if (m_student == kEveryStudent)
        return reportName(ReportKind::StudentCards);
    // m_name is filled by prepareBlocks(), so the full title is known only after prepare().
    return reportName(ReportKind::StudentCard) + QStringLiteral(": ") + m_name;
}

// With every student, blocks 0, 4, 8 and so on open a page, which gives each student a fresh one.
// A single card needs no break of its own, as the first block starts a page anyway.
bool StudentCardReport::startsPage(int index) const
{
    return m_student == kEveryStudent && index % BlockCount == 0;
}

// `found` tells a missing student from a nameless one: the first gives an empty string and false,
// the second "—" from heading() and true.
QString StudentCardReport::nameOf(std::int64_t student, bool& found)
{
    QString name;
    found = false;
    reader()
        .prepare(QStringLiteral("SELECT Surnames, NameST, Middle_nameS FROM Student "
                                "WHERE ID = ?"))
        .forEach({engine::Value::integer(student)}, [&](const engine::RowView& row) {
            name = heading({row.string(0), row.string(1), row.string(2)}, QStringLiteral(" "));
            found = true;
        });
    return name;
}

int StudentCardReport::prepareBlocks(engine::RowReader& reader)
{
    if (m_student == kEveryStudent) {
        m_students = m_order.students(reader);
        // Three students make 12 blocks, of which 4 to 7 are the second student's.
        return int(m_students.size()) * BlockCount;
    }
    bool found = false;
    // nameOf() reads through reader(), which works here because prepare() sets the reader before
    // it calls this method.
    m_name = nameOf(m_student, found);
    if (!found)
        throw engine::EngineError(
            QStringLiteral("Студента нет в базе данных: он удалён или ещё не сохранён"));
    // A list of one lets readBlock() find the student by the same division as for many.
    m_students = {m_student};
    return BlockCount;
}

void StudentCardReport::readBlock(int index, BlockSink& sink)
{
    // Block 6 is student 6 / 4 = 1, the second in the list, and part 6 % 4 = 2, the sections.
    const std::int64_t student = m_students[std::size_t(index / BlockCount)];
    const int part = index % BlockCount;
    QString title = QString::fromUtf8(kBlockTitles[part]);
    if (m_student == kEveryStudent) {
        // Read on demand: a student gone from the file since is passed over.
        bool found = false;
        const QString name = nameOf(student, found);
        if (!found)
            return;
        // The name goes on the first part, the one that opens the student's page; the other three
        // keep their plain titles.
        if (part == PersonalData)
            title = name + QStringLiteral(" — ") + title;
    }
    // No group cells are passed: writeTable() puts the section and the student in front of the
    // lines itself.
    sink.begin(part, title, {});
    switch (part) {
    case PersonalData:
        readPersonalData(student, sink);
        break;
    case Parents:
        readParents(student, sink);
        break;
    case Sections:
        readSections(student, sink);
        break;
    case Events:
        readEvents(student, sink);
        break;
    default:
        break;
    }
}

void StudentCardReport::readPersonalData(std::int64_t student, BlockSink& sink)
{
    // One row of Student becomes one line per column. Column c of the result is paired with
    // kStudentColumns[c], so studentColumnNames() must list the columns in that same order.
    reader()
        .prepare(QStringLiteral("SELECT %1 FROM Student WHERE ID = ?")
                     .arg(engine::studentColumnNames().join(u", ")))
        .forEach({engine::Value::integer(student)}, [&](const engine::RowView& row) {
            for (int c = 0; c < int(engine::kStudentColumns.size()); ++c) {
                const std::array<std::string_view, 2> cells{
                    engine::kStudentColumns[std::size_t(c)].cardTitle, row.text(c)};
                sink.row(cells);
            }
        });
}

void StudentCardReport::readParents(std::int64_t student, BlockSink& sink)
{
    // The LEFT JOIN keeps a parent who has no status, with that cell empty. Ordering by ID keeps
    // the numbers writeTable() gives parents the same from one export to the next.
    reader()
        .prepare(QStringLiteral(
            "SELECT p.SurnameP, p.NameP, p.Middle_NameP, l.Name_statutes, p.Phohe, p.Data "
            "FROM Parents p LEFT JOIN Legal_representative l ON l.ID = p.ID_legal "
            "WHERE p.ID_stud = ? ORDER BY p.ID"))
        .forEach({engine::Value::integer(student)}, [&](const engine::RowView& row) {
            const std::array<std::string_view, 6> cells{row.text(0), row.text(1), row.text(2),
                                                        row.text(3), row.text(4), row.text(5)};
            sink.row(cells);
        });
}

void StudentCardReport::readSections(std::int64_t student, BlockSink& sink)
{
    using Section = std::array<std::string, 2>;
    std::vector<Keyed<Section>> sections;
    // A student with several visits to one section gets it once through DISTINCT. The order comes
    // from the sort below, so the statement has none.
    reader()
        .prepare(QStringLiteral("SELECT DISTINCT sc.ID, sc.Title, sc.Descpription "
                                "FROM Section_visits v JOIN Sections sc ON sc.ID = v.ID_section "
                                "WHERE v.ID_stud = ?"))
        .forEach({engine::Value::integer(student)}, [&](const engine::RowView& row) {
            sections.push_back({m_order.textKey(row.text(1)),
                                row.integer(0),
                                {std::string(row.text(1)), std::string(row.text(2))}});
        });
    std::sort(sections.begin(), sections.end());
    for (const auto& s : sections) {
        const std::array<std::string_view, 2> cells{s.item[0], s.item[1]};
        sink.row(cells);
    }
}

void StudentCardReport::readEvents(std::int64_t student, BlockSink& sink)
{
    // The time is kept apart from the shown text because "dd.MM.yyyy" doesn't sort by date: as
    // text, "02.01.2024" comes before "31.12.2023".
    struct Event
    {
        std::int64_t when; // seconds; the largest value without a date
        std::int64_t id;
        std::array<std::string, 5> cells;
    };
    std::vector<Event> events;
    // Without DISTINCT, each Activity row gives a line, even two for the same event. An event
    // without a status stays, thanks to the LEFT JOIN; an Activity row without its event is left
    // out.
    reader()
        .prepare(QStringLiteral(
            "SELECT a.ID, e.Title, e.Date, st.Statutes, e.Result, a.Personal_results "
            "FROM Activity a JOIN Event e ON e.ID = a.ID_event "
            "LEFT JOIN Statutes_of_the_event st ON st.ID = e.ID_statutes_of_the_event "
            "WHERE a.ID_stud = ?"))
        .forEach({engine::Value::integer(student)}, [&](const engine::RowView& row) {
            // Text that is no date sorts after every dated event, and dateText() shows it as it is
            // stored.
            const auto when = engine::parseStoredDateTime(row.text(2));
            events.push_back(
                {when.value_or(std::numeric_limits<std::int64_t>::max()),
                 row.integer(0),
                 {std::string(row.text(1)), dateText(row.text(2)), std::string(row.text(3)),
                  std::string(row.text(4)), std::string(row.text(5))}});
        });
    // Earliest first. The Activity ID settles equal times, since std::sort promises no order among
    // equals and undated events all share one value.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.when != b.when ? a.when < b.when : a.id < b.id;
    });
    for (const Event& e : events) {
        const std::array<std::string_view, 5> cells{e.cells[0], e.cells[1], e.cells[2], e.cells[3],
                                                    e.cells[4]};
        sink.row(cells);
    }
}

// Replaces the base version, which writes rows of the first table only. Here a parent's row of six
// cells becomes six lines, each naming its section and field.
void StudentCardReport::writeTable(TableWriter& out)
{
    const bool every = m_student == kEveryStudent;
    QStringList titles{QStringLiteral("Раздел"), QStringLiteral("Поле"),
                       QStringLiteral("Значение")};
    // This fourth title must go with the extra cell write() puts in front under the same
    // condition, or titles and cells would be out of step.
    if (every)
        titles.prepend(QStringLiteral("Студент"));
    out.writeTitles(titles);

    class Sink : public BlockSink
    {
    public:
        Sink(TableWriter& out, const std::vector<Table>& tables, bool every)
            : m_out(out), m_tables(tables), m_every(every)
        {
        }
        std::string student; // in front of every line, for every student's cards
        void begin(int table, const QString&, Cells) override
        {
            m_table = table;
            // The section without the student's name the page heading carries.
            m_heading = kBlockTitles[table];
            m_rows = 0;
            m_begun = true;
        }
        void row(Cells cells) override
        {
            // Counted from 1: the count numbers the section titles ("Родитель 2") and, less one,
            // finds the column of Student that a personal data row came from. This relies on
            // readPersonalData() giving one row per column, in order.
            ++m_rows;
            if (m_table == PersonalData) {
                // A row per column of Student, in their order.
                const engine::StudentColumn& column =
                    engine::kStudentColumns.at(std::size_t(m_rows - 1));
                write({m_heading, cells[0], cells[1]},
                      {CellKind::Text, CellKind::Text,
                       column.holdsDate ? CellKind::DateText : CellKind::Text});
                return;
            }
            const std::string section =
                std::string(kRowTitles[m_table]) + ' ' + std::to_string(m_rows);
            const Table& table = m_tables[size_t(m_table)];
            for (std::size_t c = 0; c < cells.size(); ++c) {
                // Kept in a variable because write() takes views, which must outlast the call.
                const std::string title = table.titles[qsizetype(c)].toStdString();
                // The events table lists two kinds, so its date (c = 1) is written as DateTime and
                // its results (c = 3 and 4) as Text.
                write({section, title, cells[c]},
                      {CellKind::Text, CellKind::Text,
                       c < table.kinds.size() ? table.kinds[c] : CellKind::Text});
            }
        }
        // A block that began without rows says so; one of a student gone
        // from the file since did not begin and says nothing.
        void end()
        {
            // Reading and clearing the flag in one step keeps a following block that never begins
            // from passing for an empty one.
            const bool begun = std::exchange(m_begun, false);
            if (!begun || m_rows > 0)
                return;
            const std::string empty = m_tables[size_t(m_table)].emptyText.toStdString();
            write({m_heading, std::string_view(), empty},
                  {CellKind::Text, CellKind::Text, CellKind::Text});
        }

    private:
        // Each line goes out through here, so the choice between three and four cells is made in
        // one place.
        void write(std::array<std::string_view, 3> line, std::array<CellKind, 3> kinds)
        {
            if (!m_every) {
                m_out.writeRow(line, kinds);
                return;
            }
            const std::array<std::string_view, 4> wide{student, line[0], line[1], line[2]};
            const std::array<CellKind, 4> wideKinds{CellKind::Text, kinds[0], kinds[1], kinds[2]};
            m_out.writeRow(wide, wideKinds);
        }

        TableWriter& m_out;
        const std::vector<Table>& m_tables;
        bool m_every;
        int m_table = -1;
        std::string m_heading;
        int m_rows = 0;
        bool m_begun = false;
    } sink(out, tables(), every);

    for (int b = 0; b < blockCount(); ++b) {
        // The name is read at the first of a student's four blocks and stays in the sink for the
        // other three. `found` isn't looked at, because readBlock() checks again and begins
        // nothing for a student who is gone.
        if (every && b % BlockCount == PersonalData) {
            bool found = false;
            sink.student = nameOf(m_students[std::size_t(b / BlockCount)], found).toStdString();
        }
        readBlock(b, sink);
        // Must follow each block, before the next begin() resets the row count, as the line for an
        // empty section is written here.
        sink.end();
    }
}

} // namespace reports
