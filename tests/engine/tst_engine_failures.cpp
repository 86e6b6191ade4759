// How the engine fails: files it must not open, accounts it must refuse, a
// file locked, changed or cut short by another program, a file it may only
// read, and the rules the file itself enforces. Every failure must carry the
// message the user will see and leave the file as it was.

#include "Connection.h"
#include "ConnectionSettings.h"
#include "DatabaseFormat.h"
#include "DateTimeCodec.h"
#include "EngineError.h"
#include "EngineFixture.h"
#include "Statement.h"
#include "StatementTexts.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

using namespace enginetest;
using engine::statementText;
using engine::Value;
using testsupport::execSql;
using testsupport::querySql;

namespace {

// The tests compare these texts whole, so a new wording in the engine has to be repeated here,
// down to the punctuation.
const QString kLocked = QStringLiteral(
    "The database is locked by another program; nothing was done. Try again in a moment");
const QString kChanged = QStringLiteral(
    "The row was changed by another user since it was read; your changes were not saved");
// Two texts tell of a row that is gone: updateRow() has changes that are lost and says so, while
// deleteRow() has nothing to lose and gives kAlreadyDeleted.
const QString kDeleted =
    QStringLiteral("The row was deleted by another user; your changes were not saved");
const QString kAlreadyDeleted = QStringLiteral("The row was already deleted by another user");

// What a step raised: nothing, an engine error, or a database error.
struct Outcome
{
    // Stays false when the step returned normally; the message is then empty, so comparing it with
    // an expected text fails as well.
    bool raised = false;
    bool databaseError = false;
    QString message;
};

// The handlers are tried in order, so DatabaseError has to be named before the more general
// EngineError for databaseError to be set. An exception of another type passes through to the
// caller.
Outcome outcomeOf(const std::function<void()>& step)
{
    Outcome o;
    try {
        step();
    } catch (const engine::DatabaseError& e) {
        o = {true, true, e.message()};
    } catch (const engine::EngineError& e) {
        o = {true, false, e.message()};
    }
    return o;
}

// A file that cannot be opened gives a marker instead of an empty array, so that it does not pass
// for an empty file, which is one of the cases compared in openFails().
QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Makes a sound SQLite file with a Student table and a Surnames column, as ours has, but without
// marking it as ours. The engine must therefore judge by more than the file being SQLite or having
// a familiar table name.
bool makeForeignSqliteFile(const QString& path)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "CREATE TABLE Student (ID INTEGER PRIMARY KEY, Surnames TEXT)",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    // Closed whether or not the steps above worked: sqlite3_open() usually hands back a handle
    // even when it fails, and closing a null one does nothing.
    sqlite3_close(db);
    return ok;
}

// Builds the one-column list that updateRow() takes: the column, the value as it was read and the
// value to write. The value as read is what lets the engine notice that the file has changed
// since. `row` is a position in `rs`, not an ID; where the two may differ, the callers convert
// with rowWithId().
std::vector<engine::ColumnChange> change(const engine::ResultSet& rs, int row,
                                         const QString& column, const Value& after)
{
    // indexOf() gives a negative number for a column that is not there, which must not reach the
    // casts below, so the name has to be one of the columns of `rs`.
    const int c = rs.indexOf(column);
    Q_ASSERT(c >= 0);
    return {{rs.columns[std::size_t(c)].name, rs.columns[std::size_t(c)].kind,
             rs.cells[std::size_t(c)].value(std::size_t(row)), after}};
}

// The changes of one row: each of `columns` (separated by ",") gets its text
// of `texts` (separated by "|"), a date-time in its stored form.
std::vector<engine::ColumnChange> changes(const engine::ResultSet& rs, int row,
                                          const QString& columns, const QString& texts)
{
    // "Surnames,School" with "Новая|Лицей 5" gives two names and two texts, paired by position.
    // Empty parts are kept, so one column with an empty text still matches in number. A text
    // cannot itself contain "|".
    const QStringList names = columns.split(u',');
    const QStringList values = texts.split(u'|');
    Q_ASSERT(names.size() == values.size());
    std::vector<engine::ColumnChange> out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int c = rs.indexOf(names[i]);
        Q_ASSERT(c >= 0);
        const engine::ColumnInfo& info = rs.columns[std::size_t(c)];
        // The parsed date is dereferenced without a check, so the test data must give date-times
        // in the stored form, such as "2024-04-01 00:00:00".
        const Value after =
            engine::isDateTimeKind(info.kind)
                ? Value::dateTime(*engine::parseStoredDateTime(values[i].toStdString()))
                : Value::text(values[i]);
        // The old value comes from the result set and not from a fresh read; a fresh one would
        // already contain the other program's change, and no conflict could be seen.
        out.push_back(
            {info.name, info.kind, rs.cells[std::size_t(c)].value(std::size_t(row)), after});
    }
    return out;
}

} // namespace

// Qt Test runs each slot once for every row of the slot named like it with "_data" added. The
// tests share just the template, from which they take a private copy, so a locked, damaged or
// rewritten file in one test does not reach the next. Expected counts and names, such as three
// students with Орлова as the first, come from the rows found in copies made with `true`.
class TestEngineFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void openFails_data();
    void openFails();
    void adminInAnyCaseOpens_data();
    void adminInAnyCaseOpens();
    void relativeFileNameIsFoundInItsFolder_data();
    void relativeFileNameIsFoundInItsFolder();

    // Covers four ways of writing under a foreign lock: they must wait the full timeout, fail with
    // kLocked, write nothing, and work on the same connections afterwards.
    void writesWaitForAnotherProgramsLockThenFail();
    void readsTogetherShareOneWaitForALock();
    void rowChangedOrDeletedMeanwhile_data();
    void rowChangedOrDeletedMeanwhile();
    void readOnlyFileReadsButRefusesWrites_data();
    void readOnlyFileReadsButRefusesWrites();
    void lettersForAnIntegerColumnAreRefused_data();
    void lettersForAnIntegerColumnAreRefused();
    void rowStillReferredToIsNotDeleted_data();
    void rowStillReferredToIsNotDeleted();
    void writerKilledMidwayLeavesAWholeFile_data();
    void writerKilledMidwayLeavesAWholeFile();

