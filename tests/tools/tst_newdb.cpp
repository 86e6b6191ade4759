// Drives the velmora-newdb executable and inspects the files it makes.

#include "DatabaseFormat.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// The default exit code of -1 stands for a run that gave no usable result. The tests below expect
// 0, 1 or 2, so such a run fails their check instead of passing unnoticed.
struct RunResult
{
    int exitCode = -1;
    QString standardError;
};

// Runs the tool to its end and hands back what it left behind. The folder becomes the tool's
// working directory, so a bare name such as "empty.mdb" in the arguments is made there and not in
// the directory the tests were started from.
RunResult runNewdb(const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // NEWDB_PATH has to expand to a string literal, because QStringLiteral accepts nothing else.
    // The arguments go over as a list with no shell in between, so they need no quoting.
    process.start(QStringLiteral(NEWDB_PATH), arguments);
    // The wait also returns false when the program could not be started, not just after the two
    // minutes are over. A crash has no meaningful exit code, so it is sorted out here as well. In
    // all these cases the caller gets -1 and an empty message; a process still running is killed
    // when the QProcess goes out of scope.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// A made file opened directly, with what the checks below ask of it.
class Db : public testsupport::DirectFile
{
public:
    // A file that does not open ends the whole test program through qFatal, not just the current
    // test. Every helper here may therefore take an open database for granted.
    explicit Db(const QString& path) : DirectFile(path)
    {
        if (!isOpen())
            qFatal("cannot open %s", qPrintable(path));
    }

    // The first column of every row; a missing value becomes a null QVariant.
    QVariantList column(const QString& sql)
    {
        // The base class must be named, since this method hides the one it calls and would
        // otherwise call itself. An empty optional means the statement failed, while an empty list
        // is a valid answer with no rows. QVERIFY cannot report the failure here: it leaves by a
        // plain return, which a function with a result does not allow.
        const std::optional<QVariantList> values = DirectFile::column(sql);
        if (!values)
            qFatal("%s: %s", qPrintable(sql), qPrintable(error()));
        return *values;
    }

    // Gives the first column of the first row. No row at all and a row holding NULL both come back
    // as a null QVariant, so a caller who must tell them apart has to use column().
    QVariant value(const QString& sql)
    {
        const QVariantList values = column(sql);
        return values.isEmpty() ? QVariant() : values.first();
    }

    // A null QVariant converts to 0, so a query without rows and one yielding NULL both count as
    // 0. deletingStudentDeletesItsRecords reads an ID this way and takes 0 as "none found";
    // max(length(...)) over an empty table is 0 too.
    qint64 count(const QString& sql) { return value(sql).toLongLong(); }

    // "Name TYPE" for each column, with PRIMARY KEY, AUTOINCREMENT, NOT NULL
    // and DEFAULT where the file declares them.
    QStringList describe(const QString& table)
    {
        QStringList columns;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(handle(), QStringLiteral("PRAGMA table_info(%1)").arg(table).toUtf8(),
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // SQLite owns the text and may drop it at the next step, so it is copied into a
            // QString at once.
            const auto text = [stmt](int i) {
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
            };
            QString column = text(1) + u' ' + text(2);
            if (sqlite3_column_int(stmt, 5) != 0) {
                int autoIncrement = 0;
                // table_info does not tell whether a key is AUTOINCREMENT, so this is asked for
                // separately. The null pointers are answers not wanted here. For Student the first
                // entry becomes "ID INTEGER PRIMARY KEY AUTOINCREMENT", for Legal_representative
                // "ID INTEGER PRIMARY KEY".
                sqlite3_table_column_metadata(handle(), nullptr, table.toUtf8(), text(1).toUtf8(),
                                              nullptr, nullptr, nullptr, nullptr, &autoIncrement);
                column += autoIncrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT")
                                        : QStringLiteral(" PRIMARY KEY");
            }
            if (sqlite3_column_int(stmt, 3) != 0)
                column += QStringLiteral(" NOT NULL");
            // The type is asked before text(4) reads the value, as SQLite leaves the type
            // undefined once a value has been converted. SQL NULL means no default was declared; a
            // declared DEFAULT NULL would come back as the text NULL and be shown.
            if (sqlite3_column_type(stmt, 4) != SQLITE_NULL)
                column += QStringLiteral(" DEFAULT ") + text(4);
            columns.append(column);
        }
        sqlite3_finalize(stmt);
        return columns;
    }
};

// Serves both as a number and as a work list: fileHeader expects this many tables plus two, and
// textsFitTheirColumns walks through the names. A table added to the format must be entered here,
// or its text lengths go unchecked.
const QStringList kTables{
    QStringLiteral("Student"),
    QStringLiteral("Parents"),
    QStringLiteral("Legal_representative"),
    QStringLiteral("Sections"),
    QStringLiteral("Section_visits"),
    QStringLiteral("Event"),
    QStringLiteral("Statutes_of_the_event"),
    QStringLiteral("Activity"),
};

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase first, and calls a slot
// ending in _data to fill the rows for the test of the same name. The three files from
// initTestCase are shared by the tests after it and must only be read. A test that changes
// anything works on copyOf(), otherwise later tests would see its changes.
class TstNewdb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void refusesToOverwrite_data();
    void refusesToOverwrite();
    void rejectsBadArguments_data();
    void rejectsBadArguments();

    void tableColumns_data();
    void tableColumns();
    void fileHeader_data();
    void fileHeader();
    void sameSchemaWithAnyContent_data();
    void sameSchemaWithAnyContent();
    void referenceRows();

    void keysAreNotReused_data();
    void keysAreNotReused();
    void integerColumns_data();
    void integerColumns();

    void deletingStudentDeletesItsRecords();
    void refusedChanges_data();
    void refusedChanges();
    void unusedRowsCanBeDeleted_data();
    void unusedRowsCanBeDeleted();

    void demoGroup();
    void textsLookRight_data();
    void textsLookRight();
    void textsFitTheirColumns_data();
    void textsFitTheirColumns();
    void noDanglingReferences_data();
    void noDanglingReferences();
    void benchmarkGroup();
    void sameRowsEveryRun_data();
    void sameRowsEveryRun();

private:
    // A fresh copy of one of the files made in initTestCase, to be changed.
    QString copyOf(const QString& made);
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Removed with everything in it when the test object goes, the copies included.
    QTemporaryDir m_dir;
    // Numbers the copies. One test object serves all tests and data rows, so the count runs on and
    // no name comes up twice.
    int m_copies = 0;
};

