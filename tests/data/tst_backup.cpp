// The backups: a copy of the file as it was before the first change of each
// day, beside it in "velmora-backups"; the copy of the day's last state when
// a run that changed the file ends; the copy just before a deletion and the
// one just before an import; the newest fourteen of each kind kept. A copy of the day that cannot
// be made is told once, saying why, and stops nothing; a lock of another program at the day's first
// change costs one wait and one message, and the copy is made at the next change; what a copy cut
// short left is removed; the copy opens as a velmora database.

#include "Connection.h"
#include "DailyBackup.h"
#include "DatabaseConnection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

using engine::Value;
using testsupport::execSql;
using testsupport::querySql;

class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void copyBeforeTheFirstChangeOfEachDay_data();
    void copyBeforeTheFirstChangeOfEachDay();
    void secondStartOfTheDayMakesNoCopyAndSaysNothing();
    void newestFourteenOfEachKindAreKept();
    void endOfARunWithChangesCopiesTheDaysLastState();
    void endCopyThatCannotBeMadeIsToldAndTheConnectionCloses();
    void copyBeforeADeletionHoldsTheFileAsItWas();
    void deletionWithoutItsCopyIsRefused();
    void copyBeforeAnImportHoldsTheFileAsItWas();
    void importWithoutItsCopyIsRefused();
    void failureIsToldOnceAndTheChangeGoesAhead();
    void folderThatCannotBeWrittenSaysWhy();
    void lockAtTheDaysFirstChangeWaitsOnceAndSaysSo_data();
    void lockAtTheDaysFirstChangeWaitsOnceAndSaysSo();
    void leftoversOfAKilledCopyAreRemoved();
    void readOnlyFileIsNotCopied();
    void copyFoundDamagedIsRemovedAndTheFailureTold_data();
    void copyFoundDamagedIsRemovedAndTheFailureTold();
    void changeGoesAheadWhileTheDaysCopyIsChecked();
    void damagedDayCopyIsToldOnceAfterTheChangeOnTheCallersThread();
    void endWaitsForTheDaysCheckAndTellsItsFailure();

private:
    // A connection to this test's copy with the backup dated by m_today.
    std::unique_ptr<data::DatabaseConnection> connect(bool readOnly = false);
    void addSection(data::DatabaseConnection& db, const char* title);
    QStringList copies() const;
    int sections() const { return querySql(m_path, "SELECT count(*) FROM Sections").toInt(); }
    // Runs `work` in a child process, as a user that may not write where the
    // owner of the test's files may (root may write anywhere); returns its
    // exit code, or -1 when it could not run so.
    int runAsAnotherUser(const std::function<int()>& work);
    // Writes each copy as the program does; then, of a copy of the day only,
    // holds the lock of another program that keeps readers out of it, in
    // `lock`, so that its check waits until the test releases it; when
    // `damage`, first turns every page after the first into ones, as a disk
    // that garbles what is written. Counts the day's copies in `written`.
    data::CopyWriter lockingWriter(std::unique_ptr<testsupport::OtherProgramsLock>& lock,
                                   bool damage, int& written);
    QString copyPath(const char* day) const
    {
        return m_folder + QStringLiteral("/velmora-%1.mdb").arg(QLatin1String(day));
    }

    QTemporaryDir m_templateDir;
    QString m_template;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_path;
    QString m_folder; // of the copies
    QDate m_today;
    QStringList m_told;
    QStringList m_toldAtEnd;
};

void TestBackup::initTestCase()
{
    m_template = m_templateDir.filePath(QStringLiteral("template.mdb"));
    QVERIFY(testsupport::makeDatabase(m_template, {QStringLiteral("--demo")}));
}

void TestBackup::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_path = m_work->filePath(QStringLiteral("velmora.mdb"));
    m_folder = m_work->filePath(QStringLiteral("velmora-backups"));
    QVERIFY(QFile::copy(m_template, m_path));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_today = QDate(2026, 12, 16);
    m_told.clear();
    m_toldAtEnd.clear();
}

std::unique_ptr<data::DatabaseConnection> TestBackup::connect(bool readOnly)
{
    QString settings = testsupport::settingsFor(m_path);
    if (readOnly)
        settings.replace(QStringLiteral("Mode=Share Deny None"), QStringLiteral("Mode=Read"));
    auto db = std::make_unique<data::DatabaseConnection>(QStringLiteral("adoc"), settings);
    db->backup() = data::DailyBackup([this] { return m_today; });
    db->backup().setFailureHandler([this](const QString& message) { m_told << message; });
    db->backup().setEndFailureHandler([this](const QString& message) { m_toldAtEnd << message; });
    db->connect();
    return db;
}

