// The history of changes: entries of changes made through velmora and
// behind its back, read in the user's words, for the file and for one
// student; one change undone, or refused naming what stands in the way; old
// entries pruned.

#include "Connection.h"
#include "DataModuleObjects.h"
#include "Dataset.h"
#include "Field.h"
#include "History.h"
#include "ModuleFixture.h"
#include "Schema.h"
#include "TestSupport.h"

#include <sqlite3.h>

#include <QStandardPaths>
#include <QTest>

using data::History;
using data::HistoryEntry;
using data::HistoryFilter;
using testsupport::DirectFile;
using testsupport::querySql;

namespace {

// Two students with a parent, a section visit and a participation each;
// the history starts empty.
const char* const kGroup = R"sql(
INSERT INTO Student (ID, Surnames, NameST, Phone) VALUES
  (1, 'Иванова', 'Мария', '111'), (2, 'Петров', 'Олег', '222');
INSERT INTO Sections (ID, Title) VALUES (1, 'Шахматы'), (2, 'Хор');
INSERT INTO Event (ID, Title, Date, ID_statutes_of_the_event) VALUES
  (1, 'Олимпиада', '2026-03-15 10:00:00', 1);
INSERT INTO Parents (ID, SurnameP, NameP, ID_stud, ID_legal) VALUES
  (1, 'Иванова', 'Ольга', 1, 1), (2, 'Петров', 'Иван', 2, 2);
INSERT INTO Section_visits (ID, ID_stud, ID_section) VALUES (1, 1, 1), (2, 2, 2);
INSERT INTO Activity (ID, ID_event, ID_stud, Personal_results) VALUES
  (1, 1, 1, 'Первое место'), (2, 1, 2, 'Участие');
DELETE FROM History;
DELETE FROM sqlite_sequence WHERE name = 'History';
)sql";

// "what — action: caption before → after; ..." for each entry, newest first.
QStringList described(const std::vector<HistoryEntry>& entries)
{
    // One line of text for an entry lets a test compare a whole reading with a plain list, and a
    // mismatch prints in the words the user would see.
    QStringList lines;
    for (const HistoryEntry& e : entries) {
        QStringList fields;
        // A value missing on one side comes out as empty text: an added row reads "Фамилия
        // →Иванов", a deleted one "Название Шахматы→".
        for (const data::HistoryField& f : e.fields)
            fields << QStringLiteral("%1 %2→%3").arg(f.caption, f.before, f.after);
        lines << QStringLiteral("%1 — %2: %3").arg(e.what, e.actionText, fields.join(u"; "));
    }
    return lines;
}

} // namespace

// Tests of History against a real file. A test changes rows either through the module's datasets
// or through DirectFile, a second way into the same file, then reads, undoes or prunes the
// recorded entries and checks the file itself with querySql. Qt Test runs init() and cleanup()
// around each test function and each data row, so no test sees another's changes. Because kGroup
// also resets the key counter of History, entries are numbered from 1 in a fresh copy, and several
// tests rely on those numbers.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changesThroughVelmoraAndBehindItsBackReadInUserWords();
    void studentsHistoryHoldsHisRowsOnly();
    void readsInPiecesAndBetweenDates();
    void undoOfChangePutsOldValuesBack();
    void groupDetailsChangeReadsInUserWordsAndIsUndone();
    void undoOfInsertDeletesTheRow();
    void undoOfStudentsDeletionBringsEverythingBack();
    void undoRefusedNamingLaterChange_data();
    void undoRefusedNamingLaterChange();
    void pruningRemovesOldEntriesOnly();
    void pruningCutKeepsSchoolYears_data();
    void pruningCutKeepsSchoolYears();
    void olderFileHasHistoryOff();

private:
    DataModuleObjects& module() { return m_copy.module(); }
    // Makes a new History at each call, over the connection the module has open. The module must
    // therefore be open, which init() sees to.
    History history() { return History(module().adoc.engine()); }
    // The newest entry's key.
    qint64 newest() { return querySql(m_copy.file(), "SELECT MAX(ID) FROM History").toLongLong(); }
    // Makes the row with this ID the current one of the dataset. QVERIFY returns from this
    // function only, so an ID that is not found marks the test as failed while the calling test
    // carries on.
    void moveTo(data::Dataset& ds, qint64 id)
    {
        const int row = ds.locate(QStringLiteral("ID"), engine::Value::integer(id));
        QVERIFY(row >= 0);
        ds.MoveTo(row);
    }

    testsupport::ModuleFixture m_copy;
};

