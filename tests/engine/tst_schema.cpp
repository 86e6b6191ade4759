// The file's schema as the engine's Schema module writes it: the same file the
// maker makes, the eight tables' text as every version-1 file holds it, and a
// refused step raised as the engine's error.

#include "Connection.h"
#include "EngineError.h"
#include "Schema.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using testsupport::DirectFile;

namespace {

// Everything a file's schema holds, a line each: its mark, each table, index
// and trigger with its text, and every reference row.
QStringList schemaOf(const QString& path)
{
    DirectFile file(path, DirectFile::ReadOnly);
    QStringList lines;
    const auto add = [&](const QString& sql) {
        const std::optional<QVariantList> rows = file.column(sql);
        if (!rows) {
            lines << QStringLiteral("<cannot read: %1>").arg(file.error());
            return;
        }
        for (const QVariant& row : *rows)
            lines << row.toString();
    };
    add(QStringLiteral("PRAGMA application_id"));
    add(QStringLiteral("PRAGMA user_version"));
    add(QStringLiteral("SELECT type || ' ' || name || ' ' || tbl_name || ': ' || sql "
                       "FROM sqlite_master ORDER BY rowid"));
    add(QStringLiteral("SELECT ID || ' ' || Name_statutes FROM Legal_representative ORDER BY ID"));
    add(QStringLiteral("SELECT ID || ' ' || Statutes FROM Statutes_of_the_event ORDER BY ID"));
    return lines;
}

// Makes a new file at `path` with engine::schema::create in one transaction.
QString createWithEngine(const QString& path)
{
    DirectFile file(path, DirectFile::ReadWriteCreate);
    if (const QString e = file.exec(QStringLiteral("BEGIN")); !e.isEmpty())
        return e;
    try {
        engine::schema::create(file.handle());
    } catch (const engine::EngineError& e) {
        return e.message();
    }
    return file.exec(QStringLiteral("COMMIT"));
}

} // namespace

class TstSchema : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void engineMakesTheMakersEmptyFile();
    void eightTablesKeepTheirVersionOneText();
    void refusedStepRaisesSqliteMessage();

private:
    QTemporaryDir m_dir;
};

// The maker applies the engine's schema and nothing of its own: a file the
// engine makes holds the same mark, tables, indexes, triggers and reference
// rows, and the program opens it.
void TstSchema::engineMakesTheMakersEmptyFile()
{
    const QString made = m_dir.filePath(QStringLiteral("maker.mdb"));
    const QString own = m_dir.filePath(QStringLiteral("engine.mdb"));
    QVERIFY(testsupport::makeDatabase(made));
    QCOMPARE(createWithEngine(own), QString());

    const QStringList expected = schemaOf(made);
    QVERIFY(expected.size() > 40);
    QCOMPARE(schemaOf(own), expected);
    VERIFY_ENGINE(engine::Connection::open(testsupport::settingsFor(own), QStringLiteral("Admin"),
                                           QString()));
}

// Other programs read the eight tables by these names, columns and types, and
// a later version adds beside them, never alters them: their text stays as
// version 1 wrote it (tests/engine/data/tables-version-1.sql, the tables'
// "sqlite_master.sql" of a file the maker made at version 1, each ended by ";").
void TstSchema::eightTablesKeepTheirVersionOneText()
{
    QFile kept(QStringLiteral(SCHEMA_TEST_DATA "/tables-version-1.sql"));
    QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
    const QString path = m_dir.filePath(QStringLiteral("tables.mdb"));
    QCOMPARE(createWithEngine(path), QString());

    const QStringList tables = testsupport::queryColumn(
        path, QStringLiteral("SELECT sql || ';' FROM sqlite_master WHERE type = 'table' "
                             "AND name NOT LIKE 'sqlite%' ORDER BY rowid"));
    QCOMPARE(tables.size(), 8);
    QCOMPARE(tables.join(u'\n') + u'\n', QString::fromUtf8(kept.readAll()));
}

// A step SQLite refuses is raised with SQLite's words, so that the maker can
// say why it made no file.
void TstSchema::refusedStepRaisesSqliteMessage()
{
    const QString path = m_dir.filePath(QStringLiteral("twice.mdb"));
    QCOMPARE(createWithEngine(path), QString());
    DirectFile file(path);
    EXPECT_ENGINE_ERROR(engine::schema::createTables(file.handle()),
                        QStringLiteral("table Student already exists"));
    EXPECT_ENGINE_ERROR(engine::schema::insertReferenceRows(file.handle()),
                        QStringLiteral("UNIQUE constraint failed: Legal_representative.ID"));
}

QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
