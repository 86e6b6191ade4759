// The file is kept safe: a damaged file is found, by a request or by the check
// that runs beside the first reads, and never written again; a file moved,
// deleted or replaced while open (renamed over, or copied over in place) is
// not written and says which; a file that cannot be opened says why; a wait
// for another program's lock is told.

#include "Connection.h"
#include "DatabaseFormat.h"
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

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace enginetest;
using engine::Value;
using testsupport::execSql;
using testsupport::fileContents;
using testsupport::querySql;

namespace {

// The tests compare this text in full, so it has to follow the engine's wording exactly. The
// backup folder is named beside the file: for /tmp/a/velmora.mdb it is /tmp/a/velmora-backups.
// Both values go into one arg() call, so a "%2" inside a path is not taken for a placeholder.
QString damaged(const QString& path)
{
    return QStringLiteral("The file '%1' is damaged; velmora saves nothing more to it. Restore "
                          "it from a backup in the folder '%2'")
        .arg(path, QFileInfo(path).dir().filePath(QStringLiteral("velmora-backups")));
}

// What a step raised: its message, and whether it was the damaged-file error;
// "<nothing>" when it raised nothing.
struct Raised
{
    // The default makes a write that wrongly succeeds fail its comparison with readable text.
    QString message = QStringLiteral("<nothing>");
    bool damagedFile = false;
    bool databaseError = false;
};

// The first matching handler wins, so the handlers run from the narrowest error to the broadest;
// with DatabaseError first, a damaged file could be reported with damagedFile false. Exceptions of
// other types pass through to the caller.
Raised raisedBy(const std::function<void()>& step)
{
    Raised r;
    try {
        step();
    } catch (const engine::DamagedFileError& e) {
        r = {e.message(), true, true};
    } catch (const engine::DatabaseError& e) {
        r = {e.message(), false, true};
    } catch (const engine::EngineError& e) {
        r = {e.message(), false, false};
    }
    return r;
}

// Every kind of write the program makes.
const struct
{
    const char* what;
    std::function<void(engine::Connection&)> step;
} kWrites[] = {
    {"insertRow",
     [](engine::Connection& c) {
         // lockWaitIsTold takes this entry as kWrites[0] and expects it to succeed on a whole,
         // unlocked file, so it has to stay first.
         c.insertRow("Sections", {"Title"}, {Value::text(QStringLiteral("Шахматы"))});
     }},
    {"updateRow",
     [](engine::Connection& c) {
         // The change carries the old value beside the new one, so the row is read first. Sections
         // is not among the tables the tests damage; otherwise the error could come from this read
         // and not from the write.
         const engine::ResultSet rs = c.readTable("Sections");
         c.updateRow("Sections", "ID", 1,
                     {{"Title", engine::FieldKind::WideString,
                       rs.cells[size_t(rs.indexOf("Title"))].value(0),
                       Value::text(QStringLiteral("Другое"))}});
     }},
    {"deleteRow", [](engine::Connection& c) { c.deleteRow("Activity", "ID", 1); }},
    {"execute",
     [](engine::Connection& c) {
         c.execute(engine::statementText(statements::studentInsert(QStringList(10, "x"))));
     }},
    {"transaction",
     [](engine::Connection& c) { c.transaction([&c] { c.deleteRow("Activity", "ID", 2); }); }},
};

// SQLite's change counter in the header of the file, moved on by every write.
quint32 changeCounter(const QString& path)
{
    const QByteArray header = fileContents(path).left(28);
    if (header.size() < 28)
        return 0;
    const auto byte = [&header](int i) { return quint32(quint8(header[i])); };
    return byte(24) << 24 | byte(25) << 16 | byte(26) << 8 | byte(27);
}

} // namespace