// Makes the three files the other tests read. If anything fails here, Qt Test does not run the
// remaining tests, so they need not check that the files exist.
void TstNewdb::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The names are repeated as plain strings in the tests and must match them. The last run puts
    // its option before the path and the demo run puts it after, so both orders are tried. The
    // 1000 students are what the totals in benchmarkGroup are based on.
    const QList<QStringList> runs{
        {QStringLiteral("empty.mdb")},
        {QStringLiteral("demo.mdb"), QStringLiteral("--demo")},
        {QStringLiteral("--students"), QStringLiteral("1000"), QStringLiteral("bulk.mdb")},
    };
    for (const QStringList& arguments : runs) {
        const RunResult result = runNewdb(arguments, m_dir.path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.standardError));
    }
}

QString TstNewdb::copyOf(const QString& made)
{
    // Counting up before use makes the first copy "copy1.mdb". A fresh name is needed because
    // QFile::copy refuses to replace an existing file.
    const QString copy = path(QStringLiteral("copy%1.mdb").arg(++m_copies));
    if (!QFile::copy(path(made), copy))
        qFatal("cannot copy %s", qPrintable(made));
    return copy;
}

// Each way of filling a file gets a row, since each must stop at an existing file.
void TstNewdb::refusesToOverwrite_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("empty") << QStringList();
    QTest::newRow("demo") << QStringList{QStringLiteral("--demo")};
    QTest::newRow("benchmark") << QStringList{QStringLiteral("--students"), QStringLiteral("10")};
}

void TstNewdb::refusesToOverwrite()
{
    QFETCH(QStringList, options);
    // A folder of its own, so that the listing at the end can be compared with exactly one name.
    QTemporaryDir dir;
    const QByteArray contents("a tutor's own notes, not a database");
    {
        // The block around this closes the file, and so writes it out, before the tool starts.
        // Without it the text could still sit in the buffer and the tool would find an empty file.
        QFile file(dir.filePath(QStringLiteral("velmora.mdb")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    const RunResult result =
        runNewdb(QStringList{QStringLiteral("velmora.mdb")} + options, dir.path());

    // A refusal to overwrite ends with 1 and a wrong command line with 2, so the two tests also
    // make sure that callers can tell these cases apart.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.standardError.contains(
                 QStringLiteral("'velmora.mdb' already exists; not overwritten")),
             qPrintable(result.standardError));
    QCOMPARE(testsupport::fileContents(dir.filePath(QStringLiteral("velmora.mdb"))), contents);
    // Not even a half-made or temporary file may stay behind. Hidden files are listed too, as a
    // leftover whose name starts with a dot would be missed otherwise.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("velmora.mdb")});
}

void TstNewdb::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("two paths") << QStringList{"a.mdb", "b.mdb"};
    QTest::newRow("unknown option") << QStringList{"a.mdb", "--sample"};
    QTest::newRow("count missing") << QStringList{"a.mdb", "--students"};
    QTest::newRow("count not a number") << QStringList{"a.mdb", "--students", "ten"};
    // A number parser that stops at the first letter would read this as 10. The row requires the
    // whole argument to be a number.
    QTest::newRow("count with letters") << QStringList{"a.mdb", "--students", "10k"};
    QTest::newRow("count zero") << QStringList{"a.mdb", "--students", "0"};
    QTest::newRow("count negative") << QStringList{"a.mdb", "--students", "-5"};
    QTest::newRow("demo and count") << QStringList{"a.mdb", "--demo", "--students", "10"};
    QTest::newRow("only an option") << QStringList{"--demo"};
}

