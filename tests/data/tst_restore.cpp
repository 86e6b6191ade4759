// The copies in the backups folder, listed newest first with their kind, time
// and what they hold; a copy restored in place of the file: checked first
// (damaged, foreign and newer copies refused, the file still in use), the
// file kept aside as it is (damaged or not), the copy taking its place in one
// rename; a failure at any step leaving the file as it was and nothing of the
// restore behind.

#include "BackupCopies.h"
#include "Connection.h"
#include "CopyNames.h"
#include "DailyBackup.h"
#include "DatabaseConnection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"
#include "Restore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

using data::CopyKind;
using data::RestoreStep;
using testsupport::execSql;
using testsupport::fileContents;
using testsupport::querySql;

// Each test works on its own temporary folder, filled by init from a template database that
// initTestCase builds once. The tests put files into the folder of the copies with putCopy, run
// the data functions on the path of the database file, and then compare bytes, file names and
// student counts. Extra students serve as a marker: the count tells which database a path now
// holds. Bytes are compared before the database is opened again, because connecting can change the
// file, as the upgrade test shows.
Q_DECLARE_METATYPE(data::CopyKind)
Q_DECLARE_METATYPE(data::RestoreStep)

class TestRestore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before the first test and init before each test, so the
    // template is shared and the working files are not.
    void initTestCase();
    void init();

    void copiesAreListedNewestFirstWithKindTimeAndCounts();
    void copyTakesTheFilesPlaceAndTheFileIsKeptAside();
    void copyOfAnOlderVersionIsRestoredAndThenUpgraded();
    void refusedCopyLeavesTheFileInUse_data();
    void refusedCopyLeavesTheFileInUse();
    void failureAtEachStepLeavesTheFileAsItWas_data();
    void failureAtEachStepLeavesTheFileAsItWas();
    void fileWithTheJournalOfAChangeCutShortIsNotReplaced();
    void damagedFileIsKeptAsItIsBeforeRestoring();
    void newestFourteenKeptCopiesStay();
    void newestGoodCopySkipsADamagedOne();

private:
    // A copy of the template in the folder of the copies under `name`, with
    // `moreStudents` students added.
    QString putCopy(const QString& name, int moreStudents = 0);
    // toInt() gives 0 for text that is no number, so the check in initTestCase for more than 0
    // also catches a count that could not be read.
    int students(const QString& path) const
    {
        return querySql(path, QStringLiteral("SELECT count(*) FROM Student")).toInt();
    }
    // Whether the file opens as the program opens it and reads its students.
    bool opens(const QString& path) const;
    // The files of the folder of the copies and the database's folder.
    QStringList files() const;

    QTemporaryDir m_templateDir;
    QString m_template;
    // The base for the expected counts: a test adds to it the students it inserted itself.
    int m_templateStudents = 0;
    // Held by pointer so that init can replace it: assigning a new folder destroys the old object,
    // which removes the old folder from the disk.
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_path;
    QString m_folder;
};

void TestRestore::initTestCase()
{
    m_template = m_templateDir.filePath(QStringLiteral("template.mdb"));
    QVERIFY(testsupport::makeDatabase(m_template, {QStringLiteral("--demo")}));
    m_templateStudents = students(m_template);
    QVERIFY(m_templateStudents > 0);
}

void TestRestore::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_path = m_work->filePath(QStringLiteral("velmora.mdb"));
    // The name comes from the engine's own constant, so the tests put copies into the folder the
    // engine's code names.
    m_folder = m_work->filePath(QString::fromLatin1(engine::kBackupFolder));
    QVERIFY(QFile::copy(m_template, m_path));
    // QFile::copy carries over the permissions of its source, so they are set here to let the
    // tests write to the file.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(QDir().mkpath(m_folder));
}

