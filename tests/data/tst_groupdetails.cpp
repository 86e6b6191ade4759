// The group's details as the file keeps them: read and saved in one write,
// each change recorded in the history; a file upgraded to this version holds
// them empty; a file of an older version, one that can only be read and a
// row another program changed or deleted meanwhile are told apart, nothing
// written for a failure.

#include "Connection.h"
#include "EngineError.h"
#include "GroupDetails.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::querySql;
using Texts = std::array<QString, engine::kGroupColumns.size()>;

namespace {

std::unique_ptr<engine::Connection> openFile(const QString& path, const QString& extra = {})
{
    return engine::Connection::open(testsupport::settingsFor(path) + extra, QStringLiteral("Admin"),
                                    QString());
}

const Texts kDetails{QStringLiteral("ИС-21"), QStringLiteral("Петрова Анна Ивановна"),
                     QStringLiteral("Колледж связи № 7"), QStringLiteral("2026/2027")};

} // namespace

class TestGroupDetails : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void savedDetailsReadBackAndAreRecorded();
    void upgradedFileHoldsEmptyDetails();
    void olderFileKeepsNoDetails();
    void readOnlyFileRefusesTheSave();
    void changeByAnotherProgramIsNotOverwritten();
    void rowDeletedByAnotherProgramIsMadeAgain();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestGroupDetails::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("group.mdb"));
    QVERIFY(testsupport::makeDatabase(m_path));
}

// Saved, the details read back as typed, an emptied one as a missing value;
// one entry of the history a save; a save that changes nothing writes none.
void TestGroupDetails::savedDetailsReadBackAndAreRecorded()
{
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openFile(m_path));
    data::GroupDetails read;
    VERIFY_ENGINE(read = data::readGroupDetails(*conn));
    QVERIFY(read.rowExists);
    QCOMPARE(read.texts, Texts());
    QVERIFY(read.lines().isEmpty());

    VERIFY_ENGINE(data::saveGroupDetails(*conn, read, kDetails));
    VERIFY_ENGINE(read = data::readGroupDetails(*conn));
    QCOMPARE(read.texts, kDetails);
    QCOMPARE(read.lines(), QStringList({QStringLiteral("Группа: ИС-21"),
                                        QStringLiteral("Куратор: Петрова Анна Ивановна"),
                                        QStringLiteral("Учебное заведение: Колледж связи № 7"),
                                        QStringLiteral("Учебный год: 2026/2027")}));
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM History WHERE Table_name = "
                                             "'Group_details' AND Action = 'update'")),
             QStringLiteral("1"));

    Texts changed = kDetails;
    changed[0].clear();
    VERIFY_ENGINE(data::saveGroupDetails(*conn, read, changed));
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT quote(Group_name) FROM Group_details")),
             QStringLiteral("NULL"));
    VERIFY_ENGINE(read = data::readGroupDetails(*conn));
    VERIFY_ENGINE(data::saveGroupDetails(*conn, read, changed));
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM History")), QStringLiteral("2"));
}

// A file of version 2 brought up to this version: the details are there,
// empty, and can be saved.
void TestGroupDetails::upgradedFileHoldsEmptyDetails()
{
    QFile::remove(m_path);
    QVERIFY(QFile::copy(QStringLiteral(OLDER_FILES "/velmora-version-2.mdb"), m_path));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openFile(m_path));
    VERIFY_ENGINE(conn->upgradeSchema());
    data::GroupDetails read;
    VERIFY_ENGINE(read = data::readGroupDetails(*conn));
    QVERIFY(read.rowExists);
    QCOMPARE(read.texts, Texts());
    VERIFY_ENGINE(data::saveGroupDetails(*conn, read, kDetails));
    VERIFY_ENGINE(QCOMPARE(data::readGroupDetails(*conn).texts, kDetails));
}

// An older file not brought up (it could not be) says so, by its version.
void TestGroupDetails::olderFileKeepsNoDetails()
{
    QFile::remove(m_path);
    QVERIFY(QFile::copy(QStringLiteral(OLDER_FILES "/velmora-version-2.mdb"), m_path));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openFile(m_path));
    QVERIFY(!data::keepsGroupDetails(*conn));
    const QString message = QStringLiteral("The file '%1' is of version 2 and keeps no group's "
                                           "details: they come with version 3 of velmora's files")
                                .arg(conn->fileName());
    EXPECT_ENGINE_ERROR(data::readGroupDetails(*conn), message);
    EXPECT_ENGINE_ERROR(data::saveGroupDetails(*conn, data::GroupDetails(), kDetails), message);
}

// Opened to be read only, the file is left as it was and the engine says why.
void TestGroupDetails::readOnlyFileRefusesTheSave()
{
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openFile(m_path, QStringLiteral(";Mode=Read")));
    QVERIFY(conn->isReadOnly());
    data::GroupDetails read;
    VERIFY_ENGINE(read = data::readGroupDetails(*conn));
    const QByteArray before = testsupport::fileContents(m_path);
    try {
        data::saveGroupDetails(*conn, read, kDetails);
        QFAIL("a file opened to be read only was written");
    } catch (const engine::EngineError& e) {
        QVERIFY2(e.message().contains(u"read"), qPrintable(e.message()));
    }
    QVERIFY(testsupport::fileContents(m_path) == before);
}

// The tutor changed by another program after the window read the details:
// the save of another tutor is refused rather than lose that change; a save
// of the other details alone goes through.
void TestGroupDetails::changeByAnotherProgramIsNotOverwritten()
{
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openFile(m_path));
    data::GroupDetails read;
    VERIFY_ENGINE(read = data::readGroupDetails(*conn));
    QVERIFY(
        testsupport::execSql(m_path, QStringLiteral("UPDATE Group_details SET Tutor = 'Сидоров'")));
    EXPECT_ENGINE_ERROR(data::saveGroupDetails(*conn, read, kDetails),
                        QStringLiteral("The row was changed by another user since it was read; "
                                       "your changes were not saved"));
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT quote(Group_name) || ' ' || Tutor FROM "
                                             "Group_details")),
             QStringLiteral("NULL Сидоров"));

    Texts school = read.texts;
    school[2] = kDetails[2];
    VERIFY_ENGINE(data::saveGroupDetails(*conn, read, school));
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT Tutor || ' ' || School FROM Group_details")),
             QStringLiteral("Сидоров Колледж связи № 7"));
}

// Another program deleted the one row: reading finds the details empty, and
// saving them makes the row again.
void TestGroupDetails::rowDeletedByAnotherProgramIsMadeAgain()
{
    QVERIFY(testsupport::execSql(m_path, QStringLiteral("DELETE FROM Group_details")));
    std::unique_ptr<engine::Connection> conn;
    VERIFY_ENGINE(conn = openFile(m_path));
    data::GroupDetails read;
    VERIFY_ENGINE(read = data::readGroupDetails(*conn));
    QVERIFY(!read.rowExists);
    QCOMPARE(read.texts, Texts());
    VERIFY_ENGINE(data::saveGroupDetails(*conn, read, kDetails));
    VERIFY_ENGINE(QCOMPARE(data::readGroupDetails(*conn).texts, kDetails));
}

QTEST_GUILESS_MAIN(TestGroupDetails)
#include "tst_groupdetails.moc"
