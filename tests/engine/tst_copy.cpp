// A copy of the file (Connection::copyTo) is the whole database of one moment:
// never torn by another program writing meanwhile, of the moment the reads
// made together see, with what a file in write-ahead mode holds in its log;
// a damaged file is not copied, and the copy leaves no lock behind.

#include "Connection.h"
#include "EngineError.h"
#include "EngineFixture.h"
#include "FileCheck.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using namespace enginetest;
using testsupport::DirectFile;
using testsupport::execSql;
using testsupport::querySql;

namespace {

const QString kAddSection = QStringLiteral("INSERT INTO Sections (Title) VALUES ('Шахматы')");

} // namespace

class TestCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void copyWhileAnotherProgramWritesIsNeverTorn_data();
    void copyWhileAnotherProgramWritesIsNeverTorn();
    void copyWithinReadsMadeTogetherIsOfTheirMoment_data();
    void copyWithinReadsMadeTogetherIsOfTheirMoment();
    void copyOfAFileInWriteAheadModeHoldsItsLog();
    void damagedFileIsNotCopied();

private:
    DatabaseTemplate m_template;
};

void TestCopy::initTestCase()
{
    QVERIFY(m_template.make());
}

void TestCopy::copyWhileAnotherProgramWritesIsNeverTorn_data()
{
    // Where the copies go: beside the file, where the kernel copies the
    // bytes, or on a file system in memory, where it cannot and the blocks
    // are read and written.
    QTest::addColumn<QString>("elsewhere"); // empty: beside the file
    QTest::newRow("beside the file") << QString();
    QTest::newRow("on another file system") << QStringLiteral("/dev/shm");
}