private:
    // Filled by initTestCase() and from then on only copied.
    DatabaseTemplate m_template;
};

void TestEngineFailures::initTestCase()
{
    // Qt Test runs this slot first and skips the tests when it fails, so they can rely on the
    // template being there.
    QVERIFY2(m_template.make(), "the database maker could not make a database");
    // The lock test and the kill test start this program. Looking for it here names its path at
    // once, instead of leaving them to fail when they try to start it.
    QVERIFY2(QFile::exists(QStringLiteral(ENGINE_TEST_HELPER)), ENGINE_TEST_HELPER);
}

// ---------------------------------------------------------------------------
// Opening

void TestEngineFailures::openFails_data()
{
    QTest::addColumn<QString>("file");     // what stands at the settings' file name
    QTest::addColumn<QString>("settings"); // "%1" is the file's path
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // "%1" is the file's path

    // The "%1" is kept in the settings because the temporary path is not known until openFails()
    // runs and puts it in.
    const QString ours = testsupport::settingsFor(QStringLiteral("%1"));
    QTest::newRow("missing file") << "none" << ours << "Admin"
                                  << ""
                                  << "Could not find file '%1'";
    // A folder has a message of its own, apart from files whose contents are wrong.
    QTest::newRow("folder") << "folder" << ours << "Admin"
                            << ""
                            << "'%1' is not a database file";
    // SQLite itself takes a file of zero bytes for a new, empty database, so the engine has to
    // refuse this one on its own account.
    QTest::newRow("empty file") << "empty" << ours << "Admin"
                                << ""
                                << "The file '%1' is not a velmora database";
    QTest::newRow("text file") << "text" << ours << "Admin"
                               << ""
                               << "The file '%1' is not a velmora database";
    QTest::newRow("SQLite file of another program") << "foreign" << ours << "Admin"
                                                    << ""
                                                    << "The file '%1' is not a velmora database";
    // Made from a real copy in which just user_version is set to 0, so the tables are all there
    // and the version alone must lead to the refusal.
    QTest::newRow("velmora mark without a version") << "version 0" << ours << "Admin"
                                                    << ""
                                                    << "The file '%1' is not a velmora database";
    // The numbers are built from kSchemaVersion, so this row stays right when the schema moves on:
    // were it 4, the file would be marked 5 and the message would name 5 and 4.
    QTest::newRow("newer velmora file")
        << "newer version" << ours << "Admin"
        << ""
        << QStringLiteral("The file '%1' was made by a newer version of velmora: its schema is of "
                          "version ") +
               QString::number(engine::kSchemaVersion + 1) +
               QStringLiteral(", and this velmora knows versions up to ") +
               QString::number(engine::kSchemaVersion);
    QTest::newRow("wrong password") << "velmora" << ours << "Admin"
                                    << "secret"
                                    << "Not a valid account name or password";
    // The right password is the empty one. A blank must not be trimmed down to it.
    QTest::newRow("password of one blank") << "velmora" << ours << "Admin"
                                           << " "
                                           << "Not a valid account name or password";
    QTest::newRow("wrong user") << "velmora" << ours << "Guest"
                                << ""
                                << "Not a valid account name or password";
    QTest::newRow("no user") << "velmora" << ours << ""
                             << ""
                             << "Not a valid account name or password";
    // The letters' case does not matter in the account name, as adminInAnyCaseOpens() shows, but
    // blanks around it do.
    QTest::newRow("Admin with blanks") << "velmora" << ours << " Admin"
                                       << ""
                                       << "Not a valid account name or password";
    // A good file lies in the folder, yet the settings do not mention it; the engine must report
    // that and not fall back on a default name. There is no "%1" here to replace.
    QTest::newRow("settings naming no file") << "velmora"
                                             << "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin"
                                             << "Admin"
                                             << ""
                                             << "The connection settings name no database file";
}