// Nothing may be made when the command line is wrong, even if it names a usable path. The tool
// runs inside the empty folder, so a file made under "a.mdb" would show up there.
void TstNewdb::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;

    const RunResult result = runNewdb(arguments, dir.path());

    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.standardError.contains(QStringLiteral("Usage:")),
             qPrintable(result.standardError));
    // The filter is spelled out because the default one passes over hidden files. NoDotAndDotDot
    // is needed with it, or "." and ".." would count as entries and no folder would be empty.
    QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The lists give the columns in table order and letter for letter, so names such as Phohe and
// Descpription must stay exactly as written here. A column that is missing, added, moved or given
// another type fails the comparison.
void TstNewdb::tableColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");

    const QString key = QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT");
    QTest::newRow("Student") << "Student"
                             << QStringList{key,
                                            "Surnames NVARCHAR(50)",
                                            "NameST NVARCHAR(50)",
                                            "Middle_nameS NVARCHAR(50)",
                                            "Phone NVARCHAR(50)",
                                            "Average_score NVARCHAR(50)",
                                            "School NVARCHAR(100)",
                                            "Where_lives NVARCHAR(100)",
                                            "Family NVARCHAR(50)",
                                            "Family_status NVARCHAR(50)",
                                            "Enrollment_date NVARCHAR(50)"};
    QTest::newRow("Parents") << "Parents"
                             << QStringList{key,
                                            "SurnameP NVARCHAR(50)",
                                            "NameP NVARCHAR(50)",
                                            "Middle_NameP NVARCHAR(50)",
                                            "Phohe NVARCHAR(255)",
                                            "Data NVARCHAR(50)",
                                            "ID_stud INTEGER",
                                            "ID_legal INTEGER"};
    // This table and Statutes_of_the_event have a key without AUTOINCREMENT, unlike the other six.
    // For that reason keysAreNotReused leaves both out.
    QTest::newRow("Legal_representative")
        << "Legal_representative"
        << QStringList{"ID INTEGER PRIMARY KEY", "Name_statutes NVARCHAR(50)"};
    QTest::newRow("Sections") << "Sections"
                              << QStringList{key, "Title NVARCHAR(100)",
                                             "Descpription NVARCHAR(255)"};
    QTest::newRow("Section_visits")
        << "Section_visits" << QStringList{key, "ID_stud INTEGER", "ID_section INTEGER"};
    QTest::newRow("Event") << "Event"
                           << QStringList{key,
                                          "Title NVARCHAR(50)",
                                          "Date DATETIME",
                                          "Data NVARCHAR(50)",
                                          "Result NVARCHAR(50)",
                                          "ID_statutes_of_the_event INTEGER"};
    QTest::newRow("Statutes_of_the_event")
        << "Statutes_of_the_event"
        << QStringList{"ID INTEGER PRIMARY KEY", "Statutes NVARCHAR(50)"};
    QTest::newRow("Activity") << "Activity"
                              << QStringList{key, "ID_event INTEGER", "ID_stud INTEGER",
                                             "Personal_results NVARCHAR(50)"};
}

void TstNewdb::tableColumns()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    Db db(path(QStringLiteral("empty.mdb")));

    QCOMPARE(db.describe(table), columns);
}

void TstNewdb::fileHeader_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("empty") << "empty.mdb";
    QTest::newRow("demo") << "demo.mdb";
    QTest::newRow("benchmark") << "bulk.mdb";
}

void TstNewdb::fileHeader()
{
    QFETCH(QString, file);
    Db db(path(file));

    // Both numbers are kept in the header of the database file and are compared with the constants
    // from DatabaseFormat.h. The casts give both sides the same type, which QCOMPARE requires.
    QCOMPARE(db.count(QStringLiteral("PRAGMA application_id")), qint64(engine::kApplicationId));
    QCOMPARE(db.count(QStringLiteral("PRAGMA user_version")), qint64(engine::kSchemaVersion));
    // Write-ahead logging would be remembered in the file itself and bring extra files beside it.
    // The answer "delete" shows that the file uses the ordinary rollback journal.
    QCOMPARE(db.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    QCOMPARE(db.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The eight tables, and the history of changes and the group's details
    // beside them, the details' one row empty.
    QCOMPARE(db.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                      "AND name NOT LIKE 'sqlite%'"))
                 .size(),
             kTables.size() + 2);
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM History")), qint64(0));
    // coalesce gives its first argument that is not NULL, so it is NULL only when all four details
    // are. An empty string in one of them would already bring the count to 0.
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM Group_details WHERE ID = 1 AND "
                                     "coalesce(Group_name, Tutor, School, School_year) IS NULL")),
             qint64(1));
}

void TstNewdb::sameSchemaWithAnyContent_data()
{
    // Borrows the rows of fileHeader, so a file added there is checked here as well.
    fileHeader_data();
}

void TstNewdb::sameSchemaWithAnyContent()
{
    QFETCH(QString, file);
    // Puts type, name and defining SQL of each table, index and trigger into one string. Sorting
    // by name makes the order in which they were created irrelevant. An entry without SQL, such as
    // an index SQLite makes by itself, gives NULL but still takes its place in the list.
    const QString schema = QStringLiteral("SELECT type || ' ' || name || ': ' || sql "
                                          "FROM sqlite_master ORDER BY name");
    Db made(path(file));
    Db empty(path(QStringLiteral("empty.mdb")));

    const QVariantList triggers =
        empty.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"));
    // Two files that both lack triggers would compare equal as well, so their presence is checked
    // separately.
    QVERIFY(!triggers.isEmpty());
    QCOMPARE(made.column(schema), empty.column(schema));
}

