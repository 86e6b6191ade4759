#include "FileCheck.h"

#include "Sql.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cstring>

namespace engine {

namespace {

// Runs the quick check on `db`; `finding` gets its first row when that is not
// "ok". Returns SQLite's code of the last step (SQLITE_ROW when it answered).
int runQuickCheck(sqlite3* db, QString& finding)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    const sql::Statement st(stmt);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (!first || std::strcmp(first, "ok") != 0)
            finding = first ? QString::fromUtf8(first).simplified()
                            : QStringLiteral("the check gave no answer");
    }
    return rc;
}

} // namespace

FileCheck::FileCheck(const QString& path)
    : m_thread([this, path] {
          // The answer is stored before the flag is raised, so once isFinished() is true damaged()
          // has nothing left to wait for.
          m_damaged = check(path);
          m_finished = true;
      })
{
}

FileCheck::~FileCheck()
{
    // A program closed soon after it started does not wait for the check of
    // a large file to end.
    {
        const std::lock_guard<std::mutex> lock(m_checking);
        m_stopped = true;
        if (m_db)
            sqlite3_interrupt(m_db);
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool FileCheck::damaged()
{
    // A second call finds the thread already joined and returns the stored answer.
    if (m_thread.joinable())
        m_thread.join();
    return m_damaged;
}

bool FileCheck::check(const QString& path)
{
    sqlite3* db = nullptr;
    int rc = sql::openReadOnly(path, db);
    bool damaged = false;
    {
        const std::lock_guard<std::mutex> lock(m_checking);
        if (m_stopped)
            rc = SQLITE_INTERRUPT;
        else if (rc == SQLITE_OK)
            m_db = db;
    }
    if (rc == SQLITE_OK) {
        QString finding;
        rc = runQuickCheck(db, finding);
        damaged = !finding.isEmpty();
    }
    // A check that could not run tells nothing, unless what stopped it was
    // the damage itself.
    const int primary = rc & 0xff;
    damaged = damaged || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    {
        const std::lock_guard<std::mutex> lock(m_checking);
        m_db = nullptr;
    }
    sqlite3_close_v2(db);
    return damaged;
}

QString quickCheckFinding(const QString& path, bool mapped)
{
    sqlite3* db = nullptr;
    int rc = sql::openReadOnly(path, db);
    QString finding;
    if (rc == SQLITE_OK) {
        // Nobody writes the file, so it cannot shrink under the map. A map
        // refused leaves the check reading page by page.
        if (mapped) {
            const QByteArray mmap =
                "PRAGMA mmap_size = " + QByteArray::number(QFileInfo(path).size());
            sqlite3_exec(db, mmap.constData(), nullptr, nullptr, nullptr);
        }
        rc = runQuickCheck(db, finding);
        if (rc != SQLITE_ROW && finding.isEmpty())
            finding = sql::messageFor(db, rc);
    } else {
        finding = sql::messageFor(db, rc);
    }
    sqlite3_close_v2(db);
    return finding;
}

} // namespace engine