// Puts the named kind of file in a fresh folder, records folder and contents, tries to open, then
// checks the error and compares both records. The record has to be made after the set-up and
// before the attempt, or the set-up's own changes would count as the engine's.
void TestEngineFailures::openFails()
{
    QFETCH(QString, file);
    QFETCH(QString, settings);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velmora.mdb"));
    if (file == u"folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (file == u"empty") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (file == u"text") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Comes to about 12 KB, far more than the 100 bytes of an SQLite header, so the file is
        // refused for what it contains and not for being too short.
        for (int i = 0; i < 200; ++i)
            f.write("Это просто текст, а не база данных.\n");
    } else if (file == u"foreign") {
        QVERIFY(makeForeignSqliteFile(path));
    } else if (file != u"none") {
        // Serves "velmora", "version 0" and "newer version": each starts as a full copy, and the
        // last two then get another version number.
        QVERIFY(QFile::copy(m_template.path(), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (file == u"version 0")
            QVERIFY(execSql(path, "PRAGMA user_version = 0"));
        else if (file == u"newer version")
            QVERIFY(execSql(
                path, QStringLiteral("PRAGMA user_version = %1").arg(engine::kSchemaVersion + 1)));
    }
    // Comparing the listing catches files the attempt might leave behind, such as a journal, or a
    // new database created under the missing name.
    const QStringList before = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    // For a folder or a missing file there is nothing to read; the array stays empty and is not
    // compared at the end.
    const QByteArray contents = QFileInfo(path).isFile() ? contentsOf(path) : QByteArray();

    const Outcome o = outcomeOf([&] {
        engine::Connection::open(QString(settings).replace(QStringLiteral("%1"), path), user,
                                 password);
    });
    // Checked before the message, so that a connection that opened is reported as such and not as
    // a difference between two texts.
    QVERIFY2(o.raised, "the connection opened");
    QVERIFY2(o.databaseError, "a failed connect must raise a database error");
    QCOMPARE(o.message, QString(message).replace(QStringLiteral("%1"), path));

    // The attempt leaves the folder and the file as they were.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    if (QFileInfo(path).isFile())
        QVERIFY(contentsOf(path) == contents);
}

void TestEngineFailures::adminInAnyCaseOpens_data()
{
    QTest::addColumn<QString>("user");
    QTest::newRow("Admin") << "Admin";
    QTest::newRow("admin") << "admin";
    QTest::newRow("ADMIN") << "ADMIN";
    QTest::newRow("aDmIn") << "aDmIn";
}

// Goes on to read a table, because an account could be accepted by open() and still leave a
// connection that does not work.
void TestEngineFailures::adminInAnyCaseOpens()
{
    QFETCH(QString, user);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(
        conn = engine::Connection::open(testsupport::settingsFor(file.path()), user, QString()));
    QVERIFY(!conn->isReadOnly());
    engine::ResultSet rs;
    VERIFY_ENGINE(rs = conn->readTable("Student"));
    QCOMPARE(rs.rowCount, std::size_t(3));
}

void TestEngineFailures::relativeFileNameIsFoundInItsFolder_data()
{
    QTest::addColumn<bool>("workingFolder"); // else the folder is handed to open()
    QTest::newRow("folder given") << false;
    QTest::newRow("working folder") << true;
}

// Opens the default settings, whose file name has no folder, once by way of the process's working
// folder and once by way of the folder handed to open().
void TestEngineFailures::relativeFileNameIsFoundInItsFolder()
{
    QFETCH(bool, workingFolder);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    const QString previous = QDir::currentPath();
    QTemporaryDir elsewhere;
    // When the folder is handed over, the working folder is an empty one elsewhere. The file can
    // then be found only through the argument, not by luck through the working folder.
    QVERIFY(QDir::setCurrent(workingFolder ? file.folder() : elsewhere.path()));
    const QString settings = engine::defaultConnectionString();
    std::unique_ptr<engine::Connection> conn;
    const Outcome o = outcomeOf([&] {
        conn = engine::Connection::open(settings, "Admin", QString(),
                                        workingFolder ? QString() : file.folder());
    });
    // The working folder belongs to the whole process. It is put back before the first check,
    // because a failed check leaves the function at once and would let later tests run in a folder
    // that is about to be removed.
    QDir::setCurrent(previous);
    QVERIFY2(!o.raised, qPrintable(o.message));
    // The connection reports the full path, although the settings gave a bare name.
    QCOMPARE(conn->fileName(), file.path());

    // With the wrong folder, the file is missing there.
    const Outcome missing = outcomeOf(
        [&] { engine::Connection::open(settings, "Admin", QString(), elsewhere.path()); });
    // The message names the place that was searched, so the user can see which folder was meant.
    QCOMPARE(missing.message,
             QStringLiteral("Could not find file '%1/velmora.mdb'").arg(elsewhere.path()));
}

// ---------------------------------------------------------------------------
// Other programs

void TestEngineFailures::writesWaitForAnotherProgramsLockThenFail()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());

    // The lock is held by a separate process, as it would be in real use, and not by a second
    // connection of the test itself.
    QProcess holder;
    holder.start(QStringLiteral(ENGINE_TEST_HELPER),
                 {QStringLiteral("hold-write-lock"), file.path()});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(10000));
    // The helper's answer is awaited before going on. Without it the writes could start before the
    // lock is taken and succeed.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    // Reading is not blocked by another program's write lock.
    std::unique_ptr<engine::Connection> reader;
    VERIFY_ENGINE(reader = file.open());
    QElapsedTimer readTime;
    readTime.start();
    engine::ResultSet students;
    VERIFY_ENGINE(students = reader->readTable("Student"));
    QCOMPARE(students.rowCount, std::size_t(3));
    // A read that had waited out the lock would take the whole timeout, so half of it tells a free
    // read from a blocked one and leaves room for a slow machine.
    QVERIFY(readTime.elapsed() < engine::kBusyTimeoutMs / 2);

    // Each kind of write on its own connection; they wait side by side, so
    // the whole costs one wait.
    struct Write
    {
        const char* what;
        // The expected kind of error, compared with the one in `outcome`: execute() raises a plain
        // engine error, while insertRow(), updateRow() and deleteRow() raise a database error.
        bool databaseError;
        // Run twice on the same connection: first under the lock, then after it is gone.
        std::function<void(engine::Connection&)> step;
        std::unique_ptr<engine::Connection> conn{};
        Outcome outcome{};
        qint64 waitedMs = 0;
    };
    std::vector<Write> writes;
    writes.push_back({"add-student insert", false, [](engine::Connection& c) {
                          c.execute(
                              statementText(statements::studentInsert(QStringList(10, "Замок"))));
                      }});
    writes.push_back({"insertRow", true, [](engine::Connection& c) {
                          c.insertRow("Sections", {"Title"},
                                      {Value::text(QStringLiteral("Замок"))});
                      }});
    // Holds `students` by reference, which works because the result set outlives both runs. Row 0
    // is taken to be the student with ID 1, the key given to updateRow().
    writes.push_back(
        {"updateRow", true, [&students](engine::Connection& c) {
             c.updateRow("Student", "ID", 1,
                         change(students, 0, "Surnames", Value::text(QStringLiteral("Замок"))));
         }});
    writes.push_back(
        {"deleteRow", true, [](engine::Connection& c) { c.deleteRow("Activity", "ID", 1); }});
    // Opened before the threads start, so that the time measured covers the write alone.
    for (Write& w : writes)
        VERIFY_ENGINE(w.conn = file.open());
    // The threads refer to elements of `writes`, so the vector must not grow from here on. They
    // make no test checks themselves; they store the outcome in their own Write, and it is judged
    // after the join.
    std::vector<std::thread> threads;
    for (Write& w : writes) {
        threads.emplace_back([&w] {
            QElapsedTimer t;
            t.start();
            w.outcome = outcomeOf([&w] { w.step(*w.conn); });
            w.waitedMs = t.elapsed();
        });
    }
    // Joined while the helper still holds the lock, so each write meets it for its full wait.
    // After this the outcomes can be read without a race.
    for (std::thread& t : threads)
        t.join();

    // The line and the closed channel tell the helper to let go. Waiting for it to end makes sure
    // the lock is gone before the steps run again.
    holder.write("\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);

    for (const Write& w : writes) {
        QVERIFY2(w.outcome.raised, w.what);
        // The name of the write is put before both texts so that a failed comparison shows which
        // of the four it was.
        QCOMPARE(QString::fromUtf8(w.what) + QStringLiteral(": ") + w.outcome.message,
                 QString::fromUtf8(w.what) + QStringLiteral(": ") + kLocked);
        QCOMPARE(w.outcome.databaseError, w.databaseError);
        // The lower limit shows that the engine did wait, the upper one that it waited once and
        // not again and again. With a timeout of 10000 ms, anything from 9000 to 14999 ms would
        // pass.
        QVERIFY2(w.waitedMs >= engine::kBusyTimeoutMs - 1000 &&
                     w.waitedMs < engine::kBusyTimeoutMs + 5000,
                 qPrintable(QStringLiteral("%1 waited %2 ms").arg(w.what).arg(w.waitedMs)));
    }

    // Nothing was written, and once the lock is gone the same connections write.
    QCOMPARE(querySql(file.path(), "SELECT group_concat(Surnames, '/') FROM Student"),
             QStringLiteral("Орлова/Lee/ffff"));
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Sections"), QStringLiteral("2"));
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Activity"), QStringLiteral("3"));
    // The same steps now go through, which shows that a refused write leaves its connection
    // usable. The old surname in the updateRow() step is still right because nothing was written
    // meanwhile. Students go from 3 to 4, sections from 2 to 3, activities from 3 to 2.
    for (Write& w : writes)
        VERIFY_ENGINE(w.step(*w.conn));
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Student"), QStringLiteral("4"));
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Sections"), QStringLiteral("3"));
    QCOMPARE(querySql(file.path(), "SELECT Surnames FROM Student WHERE ID = 1"),
             QStringLiteral("Замок"));
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Activity"), QStringLiteral("2"));
}