// Other tests lean on these rows: integerColumns stores parent status 5 and event status 3, and
// refusedChanges uses 7 as the first parent status that does not exist. Adding a seventh status
// would break that last case.
void TstNewdb::referenceRows()
{
    Db db(path(QStringLiteral("empty.mdb")));

    QCOMPARE(db.column(QStringLiteral("SELECT ID FROM Legal_representative ORDER BY ID")),
             (QVariantList{1, 2, 3, 4, 5, 6}));
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM Statutes_of_the_event")) >= 4);
    // Six different names for six rows, so no two codes mean the same. DISTINCT passes over NULL,
    // so a row without a name would lower the count too.
    QCOMPARE(db.count(QStringLiteral("SELECT count(DISTINCT Name_statutes) "
                                     "FROM Legal_representative")),
             6);
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM Statutes_of_the_event "
                                     "WHERE typeof(ID) <> 'integer'")),
             0);
}

void TstNewdb::keysAreNotReused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("insert");
    QTest::newRow("Student") << "Student"
                             << "INSERT INTO Student (Surnames, NameST) VALUES ('Иванов', 'Иван')";
    QTest::newRow("Parents") << "Parents"
                             << "INSERT INTO Parents (ID_stud, ID_legal) VALUES (1, 1)";
    QTest::newRow("Sections") << "Sections"
                              << "INSERT INTO Sections (Title) VALUES ('Футбол')";
    QTest::newRow("Section_visits")
        << "Section_visits"
        << "INSERT INTO Section_visits (ID_stud, ID_section) VALUES (1, 1)";
    QTest::newRow("Event") << "Event"
                           << "INSERT INTO Event (Title) VALUES ('Субботник')";
    QTest::newRow("Activity") << "Activity"
                              << "INSERT INTO Activity (ID_event, ID_stud) VALUES (1, 1)";
}

// Without AUTOINCREMENT, SQLite gives a new row the highest ID present plus one, so the ID of a
// deleted last row would come back. For Student, the row made first has ID 1 and the inserted one
// 2; after 2 is deleted, the same insert must give 3 and not 2 again.
void TstNewdb::keysAreNotReused()
{
    QFETCH(QString, table);
    QFETCH(QString, insert);
    Db db(copyOf(QStringLiteral("empty.mdb")));
    // The inserts for Parents, Section_visits and Activity refer to ID 1 in these tables, so these
    // rows have to be there before them.
    QCOMPARE(db.exec(QStringLiteral("INSERT INTO Student (Surnames) VALUES ('Петров');"
                                    "INSERT INTO Sections (Title) VALUES ('Шахматы');"
                                    "INSERT INTO Event (Title) VALUES ('Кросс');")),
             QString());

    QCOMPARE(db.exec(insert), QString());
    const qint64 last = db.lastInsertId();
    QCOMPARE(db.exec(QStringLiteral("DELETE FROM %1 WHERE ID = %2").arg(table).arg(last)),
             QString());
    QCOMPARE(db.exec(insert), QString());

    QCOMPARE(db.lastInsertId(), last + 1);
}

// Seven columns, each tried by insert and by update with four literals, make 56 rows. The literals
// keep their SQL quotes because the values arrive as text. A column of type INTEGER turns '12'
// into the number 12 by itself, but would keep 'abc' as text and '1.5' as a fraction, so those two
// must be refused. Empty text is accepted and expected to end up as NULL.
void TstNewdb::integerColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<bool>("byUpdate");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QVariant>("stored");

    struct IntegerColumn
    {
        const char* table;
        const char* column;
        int existing; // a value the referred table holds
    };
    const IntegerColumn columns[]{
        {"Parents", "ID_stud", 12},
        {"Parents", "ID_legal", 5},
        {"Section_visits", "ID_stud", 12},
        {"Section_visits", "ID_section", 12},
        {"Activity", "ID_event", 12},
        {"Activity", "ID_stud", 12},
        {"Event", "ID_statutes_of_the_event", 3},
    };
    for (const IntegerColumn& c : columns) {
        const QString name = QStringLiteral("%1.%2 ").arg(c.table, c.column);
        const QString digits = QStringLiteral("'%1'").arg(c.existing);
        // Held as a number, so that the test asks for the number 12 back and not for the text it
        // was given as.
        const QVariant number = qint64(c.existing);
        for (const bool byUpdate : {false, true}) {
            const QString how = byUpdate ? QStringLiteral("update ") : QStringLiteral("insert ");
            QTest::newRow(qPrintable(name + how + "letters"))
                << c.table << c.column << "'abc'" << byUpdate << true << QVariant();
            QTest::newRow(qPrintable(name + how + "fraction"))
                << c.table << c.column << "'1.5'" << byUpdate << true << QVariant();
            QTest::newRow(qPrintable(name + how + "empty text"))
                << c.table << c.column << "''" << byUpdate << false << QVariant();
            QTest::newRow(qPrintable(name + how + "digits"))
                << c.table << c.column << digits << byUpdate << false << number;
        }
    }
}