// Students are added after the copying, so the template stays unchanged for later tests.
// QFile::copy does not overwrite, so a name can be put once in a test.
QString TestRestore::putCopy(const QString& name, int moreStudents)
{
    const QString path = QDir(m_folder).filePath(name);
    // The QVERIFY macros return without a value, which a function returning QString cannot do, so
    // a failed copy is reported as a warning.
    if (!QFile::copy(m_template, path))
        qWarning("cannot copy the template to %s", qPrintable(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    for (int i = 0; i < moreStudents; ++i)
        execSql(path, QStringLiteral("INSERT INTO Student (Surnames, NameST) VALUES ('Новикова', "
                                     "'Анна')"));
    return path;
}

// An engine error becomes a warning in the log and false, so that the caller's QVERIFY fails at
// its own line with the reason above it.
bool TestRestore::opens(const QString& path) const
{
    try {
        auto conn = engine::Connection::open(testsupport::settingsFor(path),
                                             QStringLiteral("Admin"), QString());
        // A count(*) without GROUP BY gives one row whatever the number of students, so 1 here
        // means the query was answered, not that there is one student.
        return conn->runQuery(QStringLiteral("SELECT count(*) FROM Student")).rowCount == 1;
    } catch (const engine::EngineError& e) {
        qWarning("%s", qPrintable(e.message()));
        return false;
    }
}

// Bare names from both folders in one list. It is sorted again after joining, since each part was
// sorted on its own, and a test can compare it with a sorted list of its own.
QStringList TestRestore::files() const
{
    QStringList all = QDir(m_folder).entryList(QDir::Files, QDir::Name);
    all += QDir(m_work->path()).entryList(QDir::Files, QDir::Name);
    all.sort();
    return all;
}

// The copies are put in an order other than the expected one, with 1 to 5 extra students, so that
// a count read from the wrong file shows up.
void TestRestore::copiesAreListedNewestFirstWithKindTimeAndCounts()
{
    putCopy(QStringLiteral("velmora-2026-12-15.mdb"), 1);
    // The copy of the day's end must be listed before that of its start. A plain descending sort
    // of names would not do this: '-' sorts before '.', so it would put velmora-2026-12-15.mdb
    // ahead of velmora-2026-12-15-end.mdb.
    putCopy(QStringLiteral("velmora-2026-12-15-end.mdb"), 2);
    putCopy(QStringLiteral("velmora-2026-12-16-09.05.00-before-deleting-student-3.mdb"), 3);
    putCopy(QStringLiteral("velmora-2026-12-16-10.15.30-before-import.mdb"), 4);
    putCopy(QStringLiteral("velmora-2026-12-16-11.00.01-before-restoring.mdb"), 5);
    putCopy(QStringLiteral("velmora-2026-12-14.mdb"));
    // max(ID) without GROUP BY selects one row, so exactly one parent is added, to the student
    // with the highest ID. This copy differs from the template in its parents, not its students.
    execSql(QDir(m_folder).filePath(QStringLiteral("velmora-2026-12-14.mdb")),
            QStringLiteral("INSERT INTO Parents (ID_stud, SurnameP) SELECT max(ID), 'Новиков' "
                           "FROM Student"));
    // Not a database at all, yet a copy's name: listed as one that cannot be
    // read.
    QFile garbage(QDir(m_folder).filePath(QStringLiteral("velmora-2026-12-13.mdb")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    // Closing writes out what is still buffered, so the listing below finds all 4096 bytes.
    garbage.close();
    // Names of no copy's shape: a copy cut short, another file.
    putCopy(QStringLiteral("velmora-2026-12-16.mdb.part"));
    putCopy(QStringLiteral("notes.mdb"));

    const std::vector<data::BackupCopy> copies = data::listBackupCopies(m_path);
    struct Expected
    {
        const char* name;
        CopyKind kind;
        QDate day;
        QTime time; // null: any
        // Below 0 marks a copy that cannot be read: a problem is expected for it in place of
        // counts.
        int moreStudents;
    };
    const QDate d15(2026, 12, 15), d16(2026, 12, 16);
    const Expected expected[] = {
        {"velmora-2026-12-16-11.00.01-before-restoring.mdb", CopyKind::BeforeRestoring, d16,
         QTime(11, 0, 1), 5},
        {"velmora-2026-12-16-10.15.30-before-import.mdb", CopyKind::BeforeImport, d16,
         QTime(10, 15, 30), 4},
        {"velmora-2026-12-16-09.05.00-before-deleting-student-3.mdb", CopyKind::BeforeDeletion, d16,
         QTime(9, 5), 3},
        {"velmora-2026-12-15-end.mdb", CopyKind::DayEnd, d15, QTime(), 2},
        {"velmora-2026-12-15.mdb", CopyKind::DayStart, d15, QTime(), 1},
        {"velmora-2026-12-14.mdb", CopyKind::DayStart, QDate(2026, 12, 14), QTime(), 0},
        {"velmora-2026-12-13.mdb", CopyKind::DayStart, QDate(2026, 12, 13), QTime(), -1},
    };
    // Nine files were put in the folder and seven are expected. QCOMPARE leaves the test when the
    // sizes differ, so the loop never indexes past the end of expected.
    QCOMPARE(copies.size(), std::size(expected));
    // Asked of the template rather than written as numbers, so the test holds when the demo data
    // changes.
    const int templateParents = querySql(m_template, "SELECT count(*) FROM Parents").toInt();
    const int templateEvents = querySql(m_template, "SELECT count(*) FROM Event").toInt();
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const data::BackupCopy& copy = copies[i];
        const Expected& e = expected[i];
        QCOMPARE(QFileInfo(copy.path).fileName(), QString::fromLatin1(e.name));
        QCOMPARE(copy.kind, e.kind);
        QCOMPARE(copy.day, e.day);
        if (e.time.isValid())
            QCOMPARE(copy.time, e.time);
        // The unreadable copy is still listed, with its kind and day checked above; its problem
        // must name the file and its count stays 0.
        if (e.moreStudents < 0) {
            QVERIFY2(copy.problem.contains(copy.path), qPrintable(copy.problem));
            QCOMPARE(copy.students, 0);
            continue;
        }
        QVERIFY2(copy.isReadable(), qPrintable(copy.problem));
        QCOMPARE(copy.students, m_templateStudents + e.moreStudents);
        // Index 5 is velmora-2026-12-14.mdb, the one copy given an extra parent.
        QCOMPARE(copy.parents, templateParents + (i == 5 ? 1 : 0));
        QCOMPARE(copy.events, templateEvents);
    }
}

void TestRestore::copyTakesTheFilesPlaceAndTheFileIsKeptAside()
{
    const QString copy = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    // The change the restore takes back.
    execSql(m_path, QStringLiteral("INSERT INTO Student (Surnames, NameST) VALUES ('Новикова', "
                                   "'Анна')"));
    // Read after the insert, so these bytes include the change, and the kept file is later
    // required to include it too.
    const QByteArray before = fileContents(m_path);

    QString kept;
    VERIFY_ENGINE(kept = data::restoreCopy(m_path, copy));

    QCOMPARE(fileContents(m_path), fileContents(copy));
    QVERIFY(opens(m_path));
    QCOMPARE(students(m_path), m_templateStudents);
    QCOMPARE(fileContents(kept), before);
    QCOMPARE(data::CopyNames(m_path).read(QFileInfo(kept).fileName())->kind,
             CopyKind::BeforeRestoring);
    QCOMPARE(QFileInfo(kept).absolutePath(), QFileInfo(m_folder).absoluteFilePath());
    // The chosen copy stays where it was; nothing else is left.
    QStringList left = {QFileInfo(kept).fileName(), "velmora-2026-12-16.mdb", "velmora.mdb"};
    // The kept file's name is known only once the restore has run, so its place among the others
    // is found by sorting, as files() does.
    left.sort();
    QCOMPARE(files(), left);
}

// A copy made before the file was upgraded is of the older version: it is
// restored as it is, and the program's next connection brings it up.
void TestRestore::copyOfAnOlderVersionIsRestoredAndThenUpgraded()
{
    // Not made with putCopy, which copies the template: this test needs a database of the older
    // version.
    const QString copy = QDir(m_folder).filePath(QStringLiteral("velmora-2026-12-16.mdb"));
    QVERIFY(QFile::copy(QStringLiteral(OLDER_FILES "/velmora-version-1.mdb"), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    VERIFY_ENGINE(data::checkCopyToRestore(copy));
    VERIFY_ENGINE(data::restoreCopy(m_path, copy));
    // Compared before the program connects, since connecting upgrades the file and its bytes then
    // differ from the copy's.
    QCOMPARE(fileContents(m_path), fileContents(copy));

    data::DatabaseConnection program(QStringLiteral("adoc"), testsupport::settingsFor(m_path));
    VERIFY_ENGINE(program.connect());
    QCOMPARE(program.engine().schemaVersion(), engine::kSchemaVersion);
    QCOMPARE(students(m_path), students(copy));
}

void TestRestore::refusedCopyLeavesTheFileInUse_data()
{
    // Either the word "damage", for which the test damages pages of the Student table, or an SQL
    // statement to run on the copy.
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QString>("said");
    QTest::newRow("damaged") << "damage"
                             << "' is damaged: ";
    // One above the program's own version is the lowest number that counts as newer, so the row
    // tests the very edge and follows kSchemaVersion as it grows.
    QTest::newRow("of a newer version")
        << QStringLiteral("PRAGMA user_version = %1").arg(engine::kSchemaVersion + 1)
        << "' was made by a newer version of velmora";
    QTest::newRow("of another program") << "PRAGMA application_id = 7"
                                        << "' is not a velmora database";
}

void TestRestore::refusedCopyLeavesTheFileInUse()
{
    QFETCH(QString, spoil);
    QFETCH(QString, said);
    const QString copy = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    if (spoil == QLatin1String("damage"))
        QVERIFY(testsupport::damagePages(copy, {QStringLiteral("Student")}));
    else
        QVERIFY(execSql(copy, spoil));

    // Checked while the program works on the file, before it lets go of it.
    data::DatabaseConnection program(QStringLiteral("adoc"), testsupport::settingsFor(m_path));
    VERIFY_ENGINE(program.connect());
    // Set in the catch block and checked after it: without the flag, a check that threw nothing
    // would pass the test.
    bool refused = false;
    try {
        data::checkCopyToRestore(copy);
    } catch (const engine::EngineError& e) {
        refused = true;
        QVERIFY2(e.message().startsWith(QStringLiteral("The file '%1").arg(copy)) &&
                     e.message().contains(said),
                 qPrintable(e.message()));
    }
    QVERIFY(refused);
    // A write through the program's open connection shows that the refused check left the file
    // usable.
    VERIFY_ENGINE(program.engine().execute(
        QStringLiteral("INSERT INTO Sections (Title) VALUES ('Шахматы')")));
    // The program lets go of the file before the restore runs, and the bytes to compare are read
    // after that, with the inserted section in them.
    program.close();

    // And by the restore itself.
    const QByteArray before = fileContents(m_path);
    const QStringList filesBefore = files();
    refused = false;
    try {
        data::restoreCopy(m_path, copy);
    } catch (const engine::EngineError& e) {
        refused = true;
        QVERIFY2(e.message().contains(said) &&
                     e.message().endsWith(QStringLiteral(". Nothing was restored: the file '%1' "
                                                         "is kept as it was")
                                              .arg(m_path)),
                 qPrintable(e.message()));
    }
    QVERIFY(refused);
    QCOMPARE(fileContents(m_path), before);
    QVERIFY(opens(m_path));
    // The same names as before: neither a kept copy of the file nor a half-written one may remain
    // after a refusal.
    QCOMPARE(files(), filesBefore);
}

void TestRestore::failureAtEachStepLeavesTheFileAsItWas_data()
{
    QTest::addColumn<RestoreStep>("failing");
    QTest::newRow("checking the copy") << RestoreStep::CheckCopy;
    QTest::newRow("looking for a journal") << RestoreStep::CheckJournal;
    QTest::newRow("keeping the file aside") << RestoreStep::KeepCurrent;
    QTest::newRow("naming the kept copy") << RestoreStep::NameKept;
    QTest::newRow("writing the copy beside the file") << RestoreStep::WriteCopy;
    QTest::newRow("syncing it") << RestoreStep::SyncCopy;
    QTest::newRow("checking it") << RestoreStep::CheckWritten;
    QTest::newRow("renaming it into place") << RestoreStep::Swap;
}

// The restore reports each step to the callback, which throws at the chosen one as a full disk
// would. The error must come out with the sentence on the file being kept added to it.
void TestRestore::failureAtEachStepLeavesTheFileAsItWas()
{
    QFETCH(RestoreStep, failing);
    const QString copy = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    // Makes the file differ from the copy, so a file replaced in spite of the failure would show
    // in both the bytes and the count.
    execSql(m_path, QStringLiteral("INSERT INTO Student (Surnames, NameST) VALUES ('Новикова', "
                                   "'Анна')"));
    const QByteArray before = fileContents(m_path);
    QList<RestoreStep> reached;

    EXPECT_ENGINE_ERROR(data::restoreCopy(m_path, copy,
                                          [&](RestoreStep step) {
                                              reached << step;
                                              if (step == failing)
                                                  throw engine::EngineError(
                                                      QStringLiteral("No space left on device"));
                                          }),
                        QStringLiteral("No space left on device. Nothing was restored: the file "
                                       "'%1' is kept as it was")
                            .arg(m_path));

    // The chosen step was really reached, and no further step was reported after the error.
    QCOMPARE(reached.last(), failing);
    QCOMPARE(fileContents(m_path), before);
    QVERIFY(opens(m_path));
    QCOMPARE(students(m_path), m_templateStudents + 1);
    // Also holds for the steps after the file was kept aside: the kept copy has to be removed
    // again when a later step fails.
    QCOMPARE(files(), QStringList({"velmora-2026-12-16.mdb", "velmora.mdb"}));
}

void TestRestore::fileWithTheJournalOfAChangeCutShortIsNotReplaced()
{
    const QString copy = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    // Another program ended in the middle of a change: its journal is hot.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(m_path).constData(), &db);
        // BEGIN has no COMMIT, so the change is still open and its rollback journal still on the
        // disk when the process ends.
        sqlite3_exec(db, "BEGIN; UPDATE Student SET Surnames = 'Стёрто'", nullptr, nullptr,
                     nullptr);
        // _exit runs no destructors or exit handlers: SQLite does not close the database and roll
        // back, and the child's copy of the QTemporaryDir does not delete the folder the parent is
        // using.
        _exit(0);
    }
    int status = 0;
    // Waits for the child to end, as its locks on the file are released only then.
    QCOMPARE(waitpid(child, &status, 0), child);
    const QString journal = m_path + QStringLiteral("-journal");
    // Confirms that the child got as far as changing the database; without a journal the test
    // would prove nothing.
    QVERIFY(QFileInfo(journal).size() > 0);
    const QByteArray before = fileContents(m_path);

    EXPECT_ENGINE_ERROR(data::restoreCopy(m_path, copy),
                        QStringLiteral("The journal of a change not finished is beside the file "
                                       "('%1'): another program may be changing the file. Nothing "
                                       "was restored: the file '%2' is kept as it was")
                            .arg(journal, m_path));
    QCOMPARE(fileContents(m_path), before);
    QCOMPARE(fileContents(journal).size(), QFileInfo(journal).size());
    // The change cut short is rolled back as the file opens.
    QVERIFY(opens(m_path));
    // The UPDATE had no WHERE and renamed all students, so a change that had stayed would give a
    // count above 0.
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM Student WHERE Surnames = "
                                             "'Стёрто'")),
             QStringLiteral("0"));
}

void TestRestore::damagedFileIsKeptAsItIsBeforeRestoring()
{
    const QString copy = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    QVERIFY(testsupport::damagePages(m_path, {QStringLiteral("Student")}));
    const QByteArray damaged = fileContents(m_path);

    QString kept;
    VERIFY_ENGINE(kept = data::restoreCopy(m_path, copy));
    // The damaged bytes are kept exactly, so keeping the file aside must not depend on its being
    // readable as a database.
    QCOMPARE(fileContents(kept), damaged);
    QVERIFY(opens(m_path));
    QCOMPARE(students(m_path), m_templateStudents);
}

void TestRestore::newestFourteenKeptCopiesStay()
{
    const QString copy = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    QStringList earlier;
    // Makes kKept earlier copies, so the one the restore adds is one too many. The day is padded
    // to two digits, 3 becoming 03, to fit the shape of the names.
    for (int day = 1; day <= data::DailyBackup::kKept; ++day)
        earlier << putCopy(QStringLiteral("velmora-2026-11-%1-09.30.00-before-restoring.mdb")
                               .arg(day, 2, 10, QChar(u'0')));
    // Of another kind: not counted with them.
    putCopy(QStringLiteral("velmora-2026-11-01-09.30.00-before-import.mdb"));

    QString kept;
    VERIFY_ENGINE(kept = data::restoreCopy(m_path, copy));
    const QStringList left = data::CopyNames(m_path).copiesOf(CopyKind::BeforeRestoring);
    QCOMPARE(left.size(), data::DailyBackup::kKept);
    // The first of the earlier copies, of 1 November, is the oldest and the one that has to go.
    QVERIFY(!QFile::exists(earlier.first()));
    QCOMPARE(left.last(), QFileInfo(kept).fileName());
    // As old as the copy removed, yet it stays, because the limit is applied to each kind
    // separately.
    QVERIFY(QFile::exists(
        QDir(m_folder).filePath(QStringLiteral("velmora-2026-11-01-09.30.00-before-import.mdb"))));
}

// The damaged copy has the latest day, so picking by date alone would give 2026-12-16; the
// expected one is 2026-12-15, not the older good copy of 2026-12-14.
void TestRestore::newestGoodCopySkipsADamagedOne()
{
    putCopy(QStringLiteral("velmora-2026-12-14.mdb"));
    const QString good = putCopy(QStringLiteral("velmora-2026-12-15.mdb"));
    const QString damaged = putCopy(QStringLiteral("velmora-2026-12-16.mdb"));
    QVERIFY(testsupport::damagePages(damaged, {QStringLiteral("Student")}));

    const std::optional<data::BackupCopy> newest =
        data::newestGoodCopy(data::listBackupCopies(m_path));
    // Empty when no good copy was found, so it is checked before the path is read from it.
    QVERIFY(newest);
    QCOMPARE(newest->path, good);
}

// Runs the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestRestore)
#include "tst_restore.moc"