// Each test works on its own DatabaseCopy, so a file damaged, moved or deleted in one test does
// not reach the next. Qt Test pairs a slot with the slot of the same name ending in _data and runs
// it once for each row.
class TestFileSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void damagedFileIsNeverWritten_data();
    void damagedFileIsNeverWritten();
    void deferredCheckRunsBeforeTheFirstWrite();
    void movedDeletedOrReplacedFileIsNotWritten_data();
    void movedDeletedOrReplacedFileIsNotWritten();
    void unopenableFileSaysWhy_data();
    void unopenableFileSaysWhy();
    void lockWaitIsTold();

private:
    DatabaseTemplate m_template;
};

void TestFileSafety::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, which all copy from the template.
    QVERIFY(m_template.make());
}

void TestFileSafety::damagedFileIsNeverWritten_data()
{
    QTest::addColumn<QStringList>("damage"); // tables and indexes whose pages are overwritten
    QTest::addColumn<QString>("reading");    // the table whose read meets it; empty: none does
    QTest::newRow("a table") << QStringList{"Parents"} << "Parents";
    // Only one of the two damaged tables is read; the message names the file and not the table, so
    // the expected text is the same as for one.
    QTest::newRow("two tables") << QStringList{"Parents", "Activity"} << "Activity";
    QTest::newRow("an index no read uses") << QStringList{"Activity_ID_event"} << "";
}

void TestFileSafety::damagedFileIsNeverWritten()
{
    QFETCH(QStringList, damage);
    QFETCH(QString, reading);

    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    QVERIFY(testsupport::damagePages(file.path(), damage));
    // Taken after the damage and before the opening, so that a byte changed by opening, reading or
    // checking shows up too.
    const QByteArray before = fileContents(file.path());

    {
        // The connection lives in this inner block so that it is closed before the file is
        // compared; a write put off until closing is then caught as well.
        std::unique_ptr<engine::Connection> conn;
        VERIFY_ENGINE(conn = file.open());
        // Opening does not notice the damage, so the read-only state seen further down comes from
        // the reads or the check.
        QVERIFY(!conn->isReadOnly());
        conn->startCheck();
        // What is whole still reads.
        VERIFY_ENGINE(conn->readTable("Student"));
        if (!reading.isEmpty()) {
            // The check may be running beside this read, and the error has to be the same
            // whichever of them meets the damage first.
            const Raised r = raisedBy([&] { conn->readTable(reading); });
            QCOMPARE(r.message, damaged(file.path()));
            QVERIFY(r.damagedFile);
        }
        // The check finds it too, also where no read met it.
        const Raised check = raisedBy([&] { conn->finishCheck(); });
        // The error is raised here even when a read has already reported it.
        QCOMPARE(check.message, damaged(file.path()));
        QVERIFY(conn->isDamaged());
        QVERIFY(conn->isReadOnly());
        QCOMPARE(conn->readOnlyReason(),
                 QStringLiteral("the file '%1' is damaged").arg(file.path()));
        // Columns read from now on cannot be written.
        const engine::ResultSet sections = conn->readTable("Sections");
        // Sections itself is whole: the flag follows the state of the connection, not that of the
        // table.
        for (const engine::ColumnInfo& c : sections.columns)
            QVERIFY2(!c.writable, qPrintable(c.name));

        for (const auto& w : kWrites) {
            const Raised r = raisedBy([&] { w.step(*conn); });
            // The name of the write is put before both texts, so a failure tells which entry it
            // was, as in "deleteRow <nothing>".
            QCOMPARE(QString::fromLatin1(w.what) + u' ' + r.message,
                     QString::fromLatin1(w.what) + u' ' + damaged(file.path()));
            QVERIFY(r.damagedFile);
        }
    }
    QVERIFY2(fileContents(file.path()) == before, "the damaged file was written");
    // The folder must hold the database alone; a backup folder or a side file left behind would
    // appear in this list.
    QCOMPARE(QDir(file.folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"velmora.mdb"});
}

