#include "FileSummary.h"

#include "EngineError.h"
#include "Schema.h"
#include "Sql.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace engine {

namespace {

struct CloseOnExit
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using ReadOnlyFile = std::unique_ptr<sqlite3, CloseOnExit>;

// The file at `path` opened only to read it; raises EngineError naming the
// file when it cannot be opened.
ReadOnlyFile openToRead(const QString& path)
{
    sqlite3* db = nullptr;
    const int rc = sql::openReadOnly(path, db);
    ReadOnlyFile file(db);
    if (rc != SQLITE_OK)
        throw EngineError(
            QStringLiteral("The file '%1' cannot be read: %2").arg(path, sql::messageFor(db, rc)));
    return file;
}

// The one integer `text` yields; raises EngineError naming the file when it
// cannot be read.
std::int64_t readInteger(sqlite3* db, const QString& path, const char* text)
{
    const auto fail = [&](int rc) {
        // A file that is no database at all is refused as any foreign file.
        if ((rc & 0xff) == SQLITE_NOTADB)
            throw EngineError(schema::refusal(path, 0, 0));
        throw EngineError(
            QStringLiteral("The file '%1' cannot be read: %2").arg(path, sql::messageFor(db, rc)));
    };
    const sql::Statement st = sql::prepare(db, QString::fromLatin1(text), true, fail);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW)
        fail(rc);
    return sqlite3_column_int64(st.get(), 0);
}

// Why the engine would not open the file, by its mark; empty when it would.
QString markRefusal(sqlite3* db, const QString& path)
{
    const std::int64_t applicationId = readInteger(db, path, "PRAGMA application_id");
    const std::int64_t version = readInteger(db, path, "PRAGMA user_version");
    return schema::refusal(path, applicationId, version);
}

} // namespace

FileSummary readFileSummary(const QString& path)
{
    const ReadOnlyFile file = openToRead(path);
    FileSummary summary;
    summary.students = readInteger(file.get(), path, "SELECT count(*) FROM Student");
    summary.parents = readInteger(file.get(), path, "SELECT count(*) FROM Parents");
    summary.events = readInteger(file.get(), path, "SELECT count(*) FROM Event");
    return summary;
}

QString restoreRefusal(const QString& path)
{
    try {
        const ReadOnlyFile file = openToRead(path);
        // A foreign or newer file is refused as such, before it is checked.
        if (const QString refused = markRefusal(file.get(), path); !refused.isEmpty())
            return refused;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(file.get(), "PRAGMA integrity_check", -1, &stmt, nullptr);
        const sql::Statement st(stmt);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW)
            return QStringLiteral("The file '%1' is damaged: %2")
                .arg(path, sql::messageFor(file.get(), rc));
        const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (!first || std::strcmp(first, "ok") != 0)
            return QStringLiteral("The file '%1' is damaged: %2")
                .arg(path, first ? QString::fromUtf8(first).simplified()
                                 : QStringLiteral("the check gave no answer"));
        return {};
    } catch (const EngineError& e) {
        return e.message();
    }
}

} // namespace engine
