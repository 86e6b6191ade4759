#include "TestSupport.h"

#include "ConnectionSettings.h"
#include "StudentColumns.h"

#include <QFile>
#include <QProcess>

#include <sqlite3.h>

namespace testsupport {

bool makeDatabase(const QString& path, const QStringList& args)
{
#ifdef VELMORA_NEWDB
    QProcess maker;
    maker.start(QStringLiteral(VELMORA_NEWDB), QStringList{path} + args);
    if (!maker.waitForFinished(600000) || maker.exitStatus() != QProcess::NormalExit ||
        maker.exitCode() != 0) {
        qWarning("database maker failed: %s", maker.readAllStandardError().constData());
        return false;
    }
    return true;
#else
    Q_UNUSED(path);
    Q_UNUSED(args);
    qWarning("the database maker is not built");
    return false;
#endif
}

QString settingsFor(const QString& fileName)
{
    QString s = engine::defaultConnectionString();
    s.replace(QStringLiteral("Data Source=velmora.mdb"), QStringLiteral("Data Source=") + fileName);
    return s;
}

QString studentRowsInsert()
{
    return QStringLiteral("INSERT INTO Student (ID, %1) VALUES")
        .arg(engine::studentColumnNames().join(QStringLiteral(", ")));
}

bool execSql(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    // As another program sharing the file, it waits for a lock a while.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    if (ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        qWarning("%s: %s", qPrintable(sql), error);
        ok = false;
    }
    sqlite3_free(error);
    sqlite3_close(db);
    return ok;
}

namespace {

// Calls `row` with each row's statement until it returns false; false when
// the query cannot run.
template <typename Row> bool eachRow(const QString& path, const QString& sql, Row row)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    const bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY,
                                    nullptr) == SQLITE_OK &&
                    sqlite3_busy_timeout(db, 5000) == SQLITE_OK &&
                    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), sqlite3_errmsg(db));
    while (ok && sqlite3_step(st) == SQLITE_ROW && row(st)) {
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

QString firstCell(sqlite3_stmt* st)
{
    if (sqlite3_column_type(st, 0) == SQLITE_NULL)
        return QStringLiteral("<null>");
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
}

} // namespace

QString querySql(const QString& path, const QString& sql)
{
    QString result = QStringLiteral("<none>");
    if (!eachRow(path, sql, [&](sqlite3_stmt* st) {
            result = firstCell(st);
            return false;
        }))
        return QStringLiteral("<error>");
    return result;
}

QStringList queryColumn(const QString& path, const QString& sql)
{
    QStringList rows;
    eachRow(path, sql, [&](sqlite3_stmt* st) {
        rows << firstCell(st);
        return true;
    });
    return rows;
}

} // namespace testsupport

namespace testsupport {

bool damagePages(const QString& path, const QStringList& tablesOrIndexes)
{
    const qint64 pageSize = querySql(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    if (pageSize <= 0) {
        qWarning("damagePages: no page size for %s", qPrintable(path));
        return false;
    }
    QList<qint64> pages;
    for (const QString& name : tablesOrIndexes) {
        const qint64 page =
            querySql(path, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'")
                               .arg(name))
                .toLongLong();
        if (page <= 1) {
            qWarning("damagePages: no table or index %s", qPrintable(name));
            return false;
        }
        pages << page;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        qWarning("damagePages: %s", qPrintable(file.errorString()));
        return false;
    }
    const QByteArray garbage(int(pageSize), char(0xA5));
    for (qint64 page : pages)
        if (!file.seek((page - 1) * pageSize) || file.write(garbage) != pageSize)
            return false;
    return true;
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

OtherProgramsLock::OtherProgramsLock(const QString& path, Kind kind)
    : m_program(std::make_unique<QProcess>())
{
#ifdef VELMORA_ENGINE_TEST_HELPER
    m_program->start(
        QStringLiteral(VELMORA_ENGINE_TEST_HELPER),
        {kind == Write ? QStringLiteral("hold-write-lock") : QStringLiteral("hold-exclusive-lock"),
         path});
    if (!m_program->waitForStarted() || !m_program->waitForReadyRead(10000)) {
        qWarning("the lock holder did not start: %s",
                 m_program->readAllStandardError().constData());
        return;
    }
    const QByteArray said = m_program->readLine().trimmed();
    m_held = said == "locked";
    if (!m_held)
        qWarning("the lock holder said '%s': %s", said.constData(),
                 m_program->readAllStandardError().constData());
#else
    Q_UNUSED(path);
    Q_UNUSED(kind);
    qWarning("the lock holder is not built");
#endif
}

OtherProgramsLock::~OtherProgramsLock()
{
    release();
}

void OtherProgramsLock::release()
{
    if (m_program->state() == QProcess::NotRunning)
        return;
    m_program->write("\n");
    m_program->closeWriteChannel();
    if (!m_program->waitForFinished(10000))
        m_program->kill();
    m_program->waitForFinished(10000);
    m_held = false;
}

} // namespace testsupport
