/*
 * Builds the database files the engine's tests run on and turns what the engine reads into strings
 * that can be compared. A template file is made once; a DatabaseCopy duplicates it into a
 * temporary folder of its own, may add the sample rows, and open() then connects the engine to
 * that duplicate. The text helpers work on a finished ResultSet, whose cells are held column by
 * column, so they pick the column first and the row second.
 */
#include "EngineFixture.h"

#include "DateTimeCodec.h"
#include "TestSupport.h"

#include <QFile>

namespace enginetest {

namespace {

// The sample's rows after the head of the students' insert.
const char* const kSampleRows = R"sql(
 (1, 'Орлова', 'Анна', 'Петровна', '8-900-111-22-33', '4,5', 'Школа 14', 'ул. Мира, 3',
  'полная', 'не замужем', '01.09.2023'),
 (2, 'Lee', 'Tom', '', '+1 555', '5', 'Лицей 2', 'Main St', 'неполная', 'холост', '2022-09-01'),
 (3, 'ffff', 'ffff', 'ffff', '', '', '', '', '', '', '');
INSERT INTO Parents (ID, SurnameP, NameP, Middle_NameP, Phohe, Data, ID_stud, ID_legal) VALUES
 (1, 'Орлов', 'Пётр', 'Ильич', '8-900-000-00-01', 'отец', 1, 2),
 (2, 'Lee', 'Ann', '', '+1 556', '', 2, 1);
INSERT INTO Sections (ID, Title, Descpription) VALUES
 (1, 'Шахматы', 'Клуб по средам'), (2, 'Robotics', 'Fridays');
INSERT INTO Section_visits (ID, ID_stud, ID_section) VALUES (1, 1, 2), (2, 2, 1);
INSERT INTO Event (ID, Title, Date, Data, Result, ID_statutes_of_the_event) VALUES
 (1, 'Олимпиада', '2024-03-01 10:00:00', 'Городская', '1 место', 3),
 (2, 'Fair', '2024-05-20 09:30:00', 'School', '', 1);
INSERT INTO Activity (ID, ID_event, ID_stud, Personal_results) VALUES
 (1, 1, 1, 'победитель'), (2, 2, 2, 'участник'), (3, 1, 2, 'призёр');
)sql";

} // namespace

QString sampleRows()
{
    // The two halves form one statement: the first text ends at the head of an insert and
    // kSampleRows starts with its first row of values, so neither part runs alone.
    return testsupport::studentRowsInsert() + QString::fromUtf8(kSampleRows);
}

bool DatabaseTemplate::make()
{
    if (!m_dir.isValid())
        return false;
    m_path = m_dir.filePath(QStringLiteral("template.mdb"));
    return testsupport::makeDatabase(m_path);
}

DatabaseCopy::DatabaseCopy(const DatabaseTemplate& from, bool sampleRows)
{
    if (!m_dir.isValid())
        return;
    m_path = m_dir.filePath(QStringLiteral("velmora.mdb"));
    if (!QFile::copy(from.path(), m_path))
        return;
    // QFile::copy hands the source's permissions on to the copy, so they are set here to let the
    // owner write whatever the template's were.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                      QFile::ReadOther);
    if (sampleRows) {
        // Set-up only: the rows need not reach the disk before the test runs.
        if (!testsupport::execSql(m_path, QStringLiteral("PRAGMA synchronous = OFF;") +
                                              enginetest::sampleRows()))
            return;
    }
    // Set last, so an early return above leaves the copy invalid; callers check isValid() before
    // they use open().
    m_valid = true;
}

std::unique_ptr<engine::Connection> DatabaseCopy::open() const
{
    return engine::Connection::open(testsupport::settingsFor(m_path), QStringLiteral("Admin"),
                                    QString());
}

QString cellText(const engine::ResultSet& rs, std::size_t row, int column)
{
    const engine::ColumnStore& cells = rs.cells[std::size_t(column)];
    // Nulls are sorted out before the storage is looked at, which keeps "<null>" apart from an
    // empty text.
    if (cells.isNull(row))
        return QStringLiteral("<null>");
    switch (cells.storage()) {
    case engine::Storage::Integer:
        return QString::number(cells.integer(row));
    case engine::Storage::Float:
        return QString::number(cells.real(row));
    case engine::Storage::DateTime:
        return QString::fromStdString(engine::formatStoredDateTime(cells.integer(row)));
    case engine::Storage::Text: {
        const std::string_view t = cells.text(row);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    }
    return {};
}

QStringList rowTexts(const engine::ResultSet& rs)
{
    QStringList rows;
    for (std::size_t r = 0; r < rs.rowCount; ++r) {
        QStringList cells;
        for (int c = 0; c < int(rs.columns.size()); ++c)
            cells << cellText(rs, r, c);
        // An empty text leaves nothing between two bars, as in "2|Lee|Tom||+1 555"; a bar inside a
        // cell is not escaped.
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList columnNames(const engine::ResultSet& rs)
{
    QStringList names;
    for (const engine::ColumnInfo& c : rs.columns)
        names << c.name;
    return names;
}

int rowWithId(const engine::ResultSet& rs, qint64 id)
{
    const int idColumn = rs.indexOf(QStringLiteral("ID"));
    if (idColumn < 0)
        return -1;
    for (std::size_t r = 0; r < rs.rowCount; ++r)
        if (!rs.cells[std::size_t(idColumn)].isNull(r) &&
            rs.cells[std::size_t(idColumn)].integer(r) == id)
            return int(r);
    return -1;
}

} // namespace enginetest