// A switch to another student reads several tables. If each read waited on its own, four tables
// would hold the user up for four timeouts; within readTogether() the first wait must stand for
// the rest.
void TestEngineFailures::readsTogetherShareOneWaitForALock()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    int waits = 0;
    // The handler is told `true` when a wait begins; a call with `false` adds nothing, so the
    // number counts waits and not calls.
    conn->setWaitHandler([&waits](bool waiting) { waits += waiting ? 1 : 0; });

    // Another program writing keeps readers out: the reads of a student's
    // details, made together as a switch to the student makes them, meet it
    // one after the other.
    testsupport::OtherProgramsLock lock(file.path(), testsupport::OtherProgramsLock::Exclusive);
    QVERIFY(lock.isHeld());
    const QStringList tables{"Student", "Parents", "Activity", "Section_visits"};
    // Both lists grow in the same loop, so a failed comparison shows which table gave another
    // message, and a loop that stopped early would show in the lists as well.
    QStringList outcomes, expected;
    QElapsedTimer took;
    took.start();
    // outcomeOf() catches the refusal inside the loop. If it left the function, the remaining
    // tables would not be tried and there would be no sharing to test.
    VERIFY_ENGINE(conn->readTogether([&] {
        for (const QString& table : tables) {
            const Outcome o = outcomeOf([&] { conn->readTable(table); });
            outcomes << table + QStringLiteral(": ") + o.message;
            expected << table + QStringLiteral(": ") + kLocked;
        }
    }));
    const qint64 ms = took.elapsed();
    // One wait, its full time, for all four.
    QCOMPARE(outcomes, expected);
    // The count shows that one wait was announced; the time checked below shows that the other
    // reads did not wait silently.
    QCOMPARE(waits, 1);
    QVERIFY2(ms < 2 * engine::kBusyTimeoutMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));

    // Once the lock is gone, the next reads together read, and wait for nothing.
    lock.release();
    VERIFY_ENGINE(conn->readTogether([&] {
        for (const QString& table : tables)
            conn->readTable(table);
    }));
    // Still 1 from before. The successful reads also show that the refusal remembered for the
    // first group does not carry over to the next.
    QCOMPARE(waits, 1);
}

