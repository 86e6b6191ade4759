// Creating and destroying the data module: the login, the order in which the
// fourteen datasets open and close, what they show after a good start, and
// what is left after a failed one.

#include "Connection.h"
#include "ConnectionSettings.h"
#include "DataLink.h"
#include "FieldText.h"
#include "FirstShown.h"
#include "LoginDialog.h"
#include "ModuleFixture.h"
#include "TestSupport.h"
#include "uDataModule.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using data::Dataset;
using engine::Value;
using testsupport::stateName;

namespace {

// Takes the first value of the first row, so it suits statements such as SELECT count(*). No rows
// give -1, which no count can equal, so a query that yields nothing fails the comparison instead
// of passing as zero.
int countInFile(const QString& path, const QString& sql)
{
    const QStringList rows = testsupport::queryColumn(path, sql);
    return rows.isEmpty() ? -1 : rows.first().toInt();
}

// What the login hook is asked and how it answers.
struct Login
{
    // Returned as the hook's answer. False stands for a login the user cancelled.
    bool confirm = true;
    QString user; // replaces the offered user name when not empty
    // Unlike user, this is written over the offered password at each login, even when it is empty.
    QString password;
    QStringList asked; // "database/offered user" per login
};

// Writes every opening and closing of a dataset into a shared log, with
// whether the connection was still there.
class ActivityLog : public data::DataLink
{
public:
    // Keeps a reference and two pointers and owns none of them, so the log, the dataset and the
    // connection must be there whenever activeChanged() is called.
    ActivityLog(QStringList& log, Dataset* dataset, const data::DatabaseConnection* connection)
        : m_log(log), m_dataset(dataset), m_connection(connection)
    {
    }
    // One handler serves both directions because it reads the dataset's state at the time of the
    // call. An opening gives "open tStud". A closing gives "close tStud", or "close tStud
    // unconnected" once the connection has gone. The expected lists never hold the last form, so
    // closing the connection too early fails the comparison.
    void activeChanged() override
    {
        m_log << QStringLiteral("%1 %2%3").arg(
            m_dataset->isActive() ? u"open" : u"close", m_dataset->name(),
            m_connection->isConnected() ? QString() : QStringLiteral(" unconnected"));
    }

private:
    QStringList& m_log;
    Dataset* m_dataset;
    const data::DatabaseConnection* m_connection;
};

// Reads each row by its number through textAt(), without moving the dataset's current record, so a
// test can call it between checks of recNo(). Asking for recordCount() is also what makes a detail
// dataset read its rows.
QStringList ids(const Dataset& ds, const QString& field)
{
    QStringList values;
    for (int row = 0; row < ds.recordCount(); ++row)
        values << ds.fieldByName(field)->textAt(row);
    // Sorted as numbers to match the ORDER BY ID of the queries compared with it: as text "10"
    // would come before "9".
    std::sort(values.begin(), values.end(),
              [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    return values;
}

// The thirteen datasets opened at start, without ADOQ5. The same list read backwards is the
// expected closing order, so a change in the order of opening is made here once for both.
const QStringList kOpeningOrder{"tStud",  "tParents",    "tSection", "tEvent", "tActivity",
                                "tLegal", "ADOQ1",       "ADOQ2",    "ADOQ3",  "ADOQ4",
                                "ADOQ6",  "tSectVisits", "tStEvent"};

} // namespace

// Each test works on its own copy of the demo file and usually gets its module from create(),
// whose hooks write into m_login, m_reports, m_log and m_links. The module is a local of the test
// function, so it is destroyed before cleanup() runs. That order matters: closing the datasets
// still calls the links, which cleanup() then deletes.
class TestDataModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startOpensEveryDatasetButADOQ5();
    void datasetsOpenAndCloseInDeclarationOrder();
    void loginOffersConnectionNameAndUser();
    void failedStartLeavesDatasetsClosedButUsable_data();
    void failedStartLeavesDatasetsClosedButUsable();
    void pendingRowsAreNotWrittenAtTheEnd();
    void endAfterChangesCopiesTheDaysLastState_data();
    void endAfterChangesCopiesTheDaysLastState();
    void readsOnlyWhatIsAskedFor();
    void longOpenSaysWhatItReads_data();
    void restOfListIsReadOnceShown();
    void longReadAskedForShowsTheWait_data();
    void longReadAskedForShowsTheWait();
    void longOpenSaysWhatItReads();

private:
    std::unique_ptr<TfDataModule> create();

    testsupport::ModuleFixture m_copy; // this test's folder
    QString m_file;                    // velmora.mdb in it
    Login m_login;
    QStringList m_reports;
    QStringList m_log;
    // Owns the links, while the data sources are handed plain pointers to them. They must stay
    // until the module has closed its datasets.
    std::vector<std::unique_ptr<ActivityLog>> m_links;
};

// Obtains the demo template before the first test. If this fails, Qt Test runs none of the test
// functions, so a missing template shows as one failure here.
void TestDataModule::initTestCase()
{
    QVERIFY(!testsupport::ModuleFixture::templateFile({QStringLiteral("--demo")}).isEmpty());
}

// Runs before every test function and before every data row of one, so a row that deletes or
// changes the file does not affect the next. m_file is taken after the copy is made.
void TestDataModule::init()
{
    QVERIFY(m_copy.copyTemplate({QStringLiteral("--demo")}));
    m_file = m_copy.file();
    m_login = Login();
    m_reports.clear();
    m_log.clear();
}

// Runs after a failed test too. The automatic login answer must go because the lambda set by
// loginOffersConnectionNameAndUser() refers to a local of that function, which no longer exists by
// now.
void TestDataModule::cleanup()
{
    controls::LoginDialog::setAutoAnswer({});
    m_links.clear();
}

// Builds a module on this test's copy with all three hooks recording. The whole start happens
// inside the constructor: objectsCreated first, then the login, then the openings. Whatever a test
// wants to influence, such as m_login or a removed file, must therefore be set before this call.
std::unique_ptr<TfDataModule> TestDataModule::create()
{
    DataModuleHooks hooks;
    hooks.login = [this](const QString& database, QString& user, QString& password) {
        // Noted before user is replaced, so the entry is what the module offered: "adoc/Admin"
        // even when the answer given is "Guest".
        m_login.asked << database + u'/' + user;
        m_log << QStringLiteral("login");
        if (!m_login.user.isEmpty())
            user = m_login.user;
        password = m_login.password;
        return m_login.confirm;
    };
    // Collects failures instead of showing them, so a failing start runs on to its end and the
    // tests can count the messages.
    hooks.report = [this](const std::exception& failure) {
        m_reports << QString::fromUtf8(failure.what());
    };
    // Called when the datasets exist but none is open yet, which is the moment to attach links
    // that must see the first opening. The number open and the connection's state are logged, so a
    // start that opened something earlier would not give "objects created, 0 open".
    hooks.objectsCreated = [this](TfDataModule& dm) {
        int open = 0;
        for (Dataset* ds : dm.datasets())
            open += ds->isActive() ? 1 : 0;
        m_log << QStringLiteral("objects created, %1 open%2")
                     .arg(open)
                     .arg(dm.adoc.isConnected() ? QStringLiteral(", connected") : QString());
        // One link for each data source, all writing to the same log. This is what makes the order
        // between different datasets visible.
        for (data::DataSource* source : dm.dataSources()) {
            m_links.push_back(std::make_unique<ActivityLog>(m_log, source->dataset(), &dm.adoc));
            source->addLink(m_links.back().get());
        }
    };
    hooks.directory = m_copy.directory();
    return std::make_unique<TfDataModule>(std::move(hooks));
}

// Checks a good start in four steps: which datasets are open, what the list and its details show,
// how many rows the independent datasets have, and what the lookup fields display. Expected values
// are read from the file by separate queries, so changed demo data needs no change here.
void TestDataModule::startOpensEveryDatasetButADOQ5()
{
    const std::unique_ptr<TfDataModule> dm = create();
    QCOMPARE(m_reports, QStringList());
    QCOMPARE(m_login.asked, QStringList{QStringLiteral("adoc/Admin")});
    QVERIFY(dm->adoc.isConnected());

    const std::vector<Dataset*> opened = dm->openedAtStart();
    // A dataset must be listed exactly once among those opened to be expected in browse state. One
    // listed twice would be expected closed and so fail, which also catches duplicates that the
    // size check below could hide.
    for (Dataset* ds : dm->datasets())
        QCOMPARE(stateName(*ds), std::count(opened.begin(), opened.end(), ds) == 1
                                     ? QStringLiteral("browse")
                                     : QStringLiteral("closed"));
    QCOMPARE(opened.size(), std::size_t(13));

    // The list is on its first student; the details show that student's rows.
    QCOMPARE(dm->ADOQ1.recNo(), 0);
    QCOMPARE(dm->ADOQ1.recordCount(),
             countInFile(m_file, QStringLiteral("SELECT count(*) FROM Student")));
    const QString student = dm->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
    QCOMPARE(student,
             testsupport::queryColumn(m_file, QStringLiteral("SELECT ID FROM Student")).value(0));

    // The student's own dataset is filtered by ID and the details by ID_stud. For student 7 the
    // filters are "(ID=7)" and "(ID_stud=7)".
    QCOMPARE(dm->tStud.filterText(), QStringLiteral("(ID=%1)").arg(student));
    QCOMPARE(ids(dm->tStud, QStringLiteral("ID")), QStringList{student});
    const struct
    {
        Dataset* ds;
        const char* table;
    } details[] = {{&dm->tParents, "Parents"},
                   {&dm->tActivity, "Activity"},
                   {&dm->tSectVisits, "Section_visits"}};
    for (const auto& d : details) {
        QCOMPARE(d.ds->filterText(), QStringLiteral("(ID_stud=%1)").arg(student));
        const QStringList expected = testsupport::queryColumn(
            m_file, QStringLiteral("SELECT ID FROM %1 WHERE ID_stud = %2 ORDER BY ID")
                        .arg(QLatin1String(d.table), student));
        // The first student needs at least one row in each detail table: two empty lists would
        // compare equal and show nothing about the filter.
        QVERIFY2(!expected.isEmpty(), d.table);
        QCOMPARE(ids(*d.ds, QStringLiteral("ID")), expected);
        QCOMPARE(d.ds->recNo(), 0);
    }

    // The other datasets hold their whole tables or results.
    const struct
    {
        Dataset* ds;
        const char* query;
    } whole[] = {
        {&dm->tSection, "SELECT count(*) FROM Sections"},
        {&dm->tEvent, "SELECT count(*) FROM Event"},
        {&dm->tLegal, "SELECT count(*) FROM Legal_representative"},
        {&dm->tStEvent, "SELECT count(*) FROM Statutes_of_the_event"},
        {&dm->ADOQ2, "SELECT count(*) FROM Parents JOIN Student ON Student.ID = Parents.ID_stud "
                     "JOIN Legal_representative ON Legal_representative.ID = Parents.ID_legal"},
        {&dm->ADOQ3, "SELECT count(*) FROM Section_visits JOIN Student ON Student.ID = "
                     "Section_visits.ID_stud JOIN Sections ON Sections.ID = "
                     "Section_visits.ID_section"},
        {&dm->ADOQ4, "SELECT count(*) FROM Activity JOIN Student ON Student.ID = Activity.ID_stud "
                     "JOIN Event ON Event.ID = Activity.ID_event JOIN Statutes_of_the_event ON "
                     "Statutes_of_the_event.ID = Event.ID_statutes_of_the_event"},
    };
    // Counts are compared with the tables or with the equivalent joins. The current row is 0 when
    // there are rows and -1 when there are none, so an empty table is accepted too.
    for (const auto& w : whole) {
        QCOMPARE(w.ds->recordCount(), countInFile(m_file, QString::fromLatin1(w.query)));
        QCOMPARE(w.ds->recNo(), w.ds->recordCount() > 0 ? 0 : -1);
    }
    // ADOQ6 is open but has no rows after the start, and its result has a single column.
    QCOMPARE(dm->ADOQ6.recordCount(), 0);
    QCOMPARE(dm->ADOQ6.fieldCount(), 1);

    // Rows read while their lookup dataset was still closed carry their
    // lookup values all the same, whole; an event's beside its date.
    const struct
    {
        Dataset* ds;
        const char* lookup;
        const char* query; // %1: the key
        const char* key;
        const char* dateQuery; // of the date shown beside; null: none
    } lookups[] = {
        {&dm->tParents, "look_leg", "SELECT Name_statutes FROM Legal_representative WHERE ID = %1",
         "ID_legal", nullptr},
        {&dm->tActivity, "look_statusE", "SELECT Title FROM Event WHERE ID = %1", "ID_event",
         "SELECT Date FROM Event WHERE ID = %1"},
        {&dm->tSectVisits, "Look_section", "SELECT Title FROM Sections WHERE ID = %1", "ID_section",
         nullptr},
        {&dm->tEvent, "look_status", "SELECT Statutes FROM Statutes_of_the_event WHERE ID = %1",
         "ID_statutes_of_the_event", nullptr},
    };
    // Goes through every row of each looking-up dataset, takes the key stored in it and fetches
    // the text for that key straight from the file.
    for (const auto& l : lookups) {
        for (int row = 0; row < l.ds->recordCount(); ++row) {
            const QString key = l.ds->fieldByName(QLatin1String(l.key))->textAt(row);
            const QString shown = l.ds->fieldByName(QLatin1String(l.lookup))->textAt(row);
            // A key with no match gives an empty expected text, so without this check a lookup
            // that shows nothing could pass against a query that finds nothing.
            QVERIFY2(!shown.isEmpty(), l.lookup);
            QString expected =
                testsupport::queryColumn(m_file, QString::fromLatin1(l.query).arg(key)).value(0);
            // Only the event lookup adds a date. The first ten characters of the stored value are
            // its ISO date, so "2020-03-05 00:00:00" is read as 5 March 2020. It is then written
            // in the locale's short format as the module is expected to show it: the title, a dash
            // between spaces, and the date.
            if (l.dateQuery) {
                const QString stored =
                    testsupport::queryColumn(m_file, QString::fromLatin1(l.dateQuery).arg(key))
                        .value(0);
                const QDate date = QDate::fromString(stored.left(10), Qt::ISODate);
                QVERIFY2(date.isValid(), qPrintable(stored));
                expected += QStringLiteral(" — ") +
                            QLocale().toString(date, data::shortDateFormat(QLocale()));
            }
            QCOMPARE(shown, expected);
        }
    }
}

// Compares the complete log, so an extra opening, a second login or a missing dataset fails as
// well as a wrong order. The one login comes after the objects are created and before the first
// dataset opens.
void TestDataModule::datasetsOpenAndCloseInDeclarationOrder()
{
    std::unique_ptr<TfDataModule> dm = create();
    QStringList expected{QStringLiteral("objects created, 0 open"), QStringLiteral("login")};
    for (const QString& name : kOpeningOrder)
        expected << QStringLiteral("open ") + name;
    QCOMPARE(m_log, expected);

    // Emptied so that what follows holds only the closings. Destroying the module must close the
    // datasets in reverse order while the connection is still there, since no expected entry ends
    // in " unconnected".
    m_log.clear();
    dm.reset();
    expected.clear();
    for (auto it = kOpeningOrder.rbegin(); it != kOpeningOrder.rend(); ++it)
        expected << QStringLiteral("close ") + *it;
    QCOMPARE(m_log, expected);
}

// Uses the real dialog's ask() as the hook instead of the recording one, with an automatic answer
// that confirms what it is offered unchanged. It shows that the offered values, with an empty
// password, are enough to open the file.
void TestDataModule::loginOffersConnectionNameAndUser()
{
    QStringList offered;
    controls::LoginDialog::setAutoAnswer(
        [&offered](const QString& database, QString& user, QString& password) {
            offered << database << user << password;
            return true;
        });
    DataModuleHooks hooks;
    hooks.login = &controls::LoginDialog::ask;
    hooks.report = [this](const std::exception& failure) {
        m_reports << QString::fromUtf8(failure.what());
    };
    hooks.directory = m_copy.directory();
    const TfDataModule dm(std::move(hooks));

    QCOMPARE(offered, QStringList({"adoc", "Admin", ""}));
    QCOMPARE(m_reports, QStringList());
    QVERIFY(dm.ADOQ1.isActive());
}

// Each row has a single cause of failure. An empty user keeps the offered name, so only the last
// row logs in as someone else.
void TestDataModule::failedStartLeavesDatasetsClosedButUsable_data()
{
    QTest::addColumn<bool>("filePresent");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    QTest::newRow("missing file") << false << true << QString() << QString();
    QTest::newRow("login cancelled") << true << false << QString() << QString();
    QTest::newRow("wrong password") << true << true << QString() << "secret";
    QTest::newRow("unknown user") << true << true << "Guest" << QString();
}

// Covers both halves of a failed start: every dataset stays closed with the same message reported
// each time, and a dataset opened afterwards works once the cause is gone.
void TestDataModule::failedStartLeavesDatasetsClosedButUsable()
{
    QFETCH(bool, filePresent);
    QFETCH(bool, confirm);
    QFETCH(QString, user);
    QFETCH(QString, password);

    if (!filePresent)
        QVERIFY(QFile::remove(m_file));
    m_login.confirm = confirm;
    m_login.user = user;
    m_login.password = password;
    const std::unique_ptr<TfDataModule> dm = create();

    // One login and one report for the connection, then one of each for every
    // dataset that opens at start.
    QCOMPARE(m_login.asked.size(), 14);
    QCOMPARE(m_login.asked.first(), QStringLiteral("adoc/Admin"));
    QCOMPARE(m_reports.size(), 14);
    QCOMPARE(m_reports.count(m_reports.first()), 14);
    QVERIFY(!m_reports.first().isEmpty());
    if (confirm) {
        // The engine's own message.
        QString expected;
        // Makes the same failing connection directly to learn the message, so its wording is not
        // repeated here. If this attempt succeeded, expected would stay empty and the check below
        // it would fail. A cancelled login is left out, since there the engine has not refused
        // anything.
        try {
            engine::Connection::open(engine::defaultConnectionString(),
                                     user.isEmpty() ? QStringLiteral("Admin") : user, password,
                                     m_copy.directory());
        } catch (const engine::EngineError& e) {
            expected = e.message();
        }
        QVERIFY(!expected.isEmpty());
        QCOMPARE(m_reports.first(), expected);
    }
    for (Dataset* ds : dm->datasets())
        QCOMPARE(stateName(*ds), QStringLiteral("closed"));
    QVERIFY(!dm->adoc.isConnected());
    QVERIFY(!m_log.contains(QStringLiteral("open tEvent")));

    // The events button opens tEvent later: the login is asked again.
    if (!filePresent)
        QVERIFY(QFile::copy(testsupport::ModuleFixture::templateFile({QStringLiteral("--demo")}),
                            m_file));
    // The hook reads m_login through the test object, so resetting it changes the answers of the
    // module that already exists: from here on the login is confirmed with the offered user and no
    // password.
    m_login = Login();
    m_reports.clear();
    VERIFY_ENGINE(dm->tEvent.Open());
    QCOMPARE(m_login.asked, QStringList{QStringLiteral("adoc/Admin")});
    QCOMPARE(stateName(dm->tEvent), QStringLiteral("browse"));
    QCOMPARE(dm->tEvent.recordCount(),
             countInFile(m_file, QStringLiteral("SELECT count(*) FROM Event")));
    QCOMPARE(dm->tEvent.fieldByName(QStringLiteral("Title"))->asString(),
             testsupport::queryColumn(m_file, QStringLiteral("SELECT Title FROM Event")).value(0));
    // Its status list was never opened, so the looked-up status is empty.
    QCOMPARE(dm->tEvent.fieldByName(QStringLiteral("look_status"))->asString(), QString());
    QVERIFY(!dm->ADOQ1.isActive());

    // Opened now, the status list shows through the lookup without another login.
    VERIFY_ENGINE(dm->tStEvent.Open());
    // Still one login since the reset: tStEvent uses the connection that tEvent opened.
    QCOMPARE(m_login.asked.size(), 1);
    QCOMPARE(
        dm->tEvent.fieldByName(QStringLiteral("look_status"))->asString(),
        testsupport::queryColumn(
            m_file,
            QStringLiteral("SELECT substr(Statutes, 1, 20) FROM "
                           "Statutes_of_the_event WHERE ID = %1")
                .arg(
                    dm->tEvent.fieldByName(QStringLiteral("ID_statutes_of_the_event"))->asString()))
            .value(0));
}

// Leaves rows unposted in five datasets and destroys the module. None of them may reach the file,
// and dropping them must not be reported as a failure.
void TestDataModule::pendingRowsAreNotWrittenAtTheEnd()
{
    std::unique_ptr<TfDataModule> dm = create();
    // Joins one column from each of five tables into a single text, so a changed, added or removed
    // value there shows as a difference. NULL values are skipped by group_concat.
    const QString everything = QStringLiteral(
        "SELECT group_concat(t, '|') FROM (SELECT SurnameP AS t FROM Parents UNION ALL "
        "SELECT Title FROM Event UNION ALL SELECT Title FROM Sections UNION ALL "
        "SELECT Personal_results FROM Activity UNION ALL SELECT ID_section FROM Section_visits)");
    const QStringList before = testsupport::queryColumn(m_file, everything);

    // Rows pending in details whose lookup datasets have changed rows
    // pending too: closing a detail must not finish its lookup dataset's row.
    VERIFY_ENGINE(dm->tParents.Edit());
    VERIFY_ENGINE(dm->tParents.fieldByName(QStringLiteral("SurnameP"))
                      ->setAsString(QStringLiteral("Unsaved")));
    VERIFY_ENGINE(dm->tActivity.Edit());
    VERIFY_ENGINE(dm->tSectVisits.Edit());
    VERIFY_ENGINE(dm->tEvent.Edit());
    VERIFY_ENGINE(
        dm->tEvent.fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Unsaved")));
    // A new row, where the others are edits of existing ones, so both kinds of pending row are
    // covered.
    VERIFY_ENGINE(dm->tSection.Insert());
    VERIFY_ENGINE(
        dm->tSection.fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Unsaved")));
    // Checked after all the edits, because starting one could have posted or cancelled another.
    // Without this the test might end with nothing pending.
    for (Dataset* ds :
         {&dm->tParents, &dm->tActivity, &dm->tSectVisits, &dm->tEvent, &dm->tSection})
        QVERIFY(ds->isEditing());
    dm.reset();

    QCOMPARE(m_reports, QStringList());
    // Names the table that received an unsaved value, which tells more in a failure than the
    // comparison of the joined text after it.
    QCOMPARE(
        testsupport::queryColumn(
            m_file, QStringLiteral("SELECT 'Parents' FROM Parents WHERE SurnameP = 'Unsaved' UNION "
                                   "SELECT 'Event' FROM Event WHERE Title = 'Unsaved' UNION "
                                   "SELECT 'Sections' FROM Sections WHERE Title = 'Unsaved'")),
        QStringList());
    QCOMPARE(testsupport::queryColumn(m_file, everything), before);
}

void TestDataModule::endAfterChangesCopiesTheDaysLastState_data()
{
    QTest::addColumn<bool>("change");        // a student's phone posted during the run
    QTest::addColumn<bool>("folderBlocked"); // a file where the folder of the copies should be
    QTest::newRow("a change") << true << false;
    QTest::newRow("only reading") << false << false;
    QTest::newRow("a change, and no folder for the copies") << true << true;
}

// Ends a module after a run with or without a change and looks at the backup folder. Copies are
// expected only after a change; a run that only reads must not even create the folder.
void TestDataModule::endAfterChangesCopiesTheDaysLastState()
{
    QFETCH(bool, change);
    QFETCH(bool, folderBlocked);
    const QString folder = m_copy.directory() + QStringLiteral("/velmora-backups");
    // The file is closed at the end of this block but stays on disk, and a folder of the same name
    // cannot be made beside it.
    if (folderBlocked) {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    std::unique_ptr<TfDataModule> dm = create();
    QCOMPARE(m_reports, QStringList());
    // Moves to the second student, so the phone is changed on a row reached by moving, and the run
    // without a change still includes some use of the list.
    VERIFY_ENGINE(dm->ADOQ1.Next());
    if (change) {
        VERIFY_ENGINE(dm->tStud.Edit());
        VERIFY_ENGINE(
            dm->tStud.fieldByName(QStringLiteral("Phone"))->setAsString(QStringLiteral("555")));
        VERIFY_ENGINE(dm->tStud.Post());
    }
    const QString phones = QStringLiteral("SELECT group_concat(Phone, '|') FROM Student");
    // Read after the post but before the module ends, so in the rows with a change it already
    // contains the new phone. The end copy must equal it and the day's copy must differ.
    const QString stored = testsupport::querySql(m_file, phones);
    dm.reset();

    if (folderBlocked) {
        QCOMPARE(m_reports,
                 QStringList{QStringLiteral("No copy of the day's last state could be made: the "
                                            "folder '%1' cannot be made: a file of that name is "
                                            "in the way. The changes are saved in the file all "
                                            "the same")
                                 .arg(folder)});
        QVERIFY(QFileInfo(folder).isFile());
        QCOMPARE(testsupport::querySql(m_file, phones), stored);
        return;
    }
    QCOMPARE(m_reports, QStringList());
    if (!change) {
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    // The day's copy holds the file before the change, the end copy after it.
    const QStringList copies = QDir(folder).entryList(QDir::Files, QDir::Name);
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    // The names differ first after the day, where "-" sorts before ".". The end copy is therefore
    // first in the list and the day's copy last, which the two checks below rely on.
    QCOMPARE(copies, QStringList({QStringLiteral("velmora-%1-end.mdb").arg(day),
                                  QStringLiteral("velmora-%1.mdb").arg(day)}));
    QCOMPARE(testsupport::querySql(folder + u'/' + copies.first(), phones), stored);
    QVERIFY(testsupport::querySql(folder + u'/' + copies.last(), phones) != stored);
}

void TestDataModule::readsOnlyWhatIsAskedFor()
{
    const std::unique_ptr<TfDataModule> dm = create();
    QCOMPARE(m_reports, QStringList());
    const auto count = [this](const QString& sql) { return countInFile(m_file, sql); };
    // Uses rowsHeld() because recordCount() would itself make a dataset read, and so change what
    // is being measured.
    const auto held = [](const Dataset& ds) { return int(ds.rowsHeld()); };

    // No control is bound here: what nothing asks for is not read. Lookups
    // are read for the datasets that look through them.
    for (Dataset* ds : {&dm->ADOQ1, &dm->ADOQ2, &dm->ADOQ3, &dm->ADOQ4, &dm->ADOQ6, &dm->tStud,
                        &dm->tParents, &dm->tActivity, &dm->tSectVisits})
        QVERIFY2(held(*ds) == 0, qPrintable(ds->name()));
    QCOMPARE(held(dm->tLegal), count(QStringLiteral("SELECT count(*) FROM Legal_representative")));
    // Asked, the list reads every student.
    QCOMPARE(dm->ADOQ1.recordCount(), count(QStringLiteral("SELECT count(*) FROM Student")));
    QCOMPARE(held(dm->ADOQ1), dm->ADOQ1.recordCount());
    QVERIFY(count(QStringLiteral("SELECT count(*) FROM Parents")) > 10);

    // Across many students the details hold the rows of the students chosen,
    // each read once, and show each student's rows as stored.
    QSet<QString> chosen;
    // Steps of seven jump about the list and wrap round. With 30 students the rows are 0, 7, 14,
    // 21, 28, 5 and so on, and steps 30 to 39 return to students already chosen, which must not
    // add any rows.
    for (int step = 0; step < 40; ++step) {
        const int row = (step * 7) % dm->ADOQ1.recordCount();
        VERIFY_ENGINE(dm->ADOQ1.MoveTo(row));
        const QString id = dm->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
        chosen.insert(id);
        // Asked for their rows, as the student tabs' controls ask.
        for (Dataset* detail : {&dm->tStud, &dm->tActivity, &dm->tSectVisits})
            detail->recordCount();
        const QString in = QStringList(chosen.values()).join(u',');
        QCOMPARE(
            ids(dm->tParents, QStringLiteral("ID")),
            testsupport::queryColumn(
                m_file,
                QStringLiteral("SELECT ID FROM Parents WHERE ID_stud = %1 ORDER BY ID").arg(id)));
        // The rows held must be those of all students chosen so far, not only the current one.
        // Since chosen is a set, a student visited twice counts once, so rows read again and kept
        // twice would fail here.
        QCOMPARE(
            held(dm->tParents),
            count(QStringLiteral("SELECT count(*) FROM Parents WHERE ID_stud IN (%1)").arg(in)));
        QCOMPARE(
            held(dm->tActivity),
            count(QStringLiteral("SELECT count(*) FROM Activity WHERE ID_stud IN (%1)").arg(in)));
        QCOMPARE(held(dm->tSectVisits),
                 count(QStringLiteral("SELECT count(*) FROM Section_visits WHERE ID_stud IN (%1)")
                           .arg(in)));
        QCOMPARE(held(dm->tStud), chosen.size());
    }
    // Moving through the students must not have made the query datasets read anything.
    for (Dataset* ds : {&dm->ADOQ2, &dm->ADOQ3, &dm->ADOQ4, &dm->ADOQ6})
        QVERIFY2(held(*ds) == 0, qPrintable(ds->name()));

    // Asked for, a query reads all its rows.
    QCOMPARE(dm->ADOQ2.recordCount(),
             count(QStringLiteral("SELECT count(*) FROM Legal_representative INNER JOIN (Student "
                                  "INNER JOIN Parents ON Student.ID = Parents.ID_stud) ON "
                                  "Legal_representative.ID = Parents.ID_legal")));
    QVERIFY(held(dm->ADOQ2) > 0);
}

// A data link that asks for its dataset's rows when it opens, as a grid does.
class RowsAsker : public data::DataLink
{
public:
    // Must be called before the link is added to a data source, as activeChanged() uses the
    // pointer without checking it.
    void setDataset(Dataset* dataset) { m_dataset = dataset; }
    // Called on closing as well as opening, so the link has to be removed before its dataset
    // closes if the number is to be kept.
    void activeChanged() override { m_rows = m_dataset->recordCount(); }
    int rows() const { return m_rows; }

private:
    Dataset* m_dataset = nullptr;
    int m_rows = -1;
};

void TestDataModule::longOpenSaysWhatItReads_data()
{
    QTest::addColumn<QString>("listSql"); // the student list's statement; empty: the program's
    QTest::addColumn<QStringList>("told");
    // The program's list is read in pieces: the opening reads its first
    // screen and has nothing to tell.
    QTest::newRow("read in pieces") << QString() << QStringList({});
    // A list in an order of its own is read whole.
    QTest::newRow("read whole") << QStringLiteral("SELECT * FROM Student ORDER BY Surnames DESC")
                                << QStringList({QStringLiteral("список студентов 4096"),
                                                QStringLiteral("список студентов 8192"),
                                                QStringLiteral(" 0")});
}

void TestDataModule::longOpenSaysWhatItReads()
{
    QFETCH(QString, listSql);
    QFETCH(QStringList, told);
    testsupport::ModuleFixture big;
    QVERIFY(big.copyTemplate({QStringLiteral("--students"), QStringLiteral("9000")}));
    QStringList toldNow;
    RowsAsker list;
    DataModuleHooks hooks;
    hooks.report = [this](const std::exception& failure) {
        m_reports << QString::fromUtf8(failure.what());
    };
    // Every opening counts as long here.
    hooks.progressDelayMs = 0;
    hooks.progress = [&toldNow](const QString& reading, std::size_t rows) {
        toldNow << QStringLiteral("%1 %2").arg(reading).arg(rows);
    };
    // Runs before any dataset opens, so both the replaced statement and the link are in place for
    // the first opening of the list.
    hooks.objectsCreated = [&list, &listSql](TfDataModule& dm) {
        if (!listSql.isEmpty()) {
            dm.ADOQ1.clearSql();
            dm.ADOQ1.addSql(listSql);
        }
        list.setDataset(&dm.ADOQ1);
        dm.DSADOQ1.addLink(&list);
    };
    hooks.directory = big.directory();
    {
        // The block ends the module before the results are compared. The link is removed first, so
        // closing the list cannot replace the number of rows taken when it opened.
        const auto dm = std::make_unique<TfDataModule>(std::move(hooks));
        dm->DSADOQ1.removeLink(&list);
    }
    QCOMPARE(m_reports, QStringList());
    // Holds for both data rows: the full count is given even when only the first screen has been
    // read.
    QCOMPARE(list.rows(), 9000);
    // Told between rows while the list is read, then that the opening is over.
    QCOMPARE(toldNow, told);
}

void TestDataModule::restOfListIsReadOnceShown()
{
    testsupport::ModuleFixture big;
    QVERIFY(big.copyTemplate({QStringLiteral("--students"), QStringLiteral("9000")}));
    DataModuleHooks hooks;
    hooks.report = [this](const std::exception& failure) {
        m_reports << QString::fromUtf8(failure.what());
    };
    hooks.directory = big.directory();
    const auto dm = std::make_unique<TfDataModule>(std::move(hooks));
    QCOMPARE(dm->ADOQ1.recordCount(), 9000); // the first screen
    const std::size_t firstScreen = dm->ADOQ1.rowsHeld();
    // The count of 9000 above did not come from reading every row, which leaves a rest to be read
    // later.
    QVERIFY(firstScreen < 1000);

    QWidget window;
    // Creates the native window without showing it, so that windowHandle() on the next line has a
    // window to return.
    window.winId();
    whenFirstShown(window.windowHandle(), dm.get(), [&dm] { dm->afterFirstScreen(); });
    // Nothing more is read, nor the file checked, before the window is on
    // the screen...
    QTest::qWait(50);
    QCOMPARE(dm->ADOQ1.rowsHeld(), firstScreen);
    QVERIFY(!dm->adoc.isCheckFinished());
    // ...then the rest, while events go on being handled, and the check.
    window.show();
    // Waits in the event loop, where the reading goes on after afterFirstScreen() has been called.
    // The file check started by the same call may finish later, so it is awaited separately.
    QTRY_COMPARE(dm->ADOQ1.rowsHeld(), std::size_t(9000));
    QTRY_VERIFY(dm->adoc.isCheckFinished());
    QCOMPARE(dm->ADOQ1.recordCount(), 9000);
    QCOMPARE(m_reports, QStringList());
}

void TestDataModule::longReadAskedForShowsTheWait_data()
{
    QTest::addColumn<bool>("readAhead"); // the rest read between events, or asked for
    QTest::addColumn<QList<bool>>("waits");
    // Going to the end of a list not read yet reads the rest at once: the
    // wait is shown, and over once events are handled again.
    QTest::newRow("the end asked for") << false << QList<bool>{true, false};
    // The rest read a piece at a time while the program is idle is no wait.
    QTest::newRow("read ahead") << true << QList<bool>{};
}

// Records each call of the wait hook. Both data rows end with all 9000 rows held; they differ in
// whether the caller had to wait for them.
void TestDataModule::longReadAskedForShowsTheWait()
{
    QFETCH(bool, readAhead);
    QFETCH(QList<bool>, waits);
    testsupport::ModuleFixture big;
    QVERIFY(big.copyTemplate({QStringLiteral("--students"), QStringLiteral("9000")}));
    QList<bool> told;
    DataModuleHooks hooks;
    hooks.report = [this](const std::exception& failure) {
        m_reports << QString::fromUtf8(failure.what());
    };
    hooks.wait = [&told](bool waiting) { told << waiting; };
    hooks.directory = big.directory();
    auto dm = std::make_unique<TfDataModule>(std::move(hooks));
    QCOMPARE(dm->ADOQ1.recordCount(), 9000);
    QVERIFY(dm->ADOQ1.rowsHeld() < 1000);
    QCOMPARE(told, QList<bool>{}); // the opening shows its own progress

    if (readAhead) {
        dm->afterFirstScreen();
        QTRY_COMPARE(dm->ADOQ1.rowsHeld(), std::size_t(9000));
        QTRY_VERIFY(dm->adoc.isCheckFinished());
    } else {
        // Reads the whole rest inside the call. No events are handled before the checks below, so
        // only the start of the wait has been told.
        dm->ADOQ1.Last();
        QCOMPARE(dm->ADOQ1.rowsHeld(), std::size_t(9000));
        QCOMPARE(told, QList<bool>{true});
    }
    // Lets pending events run, which is when the end of the wait is told. Without it the list
    // would still hold only true.
    QTest::qWait(0);
    QCOMPARE(told, waits);
    QCOMPARE(m_reports, QStringList());
    // A wait still shown when the module goes is ended with it.
    if (!readAhead) {
        told.clear();
        QVERIFY(dm->ADOQ2.recordCount() > 4096);
        QCOMPARE(told, QList<bool>{true});
        // Destroyed before any events are handled, so the closing false can only come from the
        // module's own end.
        dm.reset();
        QCOMPARE(told, (QList<bool>{true, false}));
    }
}

// Supplies main() with the application object that the widgets and timed waits here need. The
// include after it is required because the class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