void TestFileSafety::deferredCheckRunsBeforeTheFirstWrite()
{
    // Damage that only the check finds: no read meets it.
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    QVERIFY(testsupport::damagePages(file.path(), {QStringLiteral("Activity_ID_event")}));
    const QByteArray before = fileContents(file.path());
    {
        std::unique_ptr<engine::Connection> conn;
        VERIFY_ENGINE(conn = file.open());
        // From here the check is pending but not started, and the read below must neither need it
        // nor meet the damage.
        conn->deferCheck();
        QVERIFY(!conn->isCheckFinished());
        VERIFY_ENGINE(conn->readTable("Activity"));
        // Not begun by anyone, the check is made before the first write.
        for (const auto& w : kWrites) {
            // The first pass, insertRow, sets the check off, although Sections has no damage of
            // its own; the later passes meet a connection already known to be damaged.
            const Raised r = raisedBy([&] { w.step(*conn); });
            QCOMPARE(QString::fromLatin1(w.what) + u' ' + r.message,
                     QString::fromLatin1(w.what) + u' ' + damaged(file.path()));
        }
        QVERIFY(conn->isDamaged());
        // Neither startCheck nor finishCheck was called, so the write itself must have brought the
        // check to its end.
        QVERIFY(conn->isCheckFinished());
    }
    QVERIFY2(fileContents(file.path()) == before, "the damaged file was written");
}

void TestFileSafety::movedDeletedOrReplacedFileIsNotWritten_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("moved") << "moved";
    QTest::newRow("deleted") << "deleted";
    // Another valid file put in its place by another program, so that
    // SQLite finds a database there as before: renamed over it (a new file
    // at the path), or copied over it in place (the same file, its contents
    // replaced), from a copy made before the last change or from another
    // group's file at the same count of changes.
    QTest::newRow("replaced by another file renamed over it") << "renamed over";
    QTest::newRow("overwritten in place by an earlier copy") << "earlier copy";
    QTest::newRow("overwritten in place by another file as far on") << "another file";
}

void TestFileSafety::movedDeletedOrReplacedFileIsNotWritten()
{
    QFETCH(QString, how);
    const DatabaseCopy file(m_template, true);
    const DatabaseCopy other(m_template, true);
    QVERIFY(file.isValid() && other.isValid());
    const QString earlier = other.folder() + QStringLiteral("/earlier.mdb");
    QVERIFY(QFile::copy(file.path(), earlier));
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    VERIFY_ENGINE(conn->readTable("Student"));
    VERIFY_ENGINE(kWrites[0].step(*conn));
    // The other group's file has had as many changes as this one.
    QVERIFY(execSql(other.path(), "UPDATE Student SET Phone = 'другой' WHERE ID = 2"));
    if (how == u"another file")
        QCOMPARE(changeCounter(other.path()), changeCounter(file.path()));

    const QString moved = file.folder() + QStringLiteral("/elsewhere.mdb");
    struct stat opened
    {
    };
    QCOMPARE(::stat(QFile::encodeName(file.path()).constData(), &opened), 0);
    if (how == u"moved") {
        QVERIFY(QFile::rename(file.path(), moved));
    } else if (how == u"deleted") {
        QVERIFY(QFile::remove(file.path()));
    } else {
        QProcess replacer;
        if (how == u"renamed over")
            replacer.start(QStringLiteral("mv"), {other.path(), file.path()});
        else
            replacer.start(QStringLiteral("cp"),
                           {how == u"earlier copy" ? earlier : other.path(), file.path()});
        QVERIFY(replacer.waitForFinished(10000));
        QCOMPARE(replacer.exitCode(), 0);
        struct stat now
        {
        };
        QCOMPARE(::stat(QFile::encodeName(file.path()).constData(), &now), 0);
        QCOMPARE(now.st_ino == opened.st_ino, how != u"renamed over");
    }
    const QString elsewhere = how == u"moved" ? moved : file.path();
    const QByteArray before = fileContents(elsewhere);

    const bool replaced = how != u"moved" && how != u"deleted";
    const QString message =
        replaced ? QStringLiteral("The file '%1' was replaced by another file while velmora was "
                                  "running; changes cannot be saved")
                       .arg(file.path())
                 : QStringLiteral("The file '%1' was moved or deleted while velmora was "
                                  "running; changes cannot be saved")
                       .arg(file.path());
    // What is there still reads, and is not taken for damage.
    const Raised read = raisedBy([&] { conn->readTable("Activity"); });
    QCOMPARE(read.message, QStringLiteral("<nothing>"));
    for (const auto& w : kWrites) {
        const Raised r = raisedBy([&] { w.step(*conn); });
        QCOMPARE(QString::fromLatin1(w.what) + u' ' + r.message,
                 QString::fromLatin1(w.what) + u' ' + message);
    }
    QVERIFY(!conn->isDamaged());
    QCOMPARE(conn->isReplaced(), replaced);
    if (replaced) {
        QVERIFY(conn->isReadOnly());
        QCOMPARE(conn->readOnlyReason(),
                 QStringLiteral("the file '%1' was replaced by another file").arg(file.path()));
    }
    conn.reset();
    if (how != u"deleted")
        QVERIFY2(fileContents(elsewhere) == before, "the file was written");
}