void TstNewdb::integerColumns()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, literal);
    QFETCH(bool, byUpdate);
    QFETCH(bool, refused);
    QFETCH(QVariant, stored);
    Db db(copyOf(QStringLiteral("empty.mdb")));
    // ID 12 is set by hand to match the values in the data rows. Without these rows the digits
    // would refer to nothing, and a refusal could come from the missing row and not from the kind
    // of value.
    QCOMPARE(db.exec(QStringLiteral("INSERT INTO Student (ID, Surnames) VALUES (12, 'Петров');"
                                    "INSERT INTO Sections (ID, Title) VALUES (12, 'Шахматы');"
                                    "INSERT INTO Event (ID, Title) VALUES (12, 'Кросс');")),
             QString());
    const QString count = QStringLiteral("SELECT count(*) FROM %1").arg(table);
    const qint64 rowsBefore = db.count(count);

    QString error;
    qint64 id = 0;
    if (byUpdate) {
        // An update needs a row to work on. It starts with NULL in the tested column, which also
        // shows that the reference may be left out.
        QCOMPARE(db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (NULL)").arg(table, column)),
                 QString());
        id = db.lastInsertId();
        // The three strings are filled in together and the number afterwards, which takes the one
        // marker left, %4.
        error = db.exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE ID = %4")
                            .arg(table, column, literal)
                            .arg(id));
    } else {
        error =
            db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, column, literal));
        id = db.lastInsertId();
    }

    if (refused) {
        // Only the end of the message is compared, as in "(Parents.ID_stud) must be a whole
        // number"; what stands before it is left open.
        QVERIFY2(
            error.endsWith(QStringLiteral("(%1.%2) must be a whole number").arg(table, column)),
            qPrintable(error));
        // A refused insert leaves the number of rows as it was. In the update case the row with
        // NULL was added before, so one more is expected: for Event, which holds one row at the
        // start, that is 1 after an insert and 2 after an update.
        QCOMPARE(db.count(count), rowsBefore + (byUpdate ? 1 : 0));
    } else {
        QCOMPARE(error, QString());
    }
    // A refused insert has no row to look at, and the ID read after it belongs to an earlier one.
    // After a refused update the row must still hold NULL, which is why those data rows expect a
    // null QVariant.
    if (byUpdate || !refused) {
        const QVariant value =
            db.value(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3").arg(column, table).arg(id));
        QCOMPARE(value, stored);
    }
}

void TstNewdb::deletingStudentDeletesItsRecords()
{
    Db db(copyOf(QStringLiteral("demo.mdb")));
    const QStringList records{QStringLiteral("Parents"), QStringLiteral("Section_visits"),
                              QStringLiteral("Activity")};
    // Picks a student with records in all three tables, so that there is something to delete in
    // each. With none the query has no rows, count() gives 0 and the next check fails.
    const qint64 student = db.count(QStringLiteral(
        "SELECT ID FROM Student WHERE ID IN (SELECT ID_stud FROM Parents) "
        "AND ID IN (SELECT ID_stud FROM Section_visits) AND ID IN (SELECT ID_stud FROM Activity)"));
    QVERIFY(student > 0);
    QList<qint64> totals, own;
    for (const QString& table : records) {
        totals.append(db.count(QStringLiteral("SELECT count(*) FROM %1").arg(table)));
        own.append(db.count(
            QStringLiteral("SELECT count(*) FROM %1 WHERE ID_stud = %2").arg(table).arg(student)));
    }

    QCOMPARE(db.exec(QStringLiteral("DELETE FROM Student WHERE ID = %1").arg(student)), QString());

    for (qsizetype i = 0; i < records.size(); ++i) {
        // The rest of the group must keep its records: a table with 30 rows, 2 of them this
        // student's, must have 28 afterwards. The check after it makes sure that the rows gone are
        // the right ones.
        QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM %1").arg(records[i])),
                 totals[i] - own[i]);
        QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM %1 WHERE ID_stud = %2")
                              .arg(records[i])
                              .arg(student)),
                 0);
    }
}