void TestHistory::initTestCase()
{
    // Comes before anything else, so that paths asked of QStandardPaths lead to the test locations
    // and not to the user's own data and settings.
    QStandardPaths::setTestModeEnabled(true);
    // The same arguments are given to copyTemplate() in init(). Asking for the template here makes
    // a mistake in kGroup fail initTestCase(), after which Qt Test runs none of the test
    // functions.
    QVERIFY(!testsupport::ModuleFixture::templateFile({}, QString::fromUtf8(kGroup)).isEmpty());
}

void TestHistory::init()
{
    // A new copy for each run is what lets tests name entries by fixed keys and compare the bytes
    // of the file.
    QVERIFY(m_copy.copyTemplate({}, QString::fromUtf8(kGroup)));
    m_copy.open();
    QCOMPARE(m_copy.errors(), QStringList());
}

void TestHistory::cleanup()
{
    // olderFileHasHistoryOff() has already closed the module when this runs, so close() has to
    // bear a second call.
    m_copy.close();
}

void TestHistory::changesThroughVelmoraAndBehindItsBackReadInUserWords()
{
    DataModuleObjects& m = module();
    // The other datasets follow this row. The parent below is added without setting ID_stud, yet
    // its entry shows "Студент →Иванова Мария", and the visit deleted is that of student 1.
    moveTo(m.ADOQ1, 1);
    // Through velmora: the student's tab, a parent added, a visit deleted.
    VERIFY_ENGINE(m.tStud.Edit());
    VERIFY_ENGINE(m.tStud.fieldByName(QStringLiteral("Phone"))->setAsString("333"));
    VERIFY_ENGINE(m.tStud.Post());
    VERIFY_ENGINE(m.tParents.Insert());
    VERIFY_ENGINE(m.tParents.fieldByName(QStringLiteral("SurnameP"))->setAsString("Иванов"));
    VERIFY_ENGINE(m.tParents.fieldByName(QStringLiteral("NameP"))->setAsString("Пётр"));
    // The key 2 is written here, and the entry shows "Отец": a column that refers to another table
    // is read as the text of the row it points to.
    VERIFY_ENGINE(m.tParents.fieldByName(QStringLiteral("ID_legal"))->setAsString("2"));
    VERIFY_ENGINE(m.tParents.Post());
    VERIFY_ENGINE(m.tSectVisits.Delete());
    // Behind its back: another program changes an event and a participation.
    DirectFile other(m_copy.file());
    // Two statements in one call still leave an entry each. The participation is changed last, so
    // it heads the list below; the status goes from key 1 to 3, read as "Запланировано→Завершено".
    QCOMPARE(other.exec("UPDATE Event SET ID_statutes_of_the_event = 3 WHERE ID = 1;"
                        "UPDATE Activity SET Personal_results = 'Второе место' WHERE ID = 1"),
             QString());

    std::vector<HistoryEntry> entries;
    // An empty filter sets no student and no dates, so the five changes made above all come back.
    VERIFY_ENGINE(entries = history().read({}));
    QCOMPARE(described(entries),
             (QStringList{
                 "Участие в мероприятии «Олимпиада» (студент Иванова Мария) — изменено: "
                 "Личные результаты Первое место→Второе место",
                 "Мероприятие «Олимпиада» — изменено: Статус Запланировано→Завершено",
                 "Посещение секции «Шахматы» (студент Иванова Мария) — удалено: "
                 "Студент Иванова Мария→; Название Шахматы→",
                 "Родитель Иванов Пётр (студент Иванова Мария) — добавлен: Фамилия →Иванов; "
                 "Имя →Пётр; Студент →Иванова Мария; Статус →Отец",
                 "Студент Иванова Мария — изменён: Телефон 111→333",
             }));
    // One statement's entries share its time; later ones are not earlier.
    QVERIFY(entries.front().changedAt.isValid());
    // Equal times are allowed because Changed_at is kept to the millisecond, and quick changes may
    // fall within the same one.
    QVERIFY(entries.front().changedAt >= entries.back().changedAt);
    QCOMPARE(entries.front().studentId, 1);
    // An event belongs to no single student, which is told by 0. In HistoryFilter the same 0
    // stands for no limit to one student.
    QCOMPARE(entries[1].studentId, 0);
}