void TestBackup::addSection(data::DatabaseConnection& db, const char* title)
{
    db.engine().insertRow(QStringLiteral("Sections"), {QStringLiteral("Title")},
                          {Value::text(QString::fromUtf8(title))});
}

QStringList TestBackup::copies() const
{
    // A folder that does not exist gives an empty list. Order by name puts the dated copies in the
    // order of their days.
    return QDir(m_folder).entryList(QDir::Files, QDir::Name);
}

void TestBackup::copyBeforeTheFirstChangeOfEachDay_data()
{
    QTest::addColumn<QString>("firstChange");
    QTest::newRow("a row written") << "row";
    QTest::newRow("a statement") << "statement";
    QTest::newRow("a transaction") << "transaction";
}

void TestBackup::copyBeforeTheFirstChangeOfEachDay()
{
    QFETCH(QString, firstChange);
    const QString sectionsBefore = querySql(m_path, "SELECT count(*) FROM Sections");
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    // Reading changes nothing, so nothing is copied.
    VERIFY_ENGINE(db->engine().readTable(QStringLiteral("Student")));
    QVERIFY(!QFileInfo::exists(m_folder));

    if (firstChange == u"row") {
        VERIFY_ENGINE(addSection(*db, "Шахматы"));
    } else if (firstChange == u"statement") {
        VERIFY_ENGINE(db->engine().execute(
            QStringLiteral("INSERT INTO Sections (`Title`) VALUES ('Шахматы')")));
    } else {
        VERIFY_ENGINE(db->engine().transaction([&] { addSection(*db, "Шахматы"); }));
    }
    db->backup().finishDayCopy();
    QCOMPARE(copies(), QStringList{"velmora-2026-12-16.mdb"});
    // The copy holds the file as it was before the change.
    const QString copy = copyPath("2026-12-16");
    QCOMPARE(querySql(copy, "SELECT count(*) FROM Sections"), sectionsBefore);
    QCOMPARE(querySql(m_path, "SELECT count(*) FROM Sections").toInt(), sectionsBefore.toInt() + 1);

    // Further changes the same day leave the copy alone.
    const QByteArray first = testsupport::fileContents(copy);
    VERIFY_ENGINE(addSection(*db, "Танцы"));
    VERIFY_ENGINE(db->engine().deleteRow(QStringLiteral("Activity"), QStringLiteral("ID"), 1));
    QCOMPARE(copies(), QStringList{"velmora-2026-12-16.mdb"});
    QVERIFY(testsupport::fileContents(copy) == first);

    // The next day's first change makes the next copy.
    m_today = m_today.addDays(1);
    VERIFY_ENGINE(addSection(*db, "Хор"));
    db->backup().finishDayCopy();
    QCOMPARE(copies(), QStringList({"velmora-2026-12-16.mdb", "velmora-2026-12-17.mdb"}));
    QCOMPARE(querySql(copyPath("2026-12-17"), "SELECT count(*) FROM Sections").toInt(),
             sectionsBefore.toInt() + 2);
    QCOMPARE(m_told, QStringList());

    // A copy opens as the program opens its file, with every table whole.
    std::unique_ptr<engine::Connection> opened;
    VERIFY_ENGINE(opened = engine::Connection::open(testsupport::settingsFor(copy),
                                                    QStringLiteral("Admin"), QString()));
    QCOMPARE(querySql(copy, "PRAGMA integrity_check"), QStringLiteral("ok"));
    for (const char* table : {"Student", "Parents", "Sections", "Section_visits", "Event",
                              "Activity", "Legal_representative", "Statutes_of_the_event"}) {
        const engine::ResultSet rows = opened->readTable(QString::fromLatin1(table));
        QCOMPARE(QString::number(rows.rowCount),
                 querySql(m_template, QStringLiteral("SELECT count(*) FROM %1").arg(table)));
    }

    // A later run the same day finds the copy made and keeps it.
    db.reset();
    m_today = QDate(2026, 12, 17);
    const QByteArray second = testsupport::fileContents(copyPath("2026-12-17"));
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(addSection(*db, "Лыжи"));
    QVERIFY(testsupport::fileContents(copyPath("2026-12-17")) == second);
}