void TestFileSafety::unopenableFileSaysWhy_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("cause");
    QTest::newRow("path too long") << "long"
                                   << "its name or the path of its folder is too long";
    QTest::newRow("folder without access") << "no access"
                                           << "velmora has no access to it or to its folder";
}

void TestFileSafety::unopenableFileSaysWhy()
{
    QFETCH(QString, why);
    QFETCH(QString, cause);
    const DatabaseCopy file(m_template, false);
    QVERIFY(file.isValid());

    QString path = file.path();
    if (why == u"long")
        path = file.folder() + u'/' + QString(300, u'д') + QStringLiteral(".mdb");
    const QString message = QStringLiteral("The file '%1' cannot be opened: %2").arg(path, cause);
    const QString settings = testsupport::settingsFor(path);
    if (why == u"long") {
        const Raised r = raisedBy([&] { engine::Connection::open(settings, "Admin", ""); });
        QCOMPARE(r.message, message);
        QVERIFY(r.databaseError);
        return;
    }
    // Root may read any folder: the attempt is made by "nobody".
    QCOMPARE(::chmod(QFile::encodeName(file.folder()).constData(), 0700), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        const Raised r = raisedBy([&] { engine::Connection::open(settings, "Admin", ""); });
        ::_exit(r.message == message && r.databaseError ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QVERIFY2(WEXITSTATUS(status) != 255, "the child could not drop its privileges");
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestFileSafety::lockWaitIsTold()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    QStringList told;
    conn->setWaitHandler([&told](bool waiting) { told << (waiting ? "wait" : "answer"); });

    // Without a lock nothing waits.
    VERIFY_ENGINE(kWrites[0].step(*conn));
    // The list is still empty here, so what it holds at the end belongs to the locked write alone.
    QCOMPARE(told, QStringList());

    QProcess holder;
    holder.start(QStringLiteral(ENGINE_TEST_HELPER),
                 {QStringLiteral("hold-write-lock"), file.path()});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(10000));
    // The helper prints this line once it holds the lock; writing before that could succeed and
    // prove nothing.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
    // The write waits its full time and fails; the wait is told once, at its
    // start, and its end once the answer is there.
    QElapsedTimer waited;
    waited.start();
    const Raised r = raisedBy([&] { kWrites[0].step(*conn); });
    // The 500 ms are slack for timing: with a timeout of 5000 ms, a wait of 4500 ms would pass.
    QVERIFY(waited.elapsed() >= engine::kBusyTimeoutMs - 500);
    QCOMPARE(r.message, QStringLiteral("The database is locked by another program; nothing was "
                                       "done. Try again in a moment"));
    QCOMPARE(told, QStringList({"wait", "answer"}));
    // The helper is let go only after the write has failed, so the lock is held for the whole
    // wait.
    holder.write("\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFileSafety)
#include "tst_file_safety.moc"