void TestCopy::copyWhileAnotherProgramWritesIsNeverTorn()
{
    QFETCH(QString, elsewhere);
    const DatabaseCopy file(m_template, false);
    QVERIFY(file.isValid());
    std::unique_ptr<QTemporaryDir> other;
    QString folder = file.folder();
    if (!elsewhere.isEmpty()) {
        struct stat there
        {
        }, here{};
        if (::stat(QFile::encodeName(elsewhere).constData(), &there) != 0 ||
            ::stat(QFile::encodeName(folder).constData(), &here) != 0 ||
            there.st_dev == here.st_dev)
            QSKIP("no other file system to copy to");
        other = std::make_unique<QTemporaryDir>(elsewhere + QStringLiteral("/tst_copy-XXXXXX"));
        QVERIFY(other->isValid());
        folder = other->path();
    }
    // Some megabytes of students, more than one block of a copy read and
    // written, every page of which each of the other program's commits
    // writes.
    constexpr int kStudents = 60000;
    // Without the history of changes, which would record every student at
    // every commit and grow the file by megabytes each time: what is copied
    // here is the pages, whatever they hold.
    QVERIFY(execSql(file.path(), QStringLiteral("DROP TRIGGER Student_history_insert;"
                                                "DROP TRIGGER Student_history_update;")));
    QVERIFY(execSql(file.path(),
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                   "WHERE i < %1) INSERT INTO Student (Surnames, NameST, "
                                   "Where_lives, Phone) SELECT 'Фамилия ' || i, 'Имя', "
                                   "printf('%.80c', 'x'), '0' FROM n")
                        .arg(kStudents)));
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());

    QProcess writer;
    writer.start(QStringLiteral(ENGINE_TEST_HELPER),
                 {QStringLiteral("rewrite-forever"), file.path()});
    QVERIFY(writer.waitForStarted());
    QVERIFY(writer.waitForReadyRead(10000));
    QCOMPARE(writer.readLine().trimmed(), QByteArray("started"));

    // Each copy holds one of the other program's commits whole: one phone for
    // every student. Copies are made until they have met many commits.
    QSet<QString> phones;
    for (int i = 0; phones.size() < 30; ++i) {
        QVERIFY2(i < 2000, "the other program's commits came too seldom");
        const QString copy = QDir(folder).filePath(QStringLiteral("copy-%1.mdb").arg(i));
        VERIFY_ENGINE(conn->copyTo(copy));
        QCOMPARE(querySql(copy, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QCOMPARE(querySql(copy, QStringLiteral("SELECT count(*) FROM Student")),
                 QString::number(kStudents));
        QCOMPARE(querySql(copy, QStringLiteral("SELECT count(DISTINCT Phone) FROM Student")),
                 QStringLiteral("1"));
        phones.insert(querySql(copy, QStringLiteral("SELECT Phone FROM Student LIMIT 1")));
        QVERIFY(QFile::remove(copy));
    }
    writer.kill();
    QVERIFY(writer.waitForFinished(10000));
}

void TestCopy::copyWithinReadsMadeTogetherIsOfTheirMoment_data()
{
    QTest::addColumn<bool>("readFirst"); // a read made together comes before the copy
    QTest::newRow("after a read") << true;
    QTest::newRow("before any read") << false;
}

void TestCopy::copyWithinReadsMadeTogetherIsOfTheirMoment()
{
    QFETCH(bool, readFirst);
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    const QString copy = QDir(file.folder()).filePath(QStringLiteral("copy.mdb"));

    std::size_t sections = 0;
    QString refused;
    VERIFY_ENGINE(conn->readTogether([&] {
        if (readFirst)
            sections = conn->readTable(QStringLiteral("Sections")).rowCount;
        conn->copyTo(copy);
        // The reads made together still see one moment: another program
        // cannot write meanwhile.
        DirectFile other(file.path(), DirectFile::ReadWrite, 0);
        refused = other.exec(kAddSection);
        if (!readFirst)
            sections = conn->readTable(QStringLiteral("Sections")).rowCount;
    }));
    QVERIFY2(!refused.isEmpty(), "another program wrote within the reads made together");
    QCOMPARE(querySql(copy, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    QCOMPARE(querySql(copy, QStringLiteral("SELECT count(*) FROM Sections")),
             QString::number(sections));

    // Once they end, neither they nor the copy keep the file locked.
    DirectFile other(file.path(), DirectFile::ReadWrite, 0);
    QCOMPARE(other.exec(kAddSection), QString());
    // Nor does a copy made alone.
    const QString alone = QDir(file.folder()).filePath(QStringLiteral("alone.mdb"));
    VERIFY_ENGINE(conn->copyTo(alone));
    QCOMPARE(other.exec(kAddSection), QString());
    QCOMPARE(querySql(alone, QStringLiteral("SELECT count(*) FROM Sections")),
             QString::number(sections + 1));
}

void TestCopy::copyOfAFileInWriteAheadModeHoldsItsLog()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    QVERIFY(execSql(file.path(), QStringLiteral("PRAGMA journal_mode = WAL")));
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    // Another program's change, kept in the log beside the file while that
    // program has it open.
    DirectFile other(file.path());
    QCOMPARE(other.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")), QString());
    QCOMPARE(other.exec(QStringLiteral("INSERT INTO Sections (Title) VALUES ('в журнале')")),
             QString());
    QVERIFY(QFileInfo(file.path() + QStringLiteral("-wal")).size() > 0);

    const QString copy = QDir(file.folder()).filePath(QStringLiteral("copy.mdb"));
    VERIFY_ENGINE(conn->copyTo(copy));
    // The check every copy gets before it is renamed into place reads it.
    QCOMPARE(engine::quickCheckFinding(copy), QString());
    QCOMPARE(querySql(copy, QStringLiteral("SELECT count(*) FROM Sections WHERE Title = "
                                           "'в журнале'")),
             QStringLiteral("1"));
}

void TestCopy::damagedFileIsNotCopied()
{
    const DatabaseCopy file(m_template, true);
    QVERIFY(file.isValid());
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = file.open());
    // The head of the file, garbled by a failing disk while it is open.
    {
        QFile garbled(file.path());
        QVERIFY(garbled.open(QIODevice::ReadWrite));
        QCOMPARE(garbled.write(QByteArray(100, '\xff')), qint64(100));
    }
    const QString copy = QDir(file.folder()).filePath(QStringLiteral("copy.mdb"));
    EXPECT_ENGINE_ERROR(conn->copyTo(copy),
                        QStringLiteral("the file '%1' is damaged").arg(file.path()));
    QVERIFY(conn->isDamaged());
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-journal")));
}

QTEST_GUILESS_MAIN(TestCopy)
#include "tst_copy.moc"