// Rows in use are found by subqueries, so these cases do not depend on which IDs the demo group
// uses. In the inserts with two references one is wrong and the other is 1, so the demo file must
// have a student, a section and a parent status with ID 1. The numbers 999, 99999 and 100000 must
// stay unused there. Messages are compared in full, so changing their wording means changing them
// here too.
void TstNewdb::refusedChanges_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("table");

    QTest::newRow("deleting a section students attend")
        << "DELETE FROM Sections WHERE ID = (SELECT ID_section FROM Section_visits LIMIT 1)"
        << "This section cannot be deleted: students still attend it"
        << "Sections";
    QTest::newRow("deleting an event with participations")
        << "DELETE FROM Event WHERE ID = (SELECT ID_event FROM Activity LIMIT 1)"
        << "This event cannot be deleted: students' participation in it is recorded"
        << "Event";
    QTest::newRow("deleting a parent status in use")
        << "DELETE FROM Legal_representative WHERE ID = (SELECT ID_legal FROM Parents LIMIT 1)"
        << "This parent status cannot be deleted: parents still have it"
        << "Legal_representative";
    QTest::newRow("deleting an event status in use")
        << "DELETE FROM Statutes_of_the_event "
           "WHERE ID = (SELECT ID_statutes_of_the_event FROM Event LIMIT 1)"
        << "This event status cannot be deleted: events still have it"
        << "Statutes_of_the_event";
    QTest::newRow("renumbering a student with parents")
        << "UPDATE Student SET ID = 100000 WHERE ID = (SELECT ID_stud FROM Parents LIMIT 1)"
        << "The ID of this student cannot be changed: other records refer to it"
        << "Student";
    QTest::newRow("parent of a missing student")
        << "INSERT INTO Parents (SurnameP, ID_stud, ID_legal) VALUES ('Петрова', '99999', '1')"
        << "There is no student with this ID"
        << "Parents";
    QTest::newRow("parent with a missing status")
        << "INSERT INTO Parents (SurnameP, ID_stud, ID_legal) VALUES ('Петрова', '1', '7')"
        << "There is no parent status with this code"
        << "Parents";
    QTest::newRow("visit of a missing student")
        << "INSERT INTO Section_visits (ID_stud, ID_section) VALUES (99999, 1)"
        << "There is no student with this ID"
        << "Section_visits";
    QTest::newRow("visit to a missing section")
        << "INSERT INTO Section_visits (ID_stud, ID_section) VALUES (1, 999)"
        << "There is no section with this ID"
        << "Section_visits";
    QTest::newRow("moving a visit to a missing section")
        << "UPDATE Section_visits SET ID_section = 999 WHERE ID = (SELECT min(ID) FROM "
           "Section_visits)"
        << "There is no section with this ID"
        << "Section_visits";
    QTest::newRow("participation in a missing event")
        << "INSERT INTO Activity (ID_event, ID_stud) VALUES (999, 1)"
        << "There is no event with this ID"
        << "Activity";
    QTest::newRow("moving a participation to a missing student")
        << "UPDATE Activity SET ID_stud = 99999 WHERE ID = (SELECT min(ID) FROM Activity)"
        << "There is no student with this ID"
        << "Activity";
    QTest::newRow("event with a missing status")
        << "INSERT INTO Event (Title, ID_statutes_of_the_event) VALUES ('Концерт', 99)"
        << "There is no event status with this code"
        << "Event";
}

void TstNewdb::refusedChanges()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    QFETCH(QString, table);
    Db db(copyOf(QStringLiteral("demo.mdb")));
    // Every row of the table and of the rows that refer to the students,
    // sections and events, so that any change shows.
    const QString contents = QStringLiteral(
        "SELECT group_concat(r, ';') FROM (SELECT quote(ID) || ',' || quote(%1) AS r FROM %2 "
        "UNION ALL SELECT ID_stud || ',' || ID_section FROM Section_visits "
        "UNION ALL SELECT ID_stud || ',' || ID_event FROM Activity "
        "UNION ALL SELECT ID_stud || ',' || ID_legal FROM Parents)");
    // Columns are numbered from 0, so cid 1 is the one after ID: Title for Sections, SurnameP for
    // Parents, ID_event for Activity. Reading it from the file spares the data rows another entry.
    const QString firstColumn =
        db.value(
              QStringLiteral("SELECT name FROM pragma_table_info('%1') WHERE cid = 1").arg(table))
            .toString();
    const QString probe = contents.arg(firstColumn, table);
    const QVariant before = db.value(probe);

    // exec() gives an empty string on success, so a statement that goes through fails here, before
    // the contents are compared.
    QCOMPARE(db.exec(statement), message);
    QCOMPARE(db.value(probe), before);
}

// The counterpart of refusedChanges: the protection must hold back only rows something refers to.
// The event has a status itself, but that is a reference from it and not to it, so it may still
// go.
void TstNewdb::unusedRowsCanBeDeleted_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("insert");
    QTest::newRow("section") << "Sections"
                             << "INSERT INTO Sections (Title) VALUES ('Кружок рисования')";
    QTest::newRow("event") << "Event"
                           << "INSERT INTO Event (Title, Date, ID_statutes_of_the_event) "
                              "VALUES ('Турслёт', '2026-09-12 09:00:00', '1')";
}

void TstNewdb::unusedRowsCanBeDeleted()
{
    QFETCH(QString, table);
    QFETCH(QString, insert);
    Db db(copyOf(QStringLiteral("demo.mdb")));
    QCOMPARE(db.exec(insert), QString());
    const qint64 id = db.lastInsertId();

    QCOMPARE(db.exec(QStringLiteral("DELETE FROM %1 WHERE ID = %2").arg(table).arg(id)), QString());

    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM %1 WHERE ID = %2").arg(table).arg(id)),
             0);
}