// Eight rows are changed and four belong to student 1. Left out are student 2 with his parent and
// participation, and the renamed section: student 1 had visited it, but the section's row is not
// his.
void TestHistory::studentsHistoryHoldsHisRowsOnly()
{
    DirectFile other(m_copy.file());
    QCOMPARE(other.exec("UPDATE Student SET Phone = '9' WHERE ID IN (1, 2);"
                        "UPDATE Parents SET NameP = 'Анна' WHERE ID = 1;"
                        "UPDATE Parents SET NameP = 'Илья' WHERE ID = 2;"
                        "UPDATE Section_visits SET ID_section = 2 WHERE ID = 1;"
                        "UPDATE Activity SET Personal_results = '-' WHERE ID IN (1, 2);"
                        "UPDATE Sections SET Title = 'Шашки' WHERE ID = 1"),
             QString());
    std::vector<HistoryEntry> entries;
    // The filter holds the student, the first day and the last day; an empty date leaves that end
    // open.
    VERIFY_ENGINE(entries = history().read(HistoryFilter{1, {}, {}}));
    QStringList whats;
    for (const HistoryEntry& e : entries)
        whats << e.what;
    // Rows are named as they stand after the change: the visit moved from section 1 to 2 is called
    // "Хор", and the parent renamed to Анна is "Иванова Анна".
    QCOMPARE(whats, (QStringList{
                        "Участие в мероприятии «Олимпиада» (студент Иванова Мария)",
                        "Посещение секции «Хор» (студент Иванова Мария)",
                        "Родитель Иванова Анна (студент Иванова Мария)",
                        "Студент Иванова Мария",
                    }));
}

// Five separate updates give entries 1 to 5. Three of them are then moved to chosen times around
// midnight to try the edges of a day.
void TestHistory::readsInPiecesAndBetweenDates()
{
    DirectFile other(m_copy.file());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(other.exec(QStringLiteral("UPDATE Student SET Phone = '%1' WHERE ID = 1").arg(i)),
                 QString());
    // Earlier days, as another program's clock wrote them.
    QCOMPARE(other.exec("UPDATE History SET Changed_at = '2026-01-10 09:00:00.000' WHERE ID = 1;"
                        "UPDATE History SET Changed_at = '2026-01-11 23:59:59.999' WHERE ID = 2;"
                        "UPDATE History SET Changed_at = '2026-01-12 00:00:00.000' WHERE ID = 3"),
             QString());
    History h = history();
    std::vector<HistoryEntry> first, second;
    // The second argument is the key to read below, with 0 for the start, and the third is the
    // largest number of entries wanted. This gives entries 5, 4 and 3.
    VERIFY_ENGINE(first = h.read({}, 0, 3));
    QCOMPARE(first.size(), std::size_t(3));
    QCOMPARE(first.front().id, 5);
    // Going on from the last key received, 3, gives 2 and 1: the entry with that key is not
    // repeated, and a piece shorter than asked for is the end.
    VERIFY_ENGINE(second = h.read({}, first.back().id, 3));
    QCOMPARE(second.size(), std::size_t(2));
    QCOMPARE(second.front().id, 2);
    QCOMPARE(second.back().id, 1);

    std::vector<HistoryEntry> days;
    // Both days count in full. For 11 January, entry 2 at 23:59:59.999 is in, while entry 3 at
    // midnight of the 12th and entry 1 of the 10th are out.
    VERIFY_ENGINE(days = h.read(HistoryFilter{0, QDate(2026, 1, 11), QDate(2026, 1, 11)}));
    QCOMPARE(days.size(), std::size_t(1));
    QCOMPARE(days.front().id, 2);
    // With no last day, entries 2 and 3 are joined by 4 and 5, which kept the time at which the
    // test ran.
    VERIFY_ENGINE(days = h.read(HistoryFilter{0, QDate(2026, 1, 11), {}}));
    QCOMPARE(days.size(), std::size_t(4));
}