void TestEngineFailures::rowChangedOrDeletedMeanwhile_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");       // empty: the row is deleted; several: "A,B"
    QTest::addColumn<QString>("newText");      // several: "a|b"
    QTest::addColumn<QString>("beforeRead");   // what the file holds when it is read
    QTest::addColumn<QString>("otherProgram"); // runs between the read and the write
    QTest::addColumn<QString>("message");      // empty: the write succeeds
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("checkResult");

    QTest::newRow("same column changed meanwhile")
        << "Student"
        << "Surnames"
        << "Новая"
        << ""
        << "UPDATE Student SET Surnames = 'Смирнова' WHERE ID = 1" << kChanged
        << "SELECT Surnames FROM Student WHERE ID = 1"
        << "Смирнова";
    // Only the columns being written are compared with the file, so two users may change different
    // columns of one row and both changes survive.
    QTest::newRow("another column changed meanwhile is kept")
        << "Student"
        << "Surnames"
        << "Новая"
        << ""
        << "UPDATE Student SET Phone = '000' WHERE ID = 1"
        << ""
        << "SELECT Surnames || '/' || Phone FROM Student WHERE ID = 1"
        << "Новая/000";
    // Empty text and null look alike on screen but count as different values. The check uses
    // quote() because it writes a null as NULL and empty text as ''.
    QTest::newRow("empty text changed to null meanwhile")
        << "Student"
        << "Middle_nameS"
        << "Ли"
        << ""
        << "UPDATE Student SET Middle_nameS = NULL WHERE ID = 2" << kChanged
        << "SELECT quote(Middle_nameS) FROM Student WHERE ID = 2"
        << "NULL";
    // The form with "T" names the same moment as the one read, so it is no conflict. Dates are
    // compared as dates and not as text, and the write puts the stored form back.
    QTest::newRow("date written again in another form")
        << "Event"
        << "Date"
        << "2024-04-01 00:00:00"
        << ""
        << "UPDATE Event SET Date = '2024-03-01T10:00:00' WHERE ID = 1"
        << ""
        << "SELECT Date FROM Event WHERE ID = 1"
        << "2024-04-01 00:00:00";
    // One second of difference is enough to count as a change.
    QTest::newRow("date changed meanwhile")
        << "Event"
        << "Date"
        << "2024-04-01 00:00:00"
        << ""
        << "UPDATE Event SET Date = '2024-03-01 10:00:01' WHERE ID = 1" << kChanged
        << "SELECT Date FROM Event WHERE ID = 1"
        << "2024-03-01 10:00:01";
    // Of three activities the other program deletes one, and two must remain: the update may not
    // bring the row back.
    QTest::newRow("row deleted meanwhile, then changed")
        << "Activity"
        << "Personal_results"
        << "второй"
        << ""
        << "DELETE FROM Activity WHERE ID = 1" << kDeleted << "SELECT count(*) FROM Activity"
        << "2";
    // An empty column name makes the test call deleteRow() instead of updateRow().
    QTest::newRow("row deleted meanwhile, then deleted")
        << "Activity"
        << ""
        << ""
        << ""
        << "DELETE FROM Activity WHERE ID = 1" << kAlreadyDeleted << "SELECT count(*) FROM Activity"
        << "2";
    // A row posted with several changed columns is written whole or not at all.
    QTest::newRow("several columns, one of them changed meanwhile: none is written")
        << "Student"
        << "Surnames,Phone,School"
        << "Новая|111|Лицей 5"
        << ""
        << "UPDATE Student SET Phone = '000' WHERE ID = 1" << kChanged
        << "SELECT Surnames || '/' || Phone || '/' || School FROM Student WHERE ID = 1"
        << "Орлова/000/Школа 14";
    // The counterpart of the case before: Phone was changed as well, but it is not among the
    // columns written, so the new surname and school go in beside the other program's '000'.
    QTest::newRow("several columns, another one changed meanwhile: all are written")
        << "Student"
        << "Surnames,School"
        << "Новая|Лицей 5"
        << ""
        << "UPDATE Student SET Phone = '000' WHERE ID = 1"
        << ""
        << "SELECT Surnames || '/' || Phone || '/' || School FROM Student WHERE ID = 1"
        << "Новая/000/Лицей 5";
    // A stored date compares as the engine read it, whatever the file holds.
    QTest::newRow("date that cannot be read, corrected")
        << "Event"
        << "Date"
        << "2024-04-01 00:00:00"
        << "UPDATE Event SET Date = 'в начале марта' WHERE ID = 1"
        << ""
        << ""
        << "SELECT Date FROM Event WHERE ID = 1"
        << "2024-04-01 00:00:00";
    // The old value was not a readable date, yet it still has to be told from the real date that
    // replaced it; otherwise the other user's correction would be lost.
    QTest::newRow("date that cannot be read, given a date meanwhile")
        << "Event"
        << "Date"
        << "2024-04-01 00:00:00"
        << "UPDATE Event SET Date = 'в начале марта' WHERE ID = 1"
        << "UPDATE Event SET Date = '2024-05-05 00:00:00' WHERE ID = 1" << kChanged
        << "SELECT Date FROM Event WHERE ID = 1"
        << "2024-05-05 00:00:00";
    // The column holds an integer here instead of text. The row must still be recognised as
    // unchanged, and the write replaces the number with the stored text form.
    QTest::newRow("date stored as seconds, corrected")
        << "Event"
        << "Date"
        << "2024-04-01 00:00:00"
        << "UPDATE Event SET Date = 1709287200 WHERE ID = 1"
        << ""
        << ""
        << "SELECT Date FROM Event WHERE ID = 1"
        << "2024-04-01 00:00:00";
    // The numbers differ by one. The refused write leaves the integer as the other program stored
    // it, without turning it into text.
    QTest::newRow("date stored as seconds, changed meanwhile")
        << "Event"
        << "Date"
        << "2024-04-01 00:00:00"
        << "UPDATE Event SET Date = 1709287200 WHERE ID = 1"
        << "UPDATE Event SET Date = 1709287201 WHERE ID = 1" << kChanged
        << "SELECT Date FROM Event WHERE ID = 1"
        << "1709287201";
}

