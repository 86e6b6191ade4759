// The file's schema as the engine's Schema module writes it: the same file the
// maker makes, the eight tables' text as every version-1 file holds it, a
// refused step raised as the engine's error, the upgrade of a file of every
// earlier version, and the history of changes its triggers record.

#include "Connection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"
#include "Schema.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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
    // From version 3, the group's details' one row.
    if (!file.column(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'Group_details'"))
             .value_or(QVariantList())
             .isEmpty())
        add(QStringLiteral("SELECT 'Group_details: ' || quote(ID) || ' ' || quote(Group_name) || "
                           "' ' || quote(Tutor) || ' ' || quote(School) || ' ' || "
                           "quote(School_year) FROM Group_details ORDER BY ID"));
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
    void upgradeMakesWhatANewFileHolds_data();
    void upgradeMakesWhatANewFileHolds();
    void failedUpgradeLeavesTheFileAsItWas();
    void historyRecordsEveryColumn_data();
    void historyRecordsEveryColumn();
    void historyOfAnotherProgramsChanges_data();
    void historyOfAnotherProgramsChanges();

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

    // The later versions' tables come after them.
    const QStringList tables = testsupport::queryColumn(
        path, QStringLiteral("SELECT sql || ';' FROM sqlite_master WHERE type = 'table' "
                             "AND name NOT LIKE 'sqlite%' ORDER BY rowid LIMIT 8"));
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

namespace {

// Every row of the eight tables, a line each, in a fixed order.
QStringList rowsOf(const QString& path)
{
    QStringList lines;
    for (const char* table : {"Student", "Legal_representative", "Parents", "Sections",
                              "Section_visits", "Statutes_of_the_event", "Event", "Activity"}) {
        const QString name = QString::fromLatin1(table);
        const QStringList columns = testsupport::queryColumn(
            path, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(name));
        lines += testsupport::queryColumn(
            path, QStringLiteral("SELECT '%1: ' || quote(%2) FROM %1 ORDER BY ID")
                      .arg(name, columns.join(QStringLiteral(") || ' ' || quote("))));
    }
    return lines;
}

std::unique_ptr<engine::Connection> openFile(const QString& path)
{
    return engine::Connection::open(testsupport::settingsFor(path), QStringLiteral("Admin"),
                                    QString());
}

// The last entry of the history: table, row, student, action, old and new
// values, a field a line.
QString lastEntry(DirectFile& file)
{
    const std::optional<QVariantList> rows = file.column(QStringLiteral(
        "SELECT Table_name || ' ' || Row_ID || ' ' || ifnull(Student_ID, '-') || ' ' || Action "
        "|| ' ' || ifnull(Old_values, '-') || ' ' || ifnull(New_values, '-') "
        "FROM History ORDER BY ID DESC LIMIT 1"));
    if (!rows)
        return QStringLiteral("<cannot read: %1>").arg(file.error());
    return rows->isEmpty() ? QStringLiteral("<none>") : rows->first().toString();
}

} // namespace

void TstSchema::upgradeMakesWhatANewFileHolds_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("version");
    // A file of each earlier version, as the maker of that version made it.
    QTest::newRow("version 1, demo group") << "velmora-version-1.mdb" << 1;
    QTest::newRow("version 2, demo group") << "velmora-version-2.mdb" << 2;
}

