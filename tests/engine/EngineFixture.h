#pragma once

// Helpers shared by the engine's test programs: copies of a database made by
// the database maker, and plain SQLite access to the file behind the engine's
// back. The statements they run are the program's own (StatementTexts.h).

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

// Runs SQL on the file with SQLite directly; returns SQLite's message on
// failure and an empty text on success.
QString execDirect(const QString& path, const QString& sql);

// The first column of the first row of a query run with SQLite directly, as
// text; "<error: ...>" on failure.
QString queryDirect(const QString& path, const QString& sql);

// A cell as text: integers in decimal, date-times as stored, null as "<null>".
QString cellText(const engine::ResultSet& rs, std::size_t row, int column);

// Every row as its cells joined by "|", in the order read.
QStringList rowTexts(const engine::ResultSet& rs);

QStringList columnNames(const engine::ResultSet& rs);

// The row of `rs` whose column "ID" holds `id`; -1 when there is none.
int rowWithId(const engine::ResultSet& rs, qint64 id);

} // namespace enginetest
