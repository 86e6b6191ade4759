#include "StudentCardReport.h"

#include "DateTimeCodec.h"
#include "EngineError.h"
#include "ReportCatalog.h"
#include "StudentColumns.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace reports {

namespace {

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
    addTable({{QStringLiteral("Мероприятие"), QStringLiteral("Дата"), QStringLiteral("Статус"),
               QStringLiteral("Результат"), QStringLiteral("Личный результат")},
              {28, 16, 14, 20, 22},
              QStringLiteral("Участия в мероприятиях нет"),
              {CellKind::Text, CellKind::DateTime}});
}

QString StudentCardReport::title() const
{
    return reportName(ReportKind::StudentCard) + QStringLiteral(": ") + m_name;
}

int StudentCardReport::prepareBlocks(engine::RowReader& reader)
{
    bool found = false;
    reader
        .prepare(QStringLiteral("SELECT Surnames, NameST, Middle_nameS FROM Student "
                                "WHERE ID = ?"))
        .forEach({engine::Value::integer(m_student)}, [&](const engine::RowView& row) {
            m_name = heading({row.string(0), row.string(1), row.string(2)}, QStringLiteral(" "));
            found = true;
        });
    if (!found)
        throw engine::EngineError(
            QStringLiteral("Студента нет в базе данных: он удалён или ещё не сохранён"));
    return BlockCount;
}

void StudentCardReport::readBlock(int index, BlockSink& sink)
{
    sink.begin(index, QString::fromUtf8(kBlockTitles[index]), {});
    switch (index) {
    case PersonalData:
        readPersonalData(sink);
        break;
    case Parents:
        readParents(sink);
        break;
    case Sections:
        readSections(sink);
        break;
    case Events:
        readEvents(sink);
        break;
    default:
        break;
    }
}

void StudentCardReport::readPersonalData(BlockSink& sink)
{
    reader()
        .prepare(QStringLiteral("SELECT %1 FROM Student WHERE ID = ?")
                     .arg(engine::studentColumnNames().join(u", ")))
        .forEach({engine::Value::integer(m_student)}, [&](const engine::RowView& row) {
            for (int c = 0; c < int(engine::kStudentColumns.size()); ++c) {
                const std::array<std::string_view, 2> cells{
                    engine::kStudentColumns[std::size_t(c)].cardTitle, row.text(c)};
                sink.row(cells);
            }
        });
}

void StudentCardReport::readParents(BlockSink& sink)
{
    reader()
        .prepare(QStringLiteral(
            "SELECT p.SurnameP, p.NameP, p.Middle_NameP, l.Name_statutes, p.Phohe, p.Data "
            "FROM Parents p LEFT JOIN Legal_representative l ON l.ID = p.ID_legal "
            "WHERE p.ID_stud = ? ORDER BY p.ID"))
        .forEach({engine::Value::integer(m_student)}, [&](const engine::RowView& row) {
            const std::array<std::string_view, 6> cells{row.text(0), row.text(1), row.text(2),
                                                        row.text(3), row.text(4), row.text(5)};
            sink.row(cells);
        });
}

void StudentCardReport::readSections(BlockSink& sink)
{
    using Section = std::array<std::string, 2>;
    std::vector<Keyed<Section>> sections;
    reader()
        .prepare(QStringLiteral("SELECT DISTINCT sc.ID, sc.Title, sc.Descpription "
                                "FROM Section_visits v JOIN Sections sc ON sc.ID = v.ID_section "
                                "WHERE v.ID_stud = ?"))
        .forEach({engine::Value::integer(m_student)}, [&](const engine::RowView& row) {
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

void StudentCardReport::readEvents(BlockSink& sink)
{
    struct Event
    {
        std::int64_t when; // seconds; the largest value without a date
        std::int64_t id;
        std::array<std::string, 5> cells;
    };
    std::vector<Event> events;
    reader()
        .prepare(QStringLiteral(
            "SELECT a.ID, e.Title, e.Date, st.Statutes, e.Result, a.Personal_results "
            "FROM Activity a JOIN Event e ON e.ID = a.ID_event "
            "LEFT JOIN Statutes_of_the_event st ON st.ID = e.ID_statutes_of_the_event "
            "WHERE a.ID_stud = ?"))
        .forEach({engine::Value::integer(m_student)}, [&](const engine::RowView& row) {
            const auto when = engine::parseStoredDateTime(row.text(2));
            events.push_back(
                {when.value_or(std::numeric_limits<std::int64_t>::max()),
                 row.integer(0),
                 {std::string(row.text(1)), dateText(row.text(2)), std::string(row.text(3)),
                  std::string(row.text(4)), std::string(row.text(5))}});
        });
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.when != b.when ? a.when < b.when : a.id < b.id;
    });
    for (const Event& e : events) {
        const std::array<std::string_view, 5> cells{e.cells[0], e.cells[1], e.cells[2], e.cells[3],
                                                    e.cells[4]};
        sink.row(cells);
    }
}

void StudentCardReport::writeTable(TableWriter& out)
{
    out.writeTitles({QStringLiteral("Раздел"), QStringLiteral("Поле"), QStringLiteral("Значение")});

    class Sink : public BlockSink
    {
    public:
        Sink(TableWriter& out, const std::vector<Table>& tables) : m_out(out), m_tables(tables) {}
        void begin(int table, const QString& heading, Cells) override
        {
            m_table = table;
            m_heading = heading.toStdString();
            m_rows = 0;
        }
        void row(Cells cells) override
        {
            ++m_rows;
            if (m_table == PersonalData) {
                // A row per column of Student, in their order.
                const engine::StudentColumn& column =
                    engine::kStudentColumns.at(std::size_t(m_rows - 1));
                const std::array<std::string_view, 3> line{m_heading, cells[0], cells[1]};
                const std::array<CellKind, 3> kinds{CellKind::Text, CellKind::Text,
                                                    column.holdsDate ? CellKind::DateText
                                                                     : CellKind::Text};
                m_out.writeRow(line, kinds);
                return;
            }
            const std::string section =
                std::string(kRowTitles[m_table]) + ' ' + std::to_string(m_rows);
            const Table& table = m_tables[size_t(m_table)];
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const std::string title = table.titles[qsizetype(c)].toStdString();
                const std::array<std::string_view, 3> line{section, title, cells[c]};
                const std::array<CellKind, 3> kinds{CellKind::Text, CellKind::Text,
                                                    c < table.kinds.size() ? table.kinds[c]
                                                                           : CellKind::Text};
                m_out.writeRow(line, kinds);
            }
        }
        void end()
        {
            if (m_rows > 0)
                return;
            const std::string empty = m_tables[size_t(m_table)].emptyText.toStdString();
            const std::array<std::string_view, 3> line{m_heading, std::string_view(), empty};
            m_out.writeRow(line, {});
        }

    private:
        TableWriter& m_out;
        const std::vector<Table>& m_tables;
        int m_table = 0;
        std::string m_heading;
        int m_rows = 0;
    } sink(out, tables());

    for (int b = 0; b < blockCount(); ++b) {
        readBlock(b, sink);
        sink.end();
    }
}

} // namespace reports