// One statement changes two columns, one of which held NULL before, and a single undo has to put
// both back.
void TestHistory::undoOfChangePutsOldValuesBack()
{
    DirectFile other(m_copy.file());
    QCOMPARE(other.exec("UPDATE Student SET Phone = '5', School = 'Лицей' WHERE ID = 1"),
             QString());
    // The key is taken before the undo, which adds an entry and so becomes the newest itself.
    const qint64 change = newest();
    VERIFY_ENGINE(history().undo(change));
    // School must return to NULL and not to empty text. Without ifnull the NULL would also turn
    // the whole joined value into NULL and hide the phone.
    QCOMPARE(querySql(m_copy.file(), "SELECT Phone || '|' || ifnull(School, '<null>') FROM "
                                     "Student WHERE ID = 1"),
             QStringLiteral("111|<null>"));
    // The undo is a change of its own, recorded.
    std::vector<HistoryEntry> entries;
    VERIFY_ENGINE(entries = history().read({}, 0, 1));
    QCOMPARE(described(entries),
             QStringList{"Студент Иванова Мария — изменён: Телефон 5→111; Школа Лицей→"});
}

// The group's details are one row, named without a key; their words take
// the plural.
void TestHistory::groupDetailsChangeReadsInUserWordsAndIsUndone()
{
    // The update names no row, since the table holds just one. Only the two columns changed are
    // expected in the entry, not the group's name or school.
    DirectFile other(m_copy.file());
    QCOMPARE(other.exec("UPDATE Group_details SET Tutor = 'Петрова А. И.', School_year = "
                        "'2026/2027'"),
             QString());
    std::vector<HistoryEntry> entries;
    VERIFY_ENGINE(entries = history().read({}, 0, 1));
    QCOMPARE(described(entries),
             QStringList{"Сведения о группе — изменены: Куратор →Петрова А. И.; "
                         "Учебный год →2026/2027"});
    VERIFY_ENGINE(history().undo(newest()));
    // quote() turns NULL into the word NULL, so two restored columns read "NULLNULL"; joined
    // without it, the result would be NULL if even one of them were.
    QCOMPARE(querySql(m_copy.file(), "SELECT quote(Tutor) || quote(School_year) FROM "
                                     "Group_details"),
             QStringLiteral("NULLNULL"));
}

// Undoes two insertions in different tables, the later one first, and checks that the rows are
// gone.
void TestHistory::undoOfInsertDeletesTheRow()
{
    DirectFile other(m_copy.file());
    QCOMPARE(other.exec("INSERT INTO Student (Surnames, NameST) VALUES ('Новиков', 'Ян')"),
             QString());
    // Read at once, because the section inserted below would replace the last inserted key with
    // its own.
    const qint64 student = other.lastInsertId();
    const qint64 insert = newest();
    QCOMPARE(other.exec("INSERT INTO Sections (Title) VALUES ('Танцы')"), QString());
    const qint64 section = newest();
    VERIFY_ENGINE(history().undo(section));
    VERIFY_ENGINE(history().undo(insert));
    QCOMPARE(querySql(m_copy.file(),
                      QStringLiteral("SELECT COUNT(*) FROM Student WHERE ID = %1").arg(student)),
             QStringLiteral("0"));
    // The two sections of kGroup are left; only "Танцы" is gone.
    QCOMPARE(querySql(m_copy.file(), "SELECT COUNT(*) FROM Sections"), QStringLiteral("2"));
}