// An older file, upgraded, holds what a new file holds beside the rows it
// had, which stay as they were; it is upgraded once.
void TstSchema::upgradeMakesWhatANewFileHolds()
{
    QFETCH(QString, kept);
    QFETCH(int, version);
    const QString path = m_dir.filePath(kept);
    QVERIFY(QFile::copy(QStringLiteral(SCHEMA_TEST_DATA "/") + kept, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QStringList rows = rowsOf(path);
    QVERIFY(rows.size() > 100);

    {
        std::unique_ptr<engine::Connection> conn;
        VERIFY_ENGINE(conn = openFile(path));
        QCOMPARE(conn->schemaVersion(), version);
        VERIFY_ENGINE(conn->upgradeSchema());
        QCOMPARE(conn->schemaVersion(), engine::kSchemaVersion);
    }
    const QString made = m_dir.filePath(QStringLiteral("new-") + kept);
    QCOMPARE(createWithEngine(made), QString());
    QCOMPARE(schemaOf(path), schemaOf(made));
    QCOMPARE(rowsOf(path), rows);
    QCOMPARE(testsupport::querySql(path, QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    QCOMPARE(testsupport::querySql(path, QStringLiteral("SELECT count(*) FROM History")),
             QStringLiteral("0"));

    // Opened again, it is of this version: nothing is left to do.
    const QByteArray upgraded = testsupport::fileContents(path);
    {
        std::unique_ptr<engine::Connection> conn;
        VERIFY_ENGINE(conn = openFile(path));
        QCOMPARE(conn->schemaVersion(), engine::kSchemaVersion);
        VERIFY_ENGINE(conn->upgradeSchema());
    }
    QVERIFY(testsupport::fileContents(path) == upgraded);
}

// A step that fails (here a table of the name the history takes, made by
// another program) leaves the file as it was, byte for byte, and of its
// version.
void TstSchema::failedUpgradeLeavesTheFileAsItWas()
{
    const QString path = m_dir.filePath(QStringLiteral("taken.mdb"));
    QVERIFY(QFile::copy(QStringLiteral(SCHEMA_TEST_DATA "/velmora-version-1.mdb"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(testsupport::execSql(path, QStringLiteral("CREATE TABLE History (Note TEXT)")));
    const QByteArray before = testsupport::fileContents(path);

    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openFile(path));
    EXPECT_ENGINE_ERROR(conn->upgradeSchema(), QStringLiteral("table History already exists"));
    QCOMPARE(conn->schemaVersion(), 1);
    conn.reset();
    QVERIFY(testsupport::fileContents(path) == before);
}

void TstSchema::historyRecordsEveryColumn_data()
{
    QTest::addColumn<QString>("table");
    for (const char* table : {"Student", "Legal_representative", "Parents", "Sections",
                              "Section_visits", "Statutes_of_the_event", "Event", "Activity"})
        QTest::newRow(table) << QString::fromLatin1(table);
}

// An insert records every column of the new row and a delete every column of
// the old one, by the names the table gives them: a column the triggers left
// out would be lost to an undo.
void TstSchema::historyRecordsEveryColumn()
{
    QFETCH(QString, table);
    const QString path = m_dir.filePath(QStringLiteral("columns.mdb"));
    QFile::remove(path);
    QCOMPARE(createWithEngine(path), QString());
    DirectFile file(path);
    const std::optional<QVariantList> names = file.column(
        QStringLiteral("SELECT group_concat(name, ' ') FROM pragma_table_info('%1')").arg(table));
    QVERIFY(names && names->size() == 1);
    const QString columns = names->first().toString();
    QVERIFY(columns.count(u' ') >= 1);

    const QString keysOf =
        QStringLiteral("SELECT (SELECT group_concat(key, ' ') FROM json_each(%1)) FROM History "
                       "ORDER BY ID DESC LIMIT 1");
    QCOMPARE(file.exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)), QString());
    QCOMPARE(file.column(keysOf.arg(QStringLiteral("New_values")))->value(0).toString(), columns);
    QCOMPARE(
        file.exec(
            QStringLiteral("DELETE FROM %1 WHERE ID = %2").arg(table).arg(file.lastInsertId())),
        QString());
    QCOMPARE(file.column(keysOf.arg(QStringLiteral("Old_values")))->value(0).toString(), columns);
}

void TstSchema::historyOfAnotherProgramsChanges_data()
{
    QTest::addColumn<QString>("statements");
    QTest::addColumn<QString>("entry"); // the last one after them
    QTest::addColumn<int>("entries");   // how many they add

    QTest::newRow("a student added")
        << "INSERT INTO Student (Surnames, NameST) VALUES ('Иванова', 'Мария')"
        << "Student 1 1 insert - {\"ID\":1,\"Surnames\":\"Иванова\",\"NameST\":\"Мария\","
           "\"Middle_nameS\":null,\"Phone\":null,\"Average_score\":null,\"School\":null,"
           "\"Where_lives\":null,\"Family\":null,\"Family_status\":null,"
           "\"Enrollment_date\":null}"
        << 1;
    QTest::newRow("two fields changed, one set as it was")
        << "INSERT INTO Student (Surnames, NameST, Phone) VALUES ('Иванова', 'Мария', '1');"
           "UPDATE Student SET Surnames = 'Петрова', NameST = 'Мария', Phone = NULL"
        << "Student 1 1 update {\"Surnames\":\"Иванова\",\"Phone\":\"1\"} "
           "{\"Surnames\":\"Петрова\",\"Phone\":null}"
        << 2;
    QTest::newRow("a change that changes nothing")
        << "INSERT INTO Student (Surnames) VALUES ('Иванова');"
           "UPDATE Student SET Surnames = 'Иванова'"
        << "Student 1 1 insert - {\"ID\":1,\"Surnames\":\"Иванова\",\"NameST\":null,"
           "\"Middle_nameS\":null,\"Phone\":null,\"Average_score\":null,\"School\":null,"
           "\"Where_lives\":null,\"Family\":null,\"Family_status\":null,"
           "\"Enrollment_date\":null}"
        << 1;
    QTest::newRow("a parent's row names its student")
        << "INSERT INTO Student (Surnames) VALUES ('Иванова');"
           "INSERT INTO Parents (SurnameP, ID_stud, ID_legal) VALUES ('Иванова', 1, 1);"
           "UPDATE Parents SET Phohe = '+7 900'"
        << "Parents 1 1 update {\"Phohe\":null} {\"Phohe\":\"+7 900\"}" << 3;
    QTest::newRow("a student deleted with what goes with him")
        << "INSERT INTO Student (Surnames) VALUES ('Иванова');"
           "INSERT INTO Parents (SurnameP, ID_stud, ID_legal) VALUES ('Иванова', 1, 1);"
           "INSERT INTO Sections (Title) VALUES ('Шахматы');"
           "INSERT INTO Section_visits (ID_stud, ID_section) VALUES (1, 1);"
           "DELETE FROM Student"
        << "Section_visits 1 1 delete {\"ID\":1,\"ID_stud\":1,\"ID_section\":1} -" << 7;
    QTest::newRow("a blob kept as its hexadecimal text")
        << "INSERT INTO Sections (Title) VALUES (x'00ff')"
        << "Sections 1 - insert - {\"ID\":1,\"Title\":\"00FF\",\"Descpription\":null}" << 1;
    QTest::newRow("the group's details changed")
        << "UPDATE Group_details SET Tutor = 'Петрова Анна Ивановна', School_year = '2026/2027'"
        << "Group_details 1 - update {\"Tutor\":null,\"School_year\":null} "
           "{\"Tutor\":\"Петрова Анна Ивановна\",\"School_year\":\"2026/2027\"}"
        << 1;
    QTest::newRow("a change rolled back")
        << "BEGIN; INSERT INTO Sections (Title) VALUES ('Шахматы'); ROLLBACK"
        << "<none>" << 0;
}

// Changes another program makes through SQLite alone are recorded, in the
// same transaction as the change: the values of the columns changed only, a
// change that changes nothing not at all, a rolled back one not at all.
void TstSchema::historyOfAnotherProgramsChanges()
{
    QFETCH(QString, statements);
    QFETCH(QString, entry);
    QFETCH(int, entries);
    const QString path = m_dir.filePath(QStringLiteral("other.mdb"));
    QFile::remove(path);
    QCOMPARE(createWithEngine(path), QString());
    DirectFile file(path);
    QCOMPARE(file.exec(statements), QString());
    QCOMPARE(lastEntry(file), entry);
    QCOMPARE(file.column(QStringLiteral("SELECT count(*) FROM History"))->value(0).toInt(),
             entries);
    // A statement's entries share its time.
    QCOMPARE(file.column(QStringLiteral("SELECT count(DISTINCT Changed_at) FROM History WHERE "
                                        "Changed_at = (SELECT max(Changed_at) FROM History)"))
                 ->value(0)
                 .toInt(),
             entries ? 1 : 0);
}

QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