void TstNewdb::demoGroup()
{
    Db db(path(QStringLiteral("demo.mdb")));

    const qint64 students = db.count(QStringLiteral("SELECT count(*) FROM Student"));
    QVERIFY2(students >= 20 && students <= 30, qPrintable(QString::number(students)));
    // NOT IN is not true for any row once its list holds a NULL, so this check needs every ID_stud
    // to be set. noDanglingReferences sees to that.
    QCOMPARE(db.count(QStringLiteral(
                 "SELECT count(*) FROM Student WHERE ID NOT IN (SELECT ID_stud FROM Parents)")),
             0);
    // Together with the check before it, each student has from one to three parents.
    QVERIFY(db.count(QStringLiteral("SELECT max(n) FROM (SELECT count(*) AS n FROM Parents "
                                    "GROUP BY ID_stud)")) <= 3);
    const qint64 sections = db.count(QStringLiteral("SELECT count(*) FROM Sections"));
    QVERIFY(sections >= 6 && sections <= 8);
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM Sections WHERE length(Title) > 20")) > 0);
    const qint64 events = db.count(QStringLiteral("SELECT count(*) FROM Event"));
    QVERIFY(events >= 8 && events <= 12);
    // Compares totals only: at least one visit per student on average, not one for each. The same
    // goes for the participations.
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM Section_visits")) >= students);
    QVERIFY(db.count(QStringLiteral("SELECT count(*) FROM Activity")) >= students);
    // datetime() gives the form "2026-09-12 09:00:00", so a date without a time differs from its
    // result and is counted. Text it cannot read gives NULL; IS NOT counts that as a difference,
    // where <> would give NULL and let the row through.
    QCOMPARE(
        db.count(QStringLiteral("SELECT count(*) FROM Event WHERE Date IS NOT datetime(Date)")), 0);
    // Name forms agree with the student's sex as the marital status tells it.
    QCOMPARE(
        db.count(QStringLiteral(
            "SELECT count(*) FROM Student WHERE NOT ("
            "(Family_status = 'Не женат' AND Middle_nameS LIKE '%ич' AND Surnames NOT LIKE '%а')"
            " OR (Family_status = 'Не замужем' AND Middle_nameS LIKE '%на'"
            " AND Surnames LIKE '%а'))")),
        0);
}

void TstNewdb::textsLookRight_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("pattern");

    // Not anchored: two Cyrillic letters in a row anywhere are enough. That finds texts left empty
    // or damaged by a wrong encoding without fixing their wording.
    const QString cyrillic = QStringLiteral("\\p{Cyrillic}{2,}");
    // Ё and ё lie outside the ranges А-Я and а-я in Unicode and have to be named.
    const QString name = QStringLiteral("^[А-ЯЁ][а-яё]+$");
    const QString phone = QStringLiteral("^\\+7 9\\d\\d \\d{3}-\\d\\d-\\d\\d$");
    // Each entry is table, column and pattern. The 23 entries for two files make 46 rows.
    // Average_score is text with a decimal comma: "4,5" fits, "4.5" does not.
    const QList<QStringList> columns{
        {"Student", "Surnames", name},
        {"Student", "NameST", name},
        {"Student", "Middle_nameS", name},
        {"Student", "Phone", phone},
        {"Student", "Average_score", "^[2-5],\\d$"},
        {"Student", "School", cyrillic},
        {"Student", "Where_lives", "^г\\. \\p{Cyrillic}.*, \\d+-\\d+$"},
        {"Student", "Family", "^(Полная|Неполная)$"},
        {"Student", "Family_status", "^(Не женат|Не замужем)$"},
        {"Student", "Enrollment_date", "^\\d\\d\\.\\d\\d\\.20\\d\\d$"},
        {"Parents", "SurnameP", name},
        {"Parents", "NameP", name},
        {"Parents", "Middle_NameP", name},
        {"Parents", "Phohe", phone},
        {"Parents", "Data", cyrillic},
        {"Sections", "Title", cyrillic},
        {"Sections", "Descpription", cyrillic},
        {"Event", "Title", cyrillic},
        {"Event", "Data", cyrillic},
        {"Event", "Result", cyrillic},
        {"Activity", "Personal_results", cyrillic},
        {"Legal_representative", "Name_statutes", cyrillic},
        {"Statutes_of_the_event", "Statutes", cyrillic},
    };
    for (const QString& file : {QStringLiteral("demo.mdb"), QStringLiteral("bulk.mdb")}) {
        for (const QStringList& c : columns)
            QTest::addRow("%s %s.%s", qPrintable(file), qPrintable(c[0]), qPrintable(c[1]))
                << file << c[0] << c[1] << c[2];
    }
}

void TstNewdb::textsLookRight()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, pattern);
    Db db(path(file));
    const QRegularExpression re(pattern);
    // A pattern with a mistake in it matches nothing, so without this check the failure would be
    // blamed on the first text.
    QVERIFY(re.isValid());

    const QVariantList values = db.column(QStringLiteral("SELECT %1 FROM %2").arg(column, table));

    // With no values the loop below would pass without having looked at anything.
    QVERIFY(!values.isEmpty());
    for (const QVariant& value : values) {
        // The type is checked as well because toString() would turn a number into text that might
        // fit. A missing value is refused too, so these columns must be filled in every row.
        QVERIFY2(value.typeId() == QMetaType::QString && re.match(value.toString()).hasMatch(),
                 qPrintable(value.toString()));
    }
}