// Plays two users in a fixed order: prepare the file, read it, let the other program write, then
// write with the values read before. Moving the read behind the other program's statement would
// remove the conflict being tested.
void TestEngineFailures::rowChangedOrDeletedMeanwhile()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, newText);
    QFETCH(QString, beforeRead);
    QFETCH(QString, otherProgram);
    QFETCH(QString, message);

    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    if (!beforeRead.isEmpty())
        QVERIFY(execSql(file.path(), beforeRead));
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    engine::ResultSet rs;
    VERIFY_ENGINE(rs = conn->readTable(table));
    // The case about the empty middle name concerns the student with ID 2; the others work on ID
    // 1. A new data row for another ID has to be added here too.
    const qint64 key = table == u"Student" && column == u"Middle_nameS" ? 2 : 1;
    const int row = rowWithId(rs, key);
    QVERIFY(row >= 0);

    if (!otherProgram.isEmpty())
        QVERIFY(execSql(file.path(), otherProgram));

    Outcome o;
    if (column.isEmpty()) {
        o = outcomeOf([&] { conn->deleteRow(table, "ID", key); });
    } else {
        o = outcomeOf(
            [&] { conn->updateRow(table, "ID", key, changes(rs, row, column, newText)); });
    }
    // An empty message in the data means that the write must succeed, not that an error without a
    // text is expected.
    if (message.isEmpty()) {
        QVERIFY2(!o.raised, qPrintable(o.message));
    } else {
        QVERIFY2(o.raised, "the write went through");
        QVERIFY(o.databaseError);
        QCOMPARE(o.message, message);
    }
    // Reads the file with plain SQL, past the engine, after a success as well as after a refusal.
    QFETCH(QString, check);
    QTEST(querySql(file.path(), check), "checkResult");
}

void TestEngineFailures::readOnlyFileReadsButRefusesWrites_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("mode");   // the settings' Mode
    QTest::addColumn<QString>("reason"); // "%1" the file, "%2" its folder
    // The modes are octal. Here nobody may write the file itself, and the reason must name the
    // file.
    QTest::newRow("file without write permission") << 0444 << 0755 << "Share Deny None"
                                                   << "the file '%1' cannot be written";
    // The file may be written by anyone, but SQLite has to create its journal beside it, which the
    // folder does not allow. The reason must therefore name the folder.
    QTest::newRow("folder without write permission") << 0666 << 0555 << "Share Deny None"
                                                     << "its folder '%2' cannot be written";
    // The settings are the reason to be named here, even when the child process runs as "nobody"
    // and could not write a file of mode 0644 anyway.
    QTest::newRow("settings ask for reading only")
        << 0644 << 0755 << "Read"
        << "the settings open the file '%1' for reading only";
}

// Runs in a child process that cannot write the file; the exit code has one
// bit for each check that failed.
static int readOnlyChecks(const QString& path, const QString& mode, const QString& refusal)
{
    // Eight bits fill an exit status exactly. OpenFailed is returned alone, so the others together
    // reach 254 at most, and 255 stays free to report that the privileges could not be dropped.
    enum Failed
    {
        OpenFailed = 1,
        NotReadOnly = 2,
        ReadFailed = 4,
        ColumnWritable = 8,
        InsertRowWrote = 16,
        ExecuteWrote = 32,
        UpdateRowWrote = 64,
        DeleteRowWrote = 128,
    };
    QString settings = testsupport::settingsFor(path);
    // Depends on settingsFor() writing exactly "Mode=Share Deny None"; for the two permission
    // cases the text is replaced by itself.
    settings.replace(QStringLiteral("Mode=Share Deny None"), QStringLiteral("Mode=") + mode);
    std::unique_ptr<engine::Connection> conn;
    try {
        conn = engine::Connection::open(settings, QStringLiteral("Admin"), QString());
    } catch (const engine::EngineError& e) {
        // The child reports only bits to the test, so the details go to stderr, which is
        // unbuffered and loses nothing when the child ends with _exit().
        std::fprintf(stderr, "open: %s\n", e.what());
        return OpenFailed;
    }
    int failed = conn->isReadOnly() ? 0 : NotReadOnly;
    engine::ResultSet rs;
    try {
        rs = conn->readTable(QStringLiteral("Student"));
        if (rs.rowCount != 3)
            failed |= ReadFailed;
        // A caller that looks at `writable` must be told beforehand that no column can be edited,
        // not just be refused on saving.
        for (const engine::ColumnInfo& c : rs.columns)
            if (c.writable)
                failed |= ColumnWritable;
    } catch (const engine::EngineError& e) {
        std::fprintf(stderr, "read: %s\n", e.what());
        // Ends here because the updateRow() check below needs the rows that were read.
        return failed | ReadFailed;
    }
    // Passes only for the exact message and the expected kind of error. A step that raised nothing
    // leaves an empty message, which differs from the refusal and so counts as a failure.
    auto refused = [&refusal](const std::function<void()>& step, bool databaseError) {
        const Outcome o = outcomeOf(step);
        if (o.message != refusal || o.databaseError != databaseError) {
            std::fprintf(stderr, "write: %s\n", o.raised ? qPrintable(o.message) : "no error");
            return false;
        }
        return true;
    };
    if (!refused([&] { conn->insertRow("Sections", {"Title"}, {Value::text(std::string("x"))}); },
                 true))
        failed |= InsertRowWrote;
    // The one check that expects a plain engine error, as execute() also raises under a lock.
    if (!refused(
            [&] { conn->execute(statementText(statements::studentInsert(QStringList(10, "x")))); },
            false))
        failed |= ExecuteWrote;
    if (!refused(
            [&] {
                conn->updateRow("Student", "ID", 1,
                                change(rs, 0, "Surnames", Value::text(std::string("x"))));
            },
            true))
        failed |= UpdateRowWrote;
    if (!refused([&] { conn->deleteRow("Activity", "ID", 1); }, true))
        failed |= DeleteRowWrote;
    return failed;
}

