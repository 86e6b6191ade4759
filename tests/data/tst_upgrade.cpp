// A file of an older version opened by the program: brought up to this
// version in one transaction right after the day's copy, silently; a file
// that can only be read, one found damaged and one whose upgrade fails are
// left as they were, byte for byte, the program reading them all the same and
// saying why once.

#include "Connection.h"
#include "DailyBackup.h"
#include "DatabaseConnection.h"
#include "DatabaseFormat.h"
#include "EngineError.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::querySql;

class TestUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void olderFileIsUpgradedAfterTheDaysCopy();
    void fileNotUpgradedIsLeftAsItWas_data();
    void fileNotUpgradedIsLeftAsItWas();

private:
    std::unique_ptr<data::DatabaseConnection> connection(const QString& settings);

    std::unique_ptr<QTemporaryDir> m_work;
    QString m_path;
    QString m_folder; // of the copies
};

void TestUpgrade::init()
{
    m_work = std::make_unique<QTemporaryDir>();
    m_path = m_work->filePath(QStringLiteral("velmora.mdb"));
    m_folder = data::DailyBackup::folderFor(m_path);
    QVERIFY(QFile::copy(QStringLiteral(OLDER_FILES "/velmora-version-1.mdb"), m_path));
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}

std::unique_ptr<data::DatabaseConnection> TestUpgrade::connection(const QString& settings)
{
    auto db = std::make_unique<data::DatabaseConnection>(QStringLiteral("adoc"), settings);
    db->backup() = data::DailyBackup([] { return QDate(2026, 12, 16); });
    return db;
}

// Nothing is said; the day's copy holds the file as the older version left
// it, and changes are recorded from then on.
void TestUpgrade::olderFileIsUpgradedAfterTheDaysCopy()
{
    const QString students = querySql(m_path, QStringLiteral("SELECT count(*) FROM Student"));
    std::unique_ptr<data::DatabaseConnection> db = connection(testsupport::settingsFor(m_path));
    VERIFY_ENGINE(db->connect());
    QCOMPARE(db->engine().schemaVersion(), engine::kSchemaVersion);

    const QString copy = QDir(m_folder).filePath(QStringLiteral("velmora-2026-12-16.mdb"));
    QCOMPARE(querySql(copy, QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
    QCOMPARE(querySql(copy, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = "
                                           "'History'")),
             QStringLiteral("0"));
    QCOMPARE(querySql(m_path, QStringLiteral("PRAGMA user_version")),
             QString::number(engine::kSchemaVersion));
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT count(*) FROM Student")), students);

    VERIFY_ENGINE(db->engine().execute(
        QStringLiteral("UPDATE Student SET Phone = '+7 900 000-00-00' WHERE ID = 1")));
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT Table_name || ' ' || Row_ID || ' ' || "
                                             "Action FROM History")),
             QStringLiteral("Student 1 update"));
    // One copy of the day: the upgrade was the day's first change.
    db->backup().finishDayCopy();
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{"velmora-2026-12-16.mdb"});
}

void TestUpgrade::fileNotUpgradedIsLeftAsItWas_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("told"); // %1 the file's path
    QTest::addColumn<bool>("damage");

    const QString off = QStringLiteral("The file '%1' is of version 1 and cannot be brought up "
                                       "to version ") +
                        QString::number(engine::kSchemaVersion) +
                        QStringLiteral(" of velmora's files: %2. The history of changes is off");
    QTest::newRow("opened for reading only")
        << "read mode"
        << off.arg(u"%1", QStringLiteral("the settings open the file '%1' for reading only"))
        << false;
    QTest::newRow("found damaged")
        << "damaged"
        << "The file '%1' is damaged; velmora saves nothing more to it. Restore it from a backup "
           "in the folder '%2'"
        << true;
    QTest::newRow("an upgrade that fails")
        << "history taken"
        << QStringLiteral("The file '%1' could not be brought up to version ") +
               QString::number(engine::kSchemaVersion) +
               QStringLiteral(" of velmora's files: table History already exists. It is left as "
                              "it was, and the history of changes is off")
        << false;
}

void TestUpgrade::fileNotUpgradedIsLeftAsItWas()
{
    QFETCH(QString, file);
    QFETCH(QString, told);
    QFETCH(bool, damage);
    QString settings = testsupport::settingsFor(m_path);
    if (file == u"read mode")
        settings.replace(QStringLiteral("Mode=Share Deny None"), QStringLiteral("Mode=Read"));
    else if (file == u"damaged")
        QVERIFY(testsupport::damagePages(m_path, {QStringLiteral("Activity")}));
    else
        QVERIFY(testsupport::execSql(m_path, QStringLiteral("CREATE TABLE History (Note TEXT)")));
    const QByteArray before = testsupport::fileContents(m_path);

    std::unique_ptr<data::DatabaseConnection> db = connection(settings);
    bool damaged = false;
    QString message;
    try {
        db->connect();
    } catch (const engine::DamagedFileError& e) {
        damaged = true;
        message = e.message();
    } catch (const engine::EngineError& e) {
        message = e.message();
    }
    QCOMPARE(message, QString(told)
                          .replace(QStringLiteral("%1"), m_path)
                          .replace(QStringLiteral("%2"), m_folder));
    QCOMPARE(damaged, damage);

    // Connected all the same, to the file as it was: the students are read.
    QVERIFY(db->isConnected());
    QCOMPARE(db->engine().schemaVersion(), 1);
    engine::ResultSet students;
    VERIFY_ENGINE(students = db->engine().readTable(QStringLiteral("Student")));
    QCOMPARE(students.rowCount, std::size_t(24));
    db.reset();
    QVERIFY(testsupport::fileContents(m_path) == before);
    // The day's copy comes before an upgrade, so none is made of a file not
    // upgraded for what it is; a failed upgrade keeps its copy.
    QCOMPARE(QFileInfo::exists(m_folder), file == u"history taken");
}

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
