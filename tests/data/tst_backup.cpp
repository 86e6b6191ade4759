// The backup of the day: a copy of the file as it was before the first change
// of each day, beside it in "velmora-backups", the newest fourteen kept; a
// copy that cannot be made is told once and stops nothing; the copy opens as
// a velmora database.

#include "Connection.h"
#include "DailyBackup.h"
#include "DatabaseConnection.h"
#include "EngineError.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using engine::Value;
using testsupport::execSql;
using testsupport::querySql;

// connect() hooks the backup to two members: its clock reads m_today and its failure handler
// appends to m_told. A test therefore moves to another day by assigning m_today while the
// connection stays open, and counts the entries of m_told to see how often a failure was reported.
class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void copyBeforeTheFirstChangeOfEachDay_data();
    void copyBeforeTheFirstChangeOfEachDay();
    void newestFourteenAreKept();
    void failureIsToldOnceAndTheChangeGoesAhead();
    void readOnlyFileIsNotCopied();

private:
    // A connection to this test's copy with the backup dated by m_today.
    std::unique_ptr<data::DatabaseConnection> connect(bool readOnly = false);
    void addSection(data::DatabaseConnection& db, const char* title);
    QStringList copies() const;
    // The day is ISO text: "2026-12-16" gives the file velmora-2026-12-16.mdb in m_folder. The
    // file need not exist.
    QString copyPath(const char* day) const
    {
        return m_folder + QStringLiteral("/velmora-%1.mdb").arg(QLatin1String(day));
    }

    // Lives as long as the test object, so the template outlasts m_work, which init() replaces for
    // the next test.
    QTemporaryDir m_templateDir;
    QString m_template;
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_path;
    QString m_folder; // of the copies
    QDate m_today;
    QStringList m_told;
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
    // QFile::copy carries the template's permissions over; setting them here makes sure that the
    // owner can write to the copy, whatever the template allowed.
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    // A fixed day and not the real one, since the tests compare file names such as
    // velmora-2026-12-16.mdb literally.
    m_today = QDate(2026, 12, 16);
    m_told.clear();
}

std::unique_ptr<data::DatabaseConnection> TestBackup::connect(bool readOnly)
{
    QString settings = testsupport::settingsFor(m_path);
    // A plain text replacement: if the settings did not hold this exact mode, they would stay as
    // they are and the file would open for writing.
    if (readOnly)
        settings.replace(QStringLiteral("Mode=Share Deny None"), QStringLiteral("Mode=Read"));
    auto db = std::make_unique<data::DatabaseConnection>(QStringLiteral("adoc"), settings);
    // The order matters: this assignment replaces the whole backup object, so the failure handler
    // has to be set after it. Both are in place before connect() opens the file. The lambda
    // captures this, so the connection must not outlive the test object.
    db->backup() = data::DailyBackup([this] { return m_today; });
    db->backup().setFailureHandler([this](const QString& message) { m_told << message; });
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
    QCOMPARE(copies(), QStringList{"velmora-2026-12-16.mdb"});
    // The copy holds the file as it was before the change.
    const QString copy = copyPath("2026-12-16");
    // Two sides of the same change: with n sections before it, the copy still has n while the live
    // file has n + 1.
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
    // The same connection is still open, so the backup has to ask its clock again at this change
    // and not just once at connecting.
    VERIFY_ENGINE(addSection(*db, "Хор"));
    QCOMPARE(copies(), QStringList({"velmora-2026-12-16.mdb", "velmora-2026-12-17.mdb"}));
    // The second copy is taken just before the third section goes in, so it holds the two written
    // the day before.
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
        // The copy is compared with the template and not with the live file, which has been
        // changed since.
        QCOMPARE(QString::number(rows.rowCount),
                 querySql(m_template, QStringLiteral("SELECT count(*) FROM %1").arg(table)));
    }

    // A later run the same day finds the copy made and keeps it.
    db.reset();
    // The new connection gets a new DailyBackup that remembers nothing of the first, so it has to
    // go by the file it finds in the folder.
    m_today = QDate(2026, 12, 17);
    const QByteArray second = testsupport::fileContents(copyPath("2026-12-17"));
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(addSection(*db, "Лыжи"));
    QVERIFY(testsupport::fileContents(copyPath("2026-12-17")) == second);
}

void TestBackup::newestFourteenAreKept()
{
    QVERIFY(QDir().mkpath(m_folder));
    // Older copies of sixteen days, and a file of another kind that stays.
    for (int day = 1; day <= 16; ++day) {
        QFile old(m_folder + QStringLiteral("/velmora-2026-11-%1.mdb").arg(day, 2, 10, QChar(u'0')));
        QVERIFY(old.open(QIODevice::WriteOnly));
    }
    QFile note(m_folder + QStringLiteral("/notes.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.close();

    std::unique_ptr<data::DatabaseConnection> db;
    VERIFY_ENGINE(db = connect());
    VERIFY_ENGINE(addSection(*db, "Шахматы"));

    QStringList expected;
    // Sixteen old copies and the new one make seventeen; keeping fourteen drops the three oldest.
    // Days 4 to 16 of November stay, thirteen files, with the new copy as the fourteenth.
    for (int day = 4; day <= 16; ++day)
        expected << QStringLiteral("velmora-2026-11-%1.mdb").arg(day, 2, 10, QChar(u'0'));
    expected << "velmora-2026-12-16.mdb"
             << "notes.txt";
    expected.sort();
    QCOMPARE(copies(), expected);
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
                                                "'%1' cannot be made. The changes are saved all "
                                                "the same")
                                     .arg(m_folder)});
    VERIFY_ENGINE(addSection(*db, "Танцы"));
    m_today = m_today.addDays(1);
    VERIFY_ENGINE(addSection(*db, "Хор"));
    // Three changes over two days all met the blocked folder, yet the handler ran once: a new day
    // does not bring a second message.
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(querySql(m_path, "SELECT count(*) FROM Sections").toInt(), before + 3);
    // The file in the way is left as it is, not removed to make room for the folder.
    QVERIFY(QFileInfo(m_folder).isFile());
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

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