// Prepares the permissions, lets a child run readOnlyChecks(), turns its exit code back into
// names, and then looks at the file itself to see that no write got through.
void TestEngineFailures::readOnlyFileReadsButRefusesWrites()
{
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(QString, mode);
    QFETCH(QString, reason);

    const DatabaseCopy file(m_template, true);
    // The refusal says why the file can only be read.
    const QString refusal =
        QStringLiteral("The database can only be read (%1); changes cannot be saved")
            .arg(QString(reason)
                     .replace(QStringLiteral("%1"), file.path())
                     .replace(QStringLiteral("%2"), file.folder()));
    QVERIFY(file.isValid());
    // chmod() takes the name as bytes in the file system's encoding, not as a QString.
    const QByteArray path = QFile::encodeName(file.path());
    const QByteArray folder = QFile::encodeName(file.folder());
    QCOMPARE(::chmod(path.constData(), mode_t(fileMode)), 0);
    QCOMPARE(::chmod(folder.constData(), mode_t(folderMode)), 0);

    // Root may write whatever the permissions say, so the checks run in a
    // child that has dropped to the unprivileged "nobody".
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The group is dropped before the user, because after setuid() the process would no longer
    // have the right to change its group. Without root the drop is skipped, since the permissions
    // then apply as they are. The child leaves by _exit(), which runs no destructors, so it does
    // not remove the copy that the parent still needs.
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        ::_exit(readOnlyChecks(file.path(), mode, refusal));
    }
    // Once the child has ended, the modes are opened up again before its result is judged: a
    // failed check returns at once, and the folder must be writable for its files to be removed.
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::chmod(folder.constData(), 0700);
    ::chmod(path.constData(), 0600);

    // False when a signal ended the child, in which case there is no exit code to read.
    QVERIFY2(WIFEXITED(status), "the child did not finish");
    const int failed = WEXITSTATUS(status);
    QVERIFY2(failed != 255, "the child could not drop its privileges");
    // In the order of the bits in readOnlyChecks(); a new value there needs its name at the same
    // place here.
    const char* const names[] = {"open failed",          "not read-only",   "read failed",
                                 "a column is writable", "insertRow wrote", "execute wrote",
                                 "updateRow wrote",      "deleteRow wrote"};
    QStringList wrong;
    // A code of 40 is 8 + 32, bits 3 and 5, and gives "a column is writable, execute wrote".
    for (int bit = 0; bit < 8; ++bit)
        if (failed & (1 << bit))
            wrong << QString::fromUtf8(names[bit]);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));

    // Does not rely on the child's word: a write that raised the right error but still changed the
    // file would show here.
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Student"), QStringLiteral("3"));
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Sections"), QStringLiteral("2"));
    QCOMPARE(querySql(file.path(), "SELECT count(*) FROM Activity"), QStringLiteral("3"));
    QCOMPARE(querySql(file.path(), "SELECT Surnames FROM Student WHERE ID = 1"),
             QStringLiteral("Орлова"));
}

// ---------------------------------------------------------------------------
// Rules of the file

void TestEngineFailures::lettersForAnIntegerColumnAreRefused_data()
{
    // A row gives either a whole statement for execute(), with table, column and text empty, or a
    // table, column and text with the statement empty.
    QTest::addColumn<QString>("statement"); // run with execute() when set
    QTest::addColumn<QString>("table");     // else written with insertRow()/updateRow()
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("checkResult");

    const QStringList cells{"Lee", "Bob", "", "", ""};
    QTest::newRow("add-student: status code in letters")
        << statementText(statements::parentInsert(cells, "2", "мать")) << ""
        << ""
        << "" << false << "The parent's status code (Parents.ID_legal) must be a whole number"
        << "SELECT count(*) FROM Parents"
        << "2";
    // SQLite alone would not object: an integer column stores text that does not look like a
    // number as text. The rule must come from the file's schema or the engine, and the message has
    // to name the column at fault.
    QTest::newRow("add-student: student's ID with a letter")
        << statementText(statements::parentInsert(cells, "2a", "1")) << ""
        << ""
        << "" << false << "The student's ID (Parents.ID_stud) must be a whole number"
        << "SELECT count(*) FROM Parents"
        << "2";
    // "1.5" is a number, so a test for letters would let it through; the rule asks for a whole
    // number.
    QTest::newRow("add-student: a fraction is no whole number")
        << statementText(statements::parentInsert(cells, "2", "1.5")) << ""
        << ""
        << "" << false << "The parent's status code (Parents.ID_legal) must be a whole number"
        << "SELECT count(*) FROM Parents"
        << "2";
    QTest::newRow("insertRow: section in letters")
        << ""
        << "Section_visits"
        << "ID_section"
        << "три" << false << "The section's ID (Section_visits.ID_section) must be a whole number"
        << "SELECT count(*) FROM Section_visits"
        << "2";
    QTest::newRow("insertRow: event status in letters")
        << ""
        << "Event"
        << "ID_statutes_of_the_event"
        << "done" << false
        << "The event's status code (Event.ID_statutes_of_the_event) must be a whole number"
        << "SELECT count(*) FROM Event"
        << "2";
    // The value before is 1 and must still be 1 afterwards.
    QTest::newRow("updateRow: event in letters")
        << ""
        << "Activity"
        << "ID_event"
        << "x1" << true << "The event's ID (Activity.ID_event) must be a whole number"
        << "SELECT ID_event FROM Activity WHERE ID = 1"
        << "1";
}

// Sends the same kind of bad value along three paths, execute(), updateRow() and insertRow(),
// which must give the same sort of message but differ in the kind of error.
void TestEngineFailures::lettersForAnIntegerColumnAreRefused()
{
    QFETCH(QString, statement);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(bool, update);
    QFETCH(QString, message);

    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    Outcome o;
    if (!statement.isEmpty()) {
        o = outcomeOf([&] { conn->execute(statement); });
        // This also holds when nothing was raised; that case is caught by the check of `raised`
        // below.
        QVERIFY(!o.databaseError);
    } else if (update) {
        engine::ResultSet rs;
        VERIFY_ENGINE(rs = conn->readTable(table));
        // The table is read outside this step, so that a failure to read is not mistaken for the
        // refusal.
        o = outcomeOf([&] {
            conn->updateRow(table, "ID", 1,
                            change(rs, rowWithId(rs, 1), column, Value::text(text)));
        });
        QVERIFY(o.databaseError);
    } else {
        o = outcomeOf([&] { conn->insertRow(table, {column}, {Value::text(text)}); });
        QVERIFY(o.databaseError);
    }
    QVERIFY2(o.raised, "the letters were stored");
    QCOMPARE(o.message, message);
    QFETCH(QString, check);
    QTEST(querySql(file.path(), check), "checkResult");
}