int TestBackup::runAsAnotherUser(const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        ::_exit(work());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

void TestBackup::secondStartOfTheDayMakesNoCopyAndSaysNothing()
{
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(addSection(*db, "Шахматы"));
    db.reset();
    // The run that changed the file left its last state beside the day's copy.
    QCOMPARE(copies(), QStringList({"velmora-2026-12-16-end.mdb", "velmora-2026-12-16.mdb"}));
    const QByteArray copy = testsupport::fileContents(copyPath("2026-12-16"));

    // The program started again the same day: its first change finds the
    // day's copy there.
    VERIFY_ENGINE(db = connect());
    QVERIFY(db->backup().isDue());
    VERIFY_ENGINE(addSection(*db, "Танцы"));
    QVERIFY(!db->backup().isDue());
    VERIFY_ENGINE(addSection(*db, "Хор"));
    QCOMPARE(copies(), QStringList({"velmora-2026-12-16-end.mdb", "velmora-2026-12-16.mdb"}));
    QVERIFY2(testsupport::fileContents(copyPath("2026-12-16")) == copy, "the copy was made again");
    QCOMPARE(m_told, QStringList());
}

void TestBackup::newestFourteenOfEachKindAreKept()
{
    QVERIFY(QDir().mkpath(m_folder));
    // Older copies of sixteen days of each kind, and a file of another kind
    // that stays.
    const QString kinds[] = {
        QStringLiteral("velmora-2026-11-%1.mdb"), QStringLiteral("velmora-2026-11-%1-end.mdb"),
        QStringLiteral("velmora-2026-11-%1-09.30.00-before-deleting-student-%1.mdb"),
        QStringLiteral("velmora-2026-11-%1-09.30.00-before-import.mdb")};
    for (const QString& kind : kinds) {
        for (int day = 1; day <= 16; ++day) {
            QFile old(m_folder + u'/' + kind.arg(day, 2, 10, QChar(u'0')));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
    }
    QFile note(m_folder + QStringLiteral("/notes.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.close();

    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(db->copyBeforeDeletion(QStringLiteral("student-3")));
    VERIFY_ENGINE(db->copyBeforeImport());
    VERIFY_ENGINE(addSection(*db, "Шахматы"));
    db.reset();

    QStringList expected;
    for (const QString& kind : kinds)
        for (int day = 4; day <= 16; ++day)
            expected << kind.arg(day, 2, 10, QChar(u'0'));
    expected << "velmora-2026-12-16.mdb"
             << "velmora-2026-12-16-end.mdb"
             << "notes.txt";
    QStringList made = copies();
    // The copy before the deletion is named by the time it was made.
    const QRegularExpression deletion(QStringLiteral(
        "^velmora-2026-12-16-\\d\\d\\.\\d\\d\\.\\d\\d-before-deleting-student-3\\.mdb$"));
    QCOMPARE(made.filter(deletion).size(), 1);
    expected << made.filter(deletion).first();
    const QRegularExpression import(
        QStringLiteral("^velmora-2026-12-16-\\d\\d\\.\\d\\d\\.\\d\\d-before-import\\.mdb$"));
    QCOMPARE(made.filter(import).size(), 1);
    expected << made.filter(import).first();
    expected.sort();
    QCOMPARE(made, expected);
}

void TestBackup::endOfARunWithChangesCopiesTheDaysLastState()
{
    const QString end = copyPath("2026-12-16-end");
    // A run that only reads leaves no copy.
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(db->engine().readTable(QStringLiteral("Sections")));
    db->close();
    QVERIFY(!db->isConnected());
    QVERIFY(!QFileInfo::exists(m_folder));

    // A run that changes the file: its last state, the day's copy holding
    // the state before.
    const int before = sections();
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(addSection(*db, "Шахматы"));
    VERIFY_ENGINE(addSection(*db, "Танцы"));
    QVERIFY(!QFileInfo::exists(end));
    db.reset();
    QCOMPARE(copies(), QStringList({"velmora-2026-12-16-end.mdb", "velmora-2026-12-16.mdb"}));
    QCOMPARE(querySql(end, "SELECT count(*) FROM Sections").toInt(), before + 2);
    QCOMPARE(querySql(copyPath("2026-12-16"), "SELECT count(*) FROM Sections").toInt(), before);
    QCOMPARE(querySql(end, "PRAGMA integrity_check"), QStringLiteral("ok"));

    // A later run that changes nothing leaves the end copy alone; one that
    // changes the file puts its own in its place.
    const QByteArray first = testsupport::fileContents(end);
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(db->engine().readTable(QStringLiteral("Sections")));
    db.reset();
    QVERIFY(testsupport::fileContents(end) == first);
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(addSection(*db, "Хор"));
    db.reset();
    QCOMPARE(copies(), QStringList({"velmora-2026-12-16-end.mdb", "velmora-2026-12-16.mdb"}));
    QCOMPARE(querySql(end, "SELECT count(*) FROM Sections").toInt(), before + 3);

    // A run that ends the next day without a change that day: the end copy
    // is the last state of the day it was changed on.
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(addSection(*db, "Лыжи"));
    m_today = m_today.addDays(1);
    db.reset();
    QCOMPARE(copies(), QStringList({"velmora-2026-12-16-end.mdb", "velmora-2026-12-16.mdb"}));
    QCOMPARE(querySql(end, "SELECT count(*) FROM Sections").toInt(), before + 4);
    QCOMPARE(m_told, QStringList());
    QCOMPARE(m_toldAtEnd, QStringList());
}

void TestBackup::endCopyThatCannotBeMadeIsToldAndTheConnectionCloses()
{
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(addSection(*db, "Шахматы"));
    const int after = sections();
    // The day's copy named first: what comes after concerns the end copy.
    db->backup().finishDayCopy();
    // The folder of the copies gone meanwhile, a file in its place.
    QVERIFY(QDir(m_folder).removeRecursively());
    QFile blocker(m_folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    db->close();
    QVERIFY(!db->isConnected());
    QCOMPARE(m_toldAtEnd,
             QStringList{QStringLiteral("No copy of the day's last state could be made: the "
                                        "folder '%1' cannot be made: a file of that name is in "
                                        "the way. The changes are saved in the file all the same")
                             .arg(m_folder)});
    QCOMPARE(m_told, QStringList());
    QCOMPARE(sections(), after);
    // Nothing is told again as the connection goes.
    db.reset();
    QCOMPARE(m_toldAtEnd.size(), 1);
}

void TestBackup::copyBeforeADeletionHoldsTheFileAsItWas()
{
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    const QString students = querySql(m_path, "SELECT count(*) FROM Student");
    VERIFY_ENGINE(db->copyBeforeDeletion(QStringLiteral("student-2")));
    VERIFY_ENGINE(db->engine().deleteRow(QStringLiteral("Student"), QStringLiteral("ID"), 2));
    db->backup().finishDayCopy();

    const QStringList made = copies();
    QCOMPARE(made.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^velmora-2026-12-16-\\d\\d\\.\\d\\d\\.\\d\\d-"
                                               "before-deleting-student-2\\.mdb$"))
                 .match(made.first())
                 .hasMatch(),
             qPrintable(made.first()));
    // The day's copy, made before the deletion as the day's first change.
    QCOMPARE(made.last(), QStringLiteral("velmora-2026-12-16.mdb"));
    const QString copy = m_folder + u'/' + made.first();
    QCOMPARE(querySql(copy, "SELECT count(*) FROM Student WHERE ID = 2"), QStringLiteral("1"));
    QCOMPARE(querySql(copy, "SELECT count(*) FROM Student"), students);
    QCOMPARE(querySql(m_path, "SELECT count(*) FROM Student WHERE ID = 2"), QStringLiteral("0"));
    QCOMPARE(querySql(copy, "PRAGMA integrity_check"), QStringLiteral("ok"));

    // The student deleted again from a file put back (in the same second, or
    // the next): both copies are kept.
    VERIFY_ENGINE(db->copyBeforeDeletion(QStringLiteral("student-2")));
    VERIFY_ENGINE(db->copyBeforeDeletion(QStringLiteral("student-2")));
    QCOMPARE(copies().filter(QStringLiteral("-before-deleting-student-2")).size(), 3);
}

void TestBackup::deletionWithoutItsCopyIsRefused()
{
    QFile blocker(m_folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    EXPECT_ENGINE_ERROR(db->copyBeforeDeletion(QStringLiteral("student-2")),
                        QStringLiteral("No copy of the file could be made before the deletion: "
                                       "the folder '%1' cannot be made: a file of that name is in "
                                       "the way. Nothing was deleted")
                            .arg(m_folder));
    // The copy is no change of the file: nothing is owed at the end.
    QVERIFY(!db->backup().isEndCopyDue());
    QVERIFY(QFileInfo(m_folder).isFile());
    QCOMPARE(m_told, QStringList());
}

void TestBackup::copyBeforeAnImportHoldsTheFileAsItWas()
{
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    const QString students = querySql(m_path, "SELECT count(*) FROM Student");
    VERIFY_ENGINE(db->copyBeforeImport());
    VERIFY_ENGINE(db->engine().insertRow(QStringLiteral("Student"), {QStringLiteral("Surnames")},
                                         {Value::text(QStringLiteral("Новиков"))}));
    QStringList made = copies();
    QCOMPARE(made.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^velmora-2026-12-16-\\d\\d\\.\\d\\d\\.\\d\\d-"
                                               "before-import\\.mdb$"))
                 .match(made.first())
                 .hasMatch(),
             qPrintable(made.first()));
    QCOMPARE(querySql(m_folder + u'/' + made.first(), "SELECT count(*) FROM Student"), students);

    // A second import within the same second keeps both copies.
    VERIFY_ENGINE(db->copyBeforeImport());
    VERIFY_ENGINE(db->copyBeforeImport());
    QCOMPARE(copies().filter(QStringLiteral("-before-import")).size(), 3);
}

void TestBackup::importWithoutItsCopyIsRefused()
{
    QFile blocker(m_folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    EXPECT_ENGINE_ERROR(db->copyBeforeImport(),
                        QStringLiteral("No copy of the file could be made before the import: "
                                       "the folder '%1' cannot be made: a file of that name is in "
                                       "the way. Nothing was imported")
                            .arg(m_folder));
    QVERIFY(!db->backup().isEndCopyDue());
}

void TestBackup::failureIsToldOnceAndTheChangeGoesAhead()
{
    // A file where the folder should be: no copy can be made.
    QFile blocker(m_folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    const int before = querySql(m_path, "SELECT count(*) FROM Sections").toInt();
    VERIFY_ENGINE(addSection(*db, "Шахматы"));
    QCOMPARE(m_told, QStringList{QStringLiteral("No backup of the day could be made: the folder "
                                                "'%1' cannot be made: a file of that name is in "
                                                "the way. The changes are saved all the same")
                                     .arg(m_folder)});
    VERIFY_ENGINE(addSection(*db, "Танцы"));
    m_today = m_today.addDays(1);
    VERIFY_ENGINE(addSection(*db, "Хор"));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(querySql(m_path, "SELECT count(*) FROM Sections").toInt(), before + 3);
    QVERIFY(QFileInfo(m_folder).isFile());
}

void TestBackup::folderThatCannotBeWrittenSaysWhy()
{
    // The folder of the copies is there, and another user may not write in
    // it; the database and its folder that user may write.
    QVERIFY(QDir().mkpath(m_folder));
    QCOMPARE(::chmod(QFile::encodeName(m_work->path()).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_path).constData(), 0666), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0555), 0);
    const QString expected =
        QStringLiteral("No backup of the day could be made: The file '%1.part' cannot be made: "
                       "velmora may not write in its folder. The changes are saved all the same")
            .arg(copyPath("2026-12-16"));
    const int before = sections();

    const int code = runAsAnotherUser([&] {
        try {
            auto db = connect();
            addSection(*db, "Шахматы");
        } catch (const engine::EngineError& e) {
            std::fprintf(stderr, "the change failed: %s\n", e.what());
            return 2;
        }
        if (m_told != QStringList{expected}) {
            std::fprintf(stderr, "told: %s\n", qPrintable(m_told.join(u'|')));
            return 1;
        }
        return 0;
    });
    QCOMPARE(code, 0);
    QCOMPARE(sections(), before + 1);
    QCOMPARE(copies(), QStringList());
}

void TestBackup::lockAtTheDaysFirstChangeWaitsOnceAndSaysSo_data()
{
    QTest::addColumn<int>("lock"); // of the other program, while the day's first change is posted
    QTest::addColumn<bool>("folderBlocked"); // a file where the folder of the copies should be
    QTest::addColumn<bool>("copiedAtFirst"); // the day's copy made at the first change
    // The copy reads beside the other program's write lock; the change waits.
    QTest::newRow("a write lock") << int(testsupport::OtherProgramsLock::Write) << false << true;
    // The copy waits, and the change would wait as long: one wait is had.
    QTest::newRow("a lock that keeps readers out")
        << int(testsupport::OtherProgramsLock::Exclusive) << false << false;
    // The copy fails by itself, and the change that fails after it is not
    // said to be saved.
    QTest::newRow("a write lock, and no folder for the copies")
        << int(testsupport::OtherProgramsLock::Write) << true << false;
}

void TestBackup::lockAtTheDaysFirstChangeWaitsOnceAndSaysSo()
{
    QFETCH(int, lock);
    QFETCH(bool, folderBlocked);
    QFETCH(bool, copiedAtFirst);
    if (folderBlocked) {
        QFile blocker(m_folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    // As the program does once its first screen is shown.
    VERIFY_ENGINE(db->finishCheck());
    const int before = sections();

    auto other = std::make_unique<testsupport::OtherProgramsLock>(
        m_path, testsupport::OtherProgramsLock::Kind(lock));
    QVERIFY(other->isHeld());
    QElapsedTimer took;
    took.start();
    EXPECT_ENGINE_ERROR(addSection(*db, "Шахматы"),
                        QStringLiteral("The database is locked by another program; nothing was "
                                       "done. Try again in a moment"));
    const qint64 ms = took.elapsed();
    QVERIFY2(ms < 2 * engine::kBusyTimeoutMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    db->backup().finishDayCopy();
    QCOMPARE(m_told, QStringList());
    if (!folderBlocked)
        QCOMPARE(copies(), copiedAtFirst ? QStringList{"velmora-2026-12-16.mdb"} : QStringList());
    QCOMPARE(db->backup().isDue(), !copiedAtFirst);
    other.reset();
    QCOMPARE(sections(), before);

    // At the next change, the lock gone, the copy is made (or fails, and that
    // is told now), before the change.
    VERIFY_ENGINE(addSection(*db, "Танцы"));
    db->backup().finishDayCopy();
    QCOMPARE(sections(), before + 1);
    if (folderBlocked) {
        QCOMPARE(m_told, QStringList{QStringLiteral("No backup of the day could be made: the "
                                                    "folder '%1' cannot be made: a file of that "
                                                    "name is in the way. The changes are saved "
                                                    "all the same")
                                         .arg(m_folder)});
    } else {
        QCOMPARE(m_told, QStringList());
        QCOMPARE(copies(), QStringList{"velmora-2026-12-16.mdb"});
        QCOMPARE(querySql(copyPath("2026-12-16"), "SELECT count(*) FROM Sections").toInt(), before);
    }
    QVERIFY(!db->backup().isDue());
}

void TestBackup::leftoversOfAKilledCopyAreRemoved()
{
    // Another run of the program, the day before, is killed while its copy
    // waits to read the file behind another program's lock: it leaves the
    // partial file it had begun.
    m_today = QDate(2026, 12, 15);
    const QString leftover = copyPath("2026-12-15") + QStringLiteral(".part");
    int toChild[2], fromChild[2];
    QVERIFY(::pipe(toChild) == 0 && ::pipe(fromChild) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        char go = 0;
        try {
            auto db = connect();
            db->finishCheck();
            if (::write(fromChild[1], "c", 1) != 1 || ::read(toChild[0], &go, 1) != 1)
                ::_exit(3);
            addSection(*db, "Шахматы");
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char connected = 0;
    QCOMPARE(::read(fromChild[0], &connected, 1), ssize_t(1));
    {
        testsupport::OtherProgramsLock other(m_path, testsupport::OtherProgramsLock::Exclusive);
        QVERIFY(other.isHeld());
        QCOMPARE(::write(toChild[1], "g", 1), ssize_t(1));
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(leftover) && waited.elapsed() < engine::kBusyTimeoutMs / 2)
            QTest::qWait(5);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
    }
    ::close(toChild[1]);
    ::close(fromChild[0]);
    QVERIFY2(QFileInfo::exists(leftover), "the copy was not cut short");
    // A kill while the copy writes leaves the copy's journal beside it too;
    // and the end of a run may be cut short in its copy as well.
    QFile journal(leftover + QStringLiteral("-journal"));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write(QByteArray(512, '\x5a'));
    journal.close();
    QVERIFY(QFile::copy(leftover, copyPath("2026-12-15-end") + QStringLiteral(".part")));

    // Today's first change makes today's copy, and nothing of the other is left.
    m_today = QDate(2026, 12, 16);
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(addSection(*db, "Танцы"));
    db->backup().finishDayCopy();
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
             QStringList{"velmora-2026-12-16.mdb"});
    QCOMPARE(querySql(copyPath("2026-12-16"), "PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(m_told, QStringList());
}

void TestBackup::readOnlyFileIsNotCopied()
{
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect(true));
    // The change itself is refused here, so there is nothing to back up: no folder appears and no
    // failure of the backup is reported.
    EXPECT_ENGINE_ERROR(
        addSection(*db, "Шахматы"),
        QStringLiteral("The database can only be read (the settings open the file '%1' for "
                       "reading only); changes cannot be saved")
            .arg(m_path));
    QVERIFY(!QFileInfo::exists(m_folder));
    QCOMPARE(m_told, QStringList());
}

void TestBackup::copyFoundDamagedIsRemovedAndTheFailureTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("copy");    // the name the damaged copy was to have
    QTest::addColumn<QString>("message"); // what is told, %1 for what was found wrong
    QTest::newRow("the day's") << "day"
                               << "velmora-2026-12-16.mdb"
                               << "No backup of the day could be made: %1. The changes are saved "
                                  "all the same";
    QTest::newRow("the end's") << "end"
                               << "velmora-2026-12-16-end.mdb"
                               << "No copy of the day's last state could be made: %1. The "
                                  "changes are saved in the file all the same";
    QTest::newRow("before a deletion")
        << "deletion"
        << "before-deleting-student-2.mdb"
        << "No copy of the file could be made before the deletion: %1. Nothing was deleted";
    QTest::newRow("before an import")
        << "import"
        << "before-import.mdb"
        << "No copy of the file could be made before the import: %1. Nothing was imported";
}

void TestBackup::copyFoundDamagedIsRemovedAndTheFailureTold()
{
    QFETCH(QString, kind);
    QFETCH(QString, copy);
    QFETCH(QString, message);
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    // A disk that garbles what is written: every page of the copy after the
    // first, of the copy of this kind only, comes out as ones.
    QString damagedPath;
    db->backup().setCopyWriter([&](engine::Connection& conn, const QString& path) {
        conn.copyTo(path);
        if (!path.endsWith(copy + QStringLiteral(".part")))
            return;
        damagedPath = path.chopped(5);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 page = querySql(m_path, "PRAGMA page_size").toLongLong();
        QVERIFY(file.size() > page);
        QVERIFY(file.seek(page));
        QCOMPARE(file.write(QByteArray(file.size() - page, '\xff')), file.size() - page);
    });

    const int before = sections();
    QString told;
    if (kind == QLatin1String("day")) {
        VERIFY_ENGINE(addSection(*db, "Шахматы"));
        QCOMPARE(sections(), before + 1); // the change goes ahead all the same
        db->backup().finishDayCopy();
        QCOMPARE(m_told.size(), 1);
        told = m_told.front();
    } else if (kind == QLatin1String("end")) {
        VERIFY_ENGINE(addSection(*db, "Шахматы"));
        db->close();
        QCOMPARE(m_toldAtEnd.size(), 1);
        told = m_toldAtEnd.front();
        QCOMPARE(sections(), before + 1);
    } else {
        try {
            if (kind == QLatin1String("deletion"))
                db->copyBeforeDeletion(QStringLiteral("student-2"));
            else
                db->copyBeforeImport();
        } catch (const engine::EngineError& e) {
            told = e.message();
        }
    }
    QVERIFY2(!damagedPath.isEmpty(), "no copy of the kind was written");
    const QString found = QStringLiteral("the copy '%1' was found damaged after it was written "
                                         "and was removed: ")
                              .arg(damagedPath);
    const QStringList parts = message.split(QStringLiteral("%1"));
    QVERIFY2(told.startsWith(parts.front() + found) && told.endsWith(parts.back()),
             qPrintable(told));
    // What was found wrong is said.
    QVERIFY2(told.size() > parts.front().size() + found.size() + parts.back().size(),
             qPrintable(told));
    // Nothing of the damaged copy is left; the others are whole.
    for (const QString& left : QDir(m_folder).entryList(QDir::Files | QDir::Hidden)) {
        QVERIFY2(!left.contains(copy), qPrintable(left));
        QCOMPARE(querySql(m_folder + u'/' + left, "PRAGMA integrity_check"), QStringLiteral("ok"));
    }
}

data::CopyWriter TestBackup::lockingWriter(std::unique_ptr<testsupport::OtherProgramsLock>& lock,
                                           bool damage, int& written)
{
    return [this, &lock, damage, &written](engine::Connection& conn, const QString& path) {
        conn.copyTo(path);
        static const QRegularExpression dayStart(
            QStringLiteral("/velmora-\\d{4}-\\d\\d-\\d\\d\\.mdb\\.part$"));
        if (!dayStart.match(path).hasMatch())
            return;
        ++written;
        if (damage) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 page = querySql(m_path, "PRAGMA page_size").toLongLong();
            QVERIFY(file.size() > page);
            QVERIFY(file.seek(page));
            QCOMPARE(file.write(QByteArray(file.size() - page, '\xff')), file.size() - page);
        }
        lock = std::make_unique<testsupport::OtherProgramsLock>(
            path, testsupport::OtherProgramsLock::Exclusive);
        QVERIFY(lock->isHeld());
    };
}

void TestBackup::changeGoesAheadWhileTheDaysCopyIsChecked()
{
    std::unique_ptr<testsupport::OtherProgramsLock> lock;
    int written = 0;
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    db->backup().setCopyWriter(lockingWriter(lock, false, written));
    const int before = sections();

    // The check of the copy cannot read it yet; the change does not wait
    // for it.
    VERIFY_ENGINE(addSection(*db, "Шахматы"));
    QCOMPARE(sections(), before + 1);
    QVERIFY(lock);
    QCOMPARE(copies(), QStringList{"velmora-2026-12-16.mdb.part"});
    QVERIFY(!db->backup().isDue());
    // A second change while the check runs makes no second copy.
    VERIFY_ENGINE(addSection(*db, "Танцы"));
    QCOMPARE(written, 1);
    QCOMPARE(copies(), QStringList{"velmora-2026-12-16.mdb.part"});

    // Its check done, the copy is named and whole, the file as it was
    // before the day's first change.
    lock->release();
    db->backup().finishDayCopy();
    QCOMPARE(copies(), QStringList{"velmora-2026-12-16.mdb"});
    QCOMPARE(querySql(copyPath("2026-12-16"), "PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(querySql(copyPath("2026-12-16"), "SELECT count(*) FROM Sections").toInt(), before);
    QCOMPARE(written, 1);
    QCOMPARE(m_told, QStringList());
}

void TestBackup::damagedDayCopyIsToldOnceAfterTheChangeOnTheCallersThread()
{
    std::unique_ptr<testsupport::OtherProgramsLock> lock;
    int written = 0;
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    db->backup().setCopyWriter(lockingWriter(lock, true, written));
    QList<int> sectionsWhenTold;
    QList<QThread*> threadsTold;
    db->backup().setFailureHandler([&](const QString& message) {
        m_told << message;
        sectionsWhenTold << sections();
        threadsTold << QThread::currentThread();
    });
    const int before = sections();

    VERIFY_ENGINE(addSection(*db, "Шахматы"));
    QVERIFY(lock);
    QCOMPARE(m_told, QStringList()); // not found damaged yet
    lock->release();
    db->backup().finishDayCopy();
    VERIFY_ENGINE(addSection(*db, "Танцы")); // not tried again that day
    db->close();

    QCOMPARE(m_told.size(), 1);
    const QString found = QStringLiteral("No backup of the day could be made: the copy '%1' was "
                                         "found damaged after it was written and was removed: ")
                              .arg(copyPath("2026-12-16"));
    QVERIFY2(m_told.front().startsWith(found), qPrintable(m_told.front()));
    QVERIFY2(m_told.front().endsWith(QStringLiteral("The changes are saved all the same")),
             qPrintable(m_told.front()));
    QCOMPARE(sectionsWhenTold, QList<int>{before + 1});
    QCOMPARE(threadsTold, QList<QThread*>{QThread::currentThread()});
    QCOMPARE(m_toldAtEnd, QStringList());
    QCOMPARE(written, 1);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList{"velmora-2026-12-16-end.mdb"});
}

void TestBackup::endWaitsForTheDaysCheckAndTellsItsFailure()
{
    std::unique_ptr<testsupport::OtherProgramsLock> lock;
    int written = 0;
    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    db->backup().setCopyWriter(lockingWriter(lock, true, written));
    const int before = sections();

    VERIFY_ENGINE(addSection(*db, "Шахматы"));
    QVERIFY(lock);
    lock->release();
    // The check may still be reading the copy: the end waits for its
    // answer, and tells it as it tells its own failures, at once.
    db->close();
    QCOMPARE(m_told, QStringList());
    QCOMPARE(m_toldAtEnd.size(), 1);
    QVERIFY2(m_toldAtEnd.front().startsWith(
                 QStringLiteral("No backup of the day could be made: the copy '%1' was found "
                                "damaged after it was written and was removed: ")
                     .arg(copyPath("2026-12-16"))),
             qPrintable(m_toldAtEnd.front()));
    QCOMPARE(sections(), before + 1);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList{"velmora-2026-12-16-end.mdb"});
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