void TestHistory::undoOfStudentsDeletionBringsEverythingBack()
{
    // Gathers student 1 and his rows in the three dependent tables into one text, keys included,
    // so comparing it before and after shows that the rows came back under their old keys.
    const QString everything =
        "SELECT group_concat(r, ' / ') FROM ("
        "SELECT 'S' || ID || Surnames || NameST || Phone AS r FROM Student WHERE ID = 1 "
        "UNION ALL SELECT 'P' || ID || SurnameP || NameP || ID_legal FROM Parents WHERE ID_stud = "
        "1 "
        "UNION ALL SELECT 'V' || ID || ID_section FROM Section_visits WHERE ID_stud = 1 "
        "UNION ALL SELECT 'A' || ID || ID_event || Personal_results FROM Activity WHERE ID_stud = "
        "1)";
    const QString before = querySql(m_copy.file(), everything);
    DataModuleObjects& m = module();
    moveTo(m.ADOQ1, 1);
    VERIFY_ENGINE(m.ADOQ1.Delete());
    // group_concat over no rows gives NULL, which querySql writes as "<null>": neither the student
    // nor a dependent row is left.
    QCOMPARE(querySql(m_copy.file(), everything), QStringLiteral("<null>"));

    // The parent's entry stands for the whole deletion as well as the student's.
    qint64 parentsEntry = querySql(m_copy.file(), "SELECT ID FROM History WHERE Table_name = "
                                                  "'Parents' AND Action = 'delete'")
                              .toLongLong();
    QVERIFY(parentsEntry > 0);
    // undoRefusal() answers without undoing anything, and an empty text means the undo may go
    // ahead.
    QCOMPARE(history().undoRefusal(parentsEntry), QString());
    VERIFY_ENGINE(history().undo(parentsEntry));
    QCOMPARE(querySql(m_copy.file(), everything), before);
    QCOMPARE(querySql(m_copy.file(), "PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(querySql(m_copy.file(), "PRAGMA foreign_key_check"), QStringLiteral("<none>"));

    // Undone once, it cannot be undone again: the return stands in the way.
    const QString refusal = history().undoRefusal(parentsEntry);
    QVERIFY2(refusal.contains(QStringLiteral("Студент Иванова Мария — добавлен")),
             qPrintable(refusal));
}

// In each row, later is the SQL run after the change to be undone. The undo is refused if the same
// column of the same row was changed again or the row was deleted; another column, another row or
// a new dependent row does not hinder it.
void TestHistory::undoRefusedNamingLaterChange_data()
{
    QTest::addColumn<QString>("later");
    QTest::addColumn<QString>("refusedFor"); // empty: the undo is allowed

    QTest::newRow("same column changed") << "UPDATE Student SET Phone = '7' WHERE ID = 1"
                                         << QStringLiteral("Студент Иванова Мария — изменён");
    QTest::newRow("other column changed")
        << "UPDATE Student SET School = '5' WHERE ID = 1" << QString();
    QTest::newRow("other row changed")
        << "UPDATE Student SET Phone = '7' WHERE ID = 2" << QString();
    QTest::newRow("row deleted") << "DELETE FROM Student WHERE ID = 1"
                                 << QStringLiteral("Студент Иванова Мария — удалён");
    // The new parent refers to the student but leaves his own row as it was, so his old phone can
    // still be put back.
    QTest::newRow("his parent added")
        << "INSERT INTO Parents (SurnameP, ID_stud) VALUES ('Иванов', 1)" << QString();
}

void TestHistory::undoRefusedNamingLaterChange()
{
    QFETCH(QString, later);
    QFETCH(QString, refusedFor);
    DirectFile other(m_copy.file());
    QCOMPARE(other.exec("UPDATE Student SET Phone = '6' WHERE ID = 1"), QString());
    const qint64 change = newest();
    QCOMPARE(other.exec(later), QString());
    // The message shows the time of the later change to the second, in another form than the file
    // keeps: 2026-01-10 09:00:00.000 would read 10.01.2026 09:00:00. If the statement left several
    // entries, they share one time, so the newest serves.
    const QString laterAt =
        QDateTime::fromString(querySql(m_copy.file(), "SELECT Changed_at FROM History WHERE ID = "
                                                      "(SELECT MAX(ID) FROM History)"),
                              QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // Taken after the later change and before the undo, so any difference at the end could only
    // come from the refused undo.
    const QByteArray file = testsupport::fileContents(m_copy.file());

    if (refusedFor.isEmpty()) {
        VERIFY_ENGINE(history().undo(change));
        // The phone goes back to 111, its value before the change to 6, even though other entries
        // were recorded since.
        QCOMPARE(querySql(m_copy.file(), "SELECT Phone FROM Student WHERE ID = 1"),
                 QStringLiteral("111"));
        return;
    }
    // Both texts go to one arg() call, which fills the places in a single pass, so a percent sign
    // in a name would not be taken for a place.
    EXPECT_ENGINE_ERROR(history().undo(change),
                        QStringLiteral("Это изменение нельзя отменить: после него, %1, %2. Сначала "
                                       "отмените то изменение")
                            .arg(laterAt, refusedFor));
    QCOMPARE(testsupport::fileContents(m_copy.file()), file);
}

void TestHistory::pruningRemovesOldEntriesOnly()
{
    DirectFile other(m_copy.file());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(other.exec(QStringLiteral("UPDATE Student SET Phone = '%1' WHERE ID = 1").arg(i)),
                 QString());
    // Entries 1 and 2 lie a millisecond before the cut, entry 3 exactly on it, and entry 4 keeps
    // the time of the run.
    QCOMPARE(other.exec("UPDATE History SET Changed_at = '2024-08-31 23:59:59.999' WHERE ID <= 2;"
                        "UPDATE History SET Changed_at = '2024-09-01 00:00:00.000' WHERE ID = 3"),
             QString());
    // The cut itself is not old: an entry at exactly this time stays, which is why 3 is left
    // beside 4.
    const QDateTime cut(QDate(2024, 9, 1), QTime(0, 0));
    bool pruned = false;
    // The result tells whether any entry was removed, not whether the call succeeded; a failure
    // arrives as an exception.
    VERIFY_ENGINE(pruned = history().prune(cut));
    QVERIFY(pruned);
    QCOMPARE(testsupport::queryColumn(m_copy.file(), "SELECT ID FROM History ORDER BY ID"),
             (QStringList{"3", "4"}));

    // Nothing is due now: nothing is written, not even the day's copy.
    const QByteArray file = testsupport::fileContents(m_copy.file());
    VERIFY_ENGINE(pruned = history().prune(cut));
    QVERIFY(!pruned);
    QCOMPARE(testsupport::fileContents(m_copy.file()), file);

    // Everything older: all of it goes.
    VERIFY_ENGINE(pruned = history().prune(QDateTime(QDate(2100, 1, 1), QTime(0, 0))));
    QVERIFY(pruned);
    QCOMPARE(querySql(m_copy.file(), "SELECT COUNT(*) FROM History"), QStringLiteral("0"));
}

// A school year begins on 1 September, and the running one counts among the years kept. On 3
// January 2027 the running year began in September 2026, so keeping two years cuts at 1 September
// 2025. 31 August 2026 still belongs to the year begun in 2025, hence 2024; a day later the cut
// moves on by a year.
void TestHistory::pruningCutKeepsSchoolYears_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("years");
    QTest::addColumn<QDate>("cut");
    QTest::newRow("winter, two years") << QDate(2027, 1, 3) << 2 << QDate(2025, 9, 1);
    QTest::newRow("first of september") << QDate(2026, 9, 1) << 2 << QDate(2025, 9, 1);
    QTest::newRow("last of august") << QDate(2026, 8, 31) << 2 << QDate(2024, 9, 1);
    QTest::newRow("one year") << QDate(2026, 10, 1) << 1 << QDate(2026, 9, 1);
}

void TestHistory::pruningCutKeepsSchoolYears()
{
    QFETCH(QDate, today);
    QFETCH(int, years);
    QFETCH(QDate, cut);
    // The cut falls at midnight, in keeping with prune(), which leaves an entry made at that very
    // moment.
    QCOMPARE(History::pruningCut(today, years), QDateTime(cut, QTime(0, 0)));
}

// Builds a file marked as version 1 and checks that History answers calmly where it can: isKept()
// and prune() return false, and only reading is an error.
void TestHistory::olderFileHasHistoryOff()
{
    m_copy.close();
    const QString path = m_copy.directory() + QStringLiteral("/old.mdb");
    {
        // The inner block closes this direct handle before the engine opens the same file.
        DirectFile file(path, DirectFile::ReadWriteCreate);
        QVERIFY(file.isOpen());
        VERIFY_ENGINE(engine::schema::createTables(file.handle()));
        VERIFY_ENGINE(engine::schema::createRules(file.handle()));
        // SQLite keeps this number in the file's header, and the error expected below names it as
        // the file's version.
        QCOMPARE(file.exec("PRAGMA user_version = 1"), QString());
    }
    std::unique_ptr<engine::Connection> conn;
    // Opening alone does not bring the file up to date, so it is still of version 1 when History
    // looks at it.
    VERIFY_ENGINE(conn = engine::Connection::open(testsupport::settingsFor(path), "Admin", ""));
    History h(*conn);
    QVERIFY(!h.isKept());
    EXPECT_ENGINE_ERROR(h.read({}), QStringLiteral("The file '%1' is of version 1 and keeps no "
                                                   "history of changes: the history of changes "
                                                   "is off")
                                        .arg(conn->fileName()));
    // Even with a cut that would take in any entry there is nothing to prune, and the call says so
    // without throwing, so a caller need not ask isKept() first.
    QVERIFY(!h.prune(QDateTime(QDate(2100, 1, 1), QTime(0, 0))));
}

// Runs the tests without a graphical application. The moc file has to be included below because a
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