void TestEngineFailures::rowStillReferredToIsNotDeleted_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("message"); // empty: the row may go
    QTest::newRow("section attended")
        << "Sections" << 1 << "This section cannot be deleted: students still attend it";
    QTest::newRow("event with participations")
        << "Event" << 1
        << "This event cannot be deleted: students' participation in it is recorded";
    // Rows 3 of both tables are added by the test itself, which is why nothing refers to them.
    QTest::newRow("section nobody attends") << "Sections" << 3 << "";
    QTest::newRow("event nobody took part in") << "Event" << 3 << "";
}

// Tries both sides of the rule: a row in use stays and the message says what uses it, while an
// unused row of the same table goes. Without the second side, an engine that refused every
// deletion would pass.
void TestEngineFailures::rowStillReferredToIsNotDeleted()
{
    QFETCH(QString, table);
    QFETCH(int, key);
    QFETCH(QString, message);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    QVERIFY(execSql(file.path(), "INSERT INTO Sections (ID, Title) VALUES (3, 'Пустая');"
                                 "INSERT INTO Event (ID, Title) VALUES (3, 'Пустое')"));
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    const Outcome o = outcomeOf([&] { conn->deleteRow(table, "ID", key); });
    // Counted straight after the attempt and past the engine: 1 means the row stayed, 0 that it
    // went.
    const QString remaining = querySql(
        file.path(), QStringLiteral("SELECT count(*) FROM %1 WHERE ID = %2").arg(table).arg(key));
    if (message.isEmpty()) {
        QVERIFY2(!o.raised, qPrintable(o.message));
        QCOMPARE(remaining, QStringLiteral("0"));
    } else {
        QVERIFY(o.raised && o.databaseError);
        QCOMPARE(o.message, message);
        QCOMPARE(remaining, QStringLiteral("1"));
    }
}

// ---------------------------------------------------------------------------
// A writer killed in the middle

void TestEngineFailures::writerKilledMidwayLeavesAWholeFile_data()
{
    // The kill cannot be aimed at a given point of a write, so three delays try different moments,
    // and the last line of the test reports where each one hit.
    QTest::addColumn<int>("afterMs");
    QTest::newRow("soon after the first row") << 20;
    QTest::newRow("after a while") << 150;
    QTest::newRow("later") << 400;
}

// Stops a writing process without warning and checks what the next user finds: a file that opens,
// is sound, and holds just the rows that were finished.
void TestEngineFailures::writerKilledMidwayLeavesAWholeFile()
{
    QFETCH(int, afterMs);
    // Made with `false`, unlike the other copies: the checks below expect the Student table to
    // hold the helper's rows alone, numbered from 1.
    const DatabaseCopy file(m_template, false);
    QVERIFY(file.isValid());

    QProcess writer;
    writer.start(QStringLiteral(ENGINE_TEST_HELPER),
                 {QStringLiteral("insert-forever"), file.path()});
    QVERIFY(writer.waitForStarted());
    QVERIFY(writer.waitForReadyRead(10000));
    // The delay counts from this answer, so the time the helper takes to start does not use it up.
    QCOMPARE(writer.readLine().trimmed(), QByteArray("started"));
    QThread::msleep(afterMs);
    writer.kill(); // SIGKILL: no chance to finish the statement at hand
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    // Has to be looked at before the file is opened again, because SQLite then rolls the
    // unfinished write back and removes the journal.
    const bool journalLeft = QFile::exists(file.path() + QStringLiteral("-journal"));

    // The engine is the first to open the file after the kill, so it is the engine's connection
    // that has to cope with a left-over journal, not the plain SQL check further down.
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    engine::ResultSet rs;
    VERIFY_ENGINE(rs = conn->readTable("Student"));
    QCOMPARE(querySql(file.path(), "PRAGMA integrity_check"), QStringLiteral("ok"));

    // The rows are the first k inserted, whole, in order.
    QVERIFY(rs.rowCount >= 1);
    const int surname = rs.indexOf("Surnames");
    const int name = rs.indexOf("NameST");
    // For r = 0 the row must read "1|row 1|пишущий"; arg() fills both "%1" with the same number. A
    // missing row would shift the numbers after it, and a half-written one would lack a part.
    for (std::size_t r = 0; r < rs.rowCount; ++r) {
        const QString expected = QStringLiteral("%1|row %1|пишущий").arg(r + 1);
        const QString got =
            cellText(rs, r, 0) + u'|' + cellText(rs, r, surname) + u'|' + cellText(rs, r, name);
        if (got != expected)
            QCOMPARE(got, expected);
    }
    // And the numbering goes on from them.
    qint64 key = 0;
    VERIFY_ENGINE(key =
                      conn->insertRow("Student", {"Surnames"}, {Value::text(std::string("next"))}));
    // The interrupted insert leaves no gap: after 57 rows the new one must get the key 58.
    QCOMPARE(key, qint64(rs.rowCount) + 1);
    // Information for the reader of the log, not a check: either moment is a valid outcome.
    qInfo("%zu rows written before the kill; %s", rs.rowCount,
          journalLeft ? "killed during a write" : "killed between writes");
}

// Runs without a window system. The class is declared in this source file, so its generated moc
// code has to be included below.
QTEST_GUILESS_MAIN(TestEngineFailures)
#include "tst_engine_failures.moc"