void TstNewdb::textsFitTheirColumns_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("demo") << "demo.mdb";
    QTest::newRow("benchmark") << "bulk.mdb";
}

// SQLite does not enforce the length in NVARCHAR(50) and stores longer text without complaint, so
// whatever writes the rows has to keep to it. The limits are taken from the file through
// describe(), not repeated here.
void TstNewdb::textsFitTheirColumns()
{
    QFETCH(QString, file);
    Db db(path(file));
    // Splits "Surnames NVARCHAR(50)" into Surnames and 50. Entries of another type, such as
    // "ID_stud INTEGER", do not match and are skipped.
    static const QRegularExpression sized(QStringLiteral("^(\\w+) NVARCHAR\\((\\d+)\\)$"));

    for (const QString& table : kTables) {
        for (const QString& column : db.describe(table)) {
            const auto m = sized.match(column);
            if (!m.hasMatch())
                continue;
            // length() counts characters of a text, not bytes. This matters for Cyrillic, where a
            // letter takes two bytes in UTF-8 and 30 letters would otherwise count as 60.
            const qint64 longest = db.count(
                QStringLiteral("SELECT max(length(%1)) FROM %2").arg(m.captured(1), table));
            QVERIFY2(
                longest <= m.captured(2).toInt(),
                qPrintable(QStringLiteral("%1.%2: %3").arg(table, m.captured(1)).arg(longest)));
        }
    }
}

void TstNewdb::noDanglingReferences_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("referred");

    const QList<QStringList> links{
        {"Parents", "ID_stud", "Student"},
        {"Parents", "ID_legal", "Legal_representative"},
        {"Section_visits", "ID_stud", "Student"},
        {"Section_visits", "ID_section", "Sections"},
        {"Activity", "ID_stud", "Student"},
        {"Activity", "ID_event", "Event"},
        {"Event", "ID_statutes_of_the_event", "Statutes_of_the_event"},
    };
    for (const QString& file : {QStringLiteral("demo.mdb"), QStringLiteral("bulk.mdb")}) {
        for (const QStringList& l : links)
            QTest::addRow("%s %s.%s", qPrintable(file), qPrintable(l[0]), qPrintable(l[1]))
                << file << l[0] << l[1] << l[2];
    }
}

void TstNewdb::noDanglingReferences()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, referred);
    Db db(path(file));

    // The test for NULL is needed beside NOT IN, which gives NULL and not true for a missing
    // value. A reference left empty therefore counts as dangling, although integerColumns shows
    // that the tables accept one.
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NULL "
                                     "OR %2 NOT IN (SELECT ID FROM %3)")
                          .arg(table, column, referred)),
             0);
}

void TstNewdb::benchmarkGroup()
{
    Db db(path(QStringLiteral("bulk.mdb")));
    // For 1000 students this comes to two parents, three visits and five participations each on
    // average. The numbers belong to the "--students 1000" run in initTestCase and change with it.
    const QList<std::pair<QString, qint64>> counts{
        {"Student", 1000},  {"Parents", 2000}, {"Section_visits", 3000},
        {"Activity", 5000}, {"Sections", 100}, {"Event", 1000},
    };
    for (const auto& [table, expected] : counts)
        QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM %1").arg(table)), expected);

    // Nobody attends a section twice or is entered twice for one event.
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM Section_visits "
                                     "GROUP BY ID_stud, ID_section HAVING count(*) > 1)")),
             0);
    QCOMPARE(db.count(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM Activity "
                                     "GROUP BY ID_stud, ID_event HAVING count(*) > 1)")),
             0);
}

void TstNewdb::sameRowsEveryRun_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("demo") << "demo.mdb" << QStringList{QStringLiteral("--demo")};
    QTest::newRow("benchmark") << "bulk.mdb"
                               << QStringList{QStringLiteral("--students"), QStringLiteral("1000")};
}

// Makes the file a second time, under another name and in another folder, and expects the same
// bytes. Nothing that differs between runs, such as the time, the path or an unseeded random
// number, may therefore get into a file.
void TstNewdb::sameRowsEveryRun()
{
    QFETCH(QString, made);
    QFETCH(QStringList, options);
    QTemporaryDir dir;

    const RunResult result =
        runNewdb(QStringList{QStringLiteral("again.mdb")} + options, dir.path());

    QVERIFY2(result.exitCode == 0, qPrintable(result.standardError));
    // Compares with the file from initTestCase as it is now, so this also fails if an earlier test
    // wrote to it instead of to a copy.
    QVERIFY(testsupport::fileContents(dir.filePath(QStringLiteral("again.mdb"))) ==
            testsupport::fileContents(path(made)));
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The class is
// declared in a .cpp file, so the code moc generates for Q_OBJECT has to be included after it.
QTEST_GUILESS_MAIN(TstNewdb)
#include "tst_newdb.moc"
