#pragma once

// Helpers shared by the engine's test programs: copies of a database made by
// the database maker, and the cells of what the engine read as text. The
// statements they run are the program's own (StatementTexts.h); SQLite on the
// file behind the engine's back is TestSupport.h's.

#include "Connection.h"
#include "ResultSet.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace enginetest {

// Rows written straight into a fresh file: three students (the third named
// "ffff" throughout), two parents, two sections with a visit each, two events
// and three participations. Keys are given, so the next new key of every
// table is one above its count.
QString sampleRows();

// A file made once by the database maker; every test works on its own copy.
class DatabaseTemplate
{
public:
    // Makes the file; false when the maker fails (the maker says why).
    bool make();
    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

class DatabaseCopy
{
public:
    // Copies the template to "velmora.mdb" in a new temporary folder and, when
    // `sampleRows` is set, writes sampleRows() into it.
    DatabaseCopy(const DatabaseTemplate& from, bool sampleRows);
    bool isValid() const { return m_valid; }
    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

    std::unique_ptr<engine::Connection> open() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_valid = false;
};

// A cell as text: integers in decimal, date-times as stored, null as "<null>".
QString cellText(const engine::ResultSet& rs, std::size_t row, int column);

// Every row as its cells joined by "|", in the order read.
QStringList rowTexts(const engine::ResultSet& rs);

QStringList columnNames(const engine::ResultSet& rs);

// The row of `rs` whose column "ID" holds `id`; -1 when there is none.
int rowWithId(const engine::ResultSet& rs, qint64 id);

} // namespace enginetest
