// The history window in the program: the "Файл" menu's two entries, a
// student's deletion undone from the window and shown at once in the main
// window, a refused undo shown in the error box with nothing written, a row
// being typed kept through an undo, and a file that keeps no history said so.

#include "ColumnCaptions.h"
#include "Confirm.h"
#include "DBGrid.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "Field.h"
#include "Message.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uActivity.h"
#include "uDataModule.h"
#include "uHistory.h"
#include "uMain.h"
#include "uSections.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

using testsupport::DirectFile;
using testsupport::querySql;

namespace {

// Passed to program::createWindows as the login step: it says yes to whatever it is asked and
// leaves both reference strings as they came.
bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// The rows the tests start from. The DELETE comes last because the inserts above it leave history
// entries of their own; with those kept, the lists compared row by row below would hold more than
// the test's own changes.
const char* const kGroup = R"sql(
INSERT INTO Student (ID, Surnames, NameST, Phone) VALUES
  (1, 'Иванова', 'Мария', '111'), (2, 'Петров', 'Олег', '222');
INSERT INTO Parents (ID, SurnameP, NameP, ID_stud, ID_legal) VALUES (1, 'Иванова', 'Ольга', 1, 1);
DELETE FROM History;
)sql";

} // namespace

// Drives the window as a user would, through menu actions and buttons, and checks the outcome
// twice: in the program's datasets and in the file, read by separate SQL. Tests share only the
// fixture and the two lists of recorded texts. All but the last begin with start(); cleanup()
// takes the windows down after each.
class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void fileMenuOffersBothHistories();
    void fieldsAreCalledAsTheGridsCallThem();
    void undoneDeletionShowsInTheMainWindow();
    void refusedUndoIsShownAndWritesNothing();
    void rowBeingTypedIsKeptThroughAnUndo();
    void fileWithoutHistorySaysSoWhenChosen();
    void oldEntriesGoAtTheStartForTheYearsChosen();

private:
    bool start(bool keepHistory = true);
    QTableWidget* list() const { return fHistory->findChild<QTableWidget*>("TWEntries"); }
    void select(qint64 entry);
    // Read from the file itself, so it also sees the entry of a change made a moment ago over
    // another connection. On an empty History MAX is NULL and the result is 0.
    qint64 newest() { return querySql(m_copy.file(), "SELECT MAX(ID) FROM History").toLongLong(); }
    QAction* action(const char* name) { return fMain->findChild<QAction*>(name); }
    // Makes the student current in the main list, which the student's history and the delete
    // button then act on. A failed check here leaves only this helper, though the test is marked
    // failed.
    void moveTo(qint64 student)
    {
        const int row =
            fDataModule->ADOQ1.locate(QStringLiteral("ID"), engine::Value::integer(student));
        QVERIFY(row >= 0);
        fDataModule->ADOQ1.MoveTo(row);
    }

    testsupport::ModuleFixture m_copy;
    // Texts sent to the error box. cleanup() empties the list without looking at it, so a test
    // that expects no error has to compare it itself.
    QStringList m_errors;
    QStringList m_questions;
};

void TestHistoryWindow::initTestCase()
{
    // Set before the application is prepared, so that standard paths looked up from then on are
    // Qt's test ones and not the user's.
    QStandardPaths::setTestModeEnabled(true);
    program::prepareApplication(*qApp);
    // Asked for with the same arguments as the later copies, so a mistake in kGroup fails here,
    // before the first test.
    QVERIFY(!testsupport::ModuleFixture::templateFile({}, QString::fromUtf8(kGroup)).isEmpty());
}

void TestHistoryWindow::cleanup()
{
    // Runs after a failed test too, when start() may have stopped before making any window. The
    // windows go first, while the sinks still catch what closing them may report; the sinks
    // capture this object and are dropped next, and the lists are emptied last.
    if (fMain || fDataModule)
        program::destroyWindows();
    controls::setErrorSink(nullptr);
    controls::setConfirmAnswer(nullptr);
    controls::setMessageSink(nullptr);
    m_errors.clear();
    m_questions.clear();
}

// Gives a test a fresh copy of the file and an active main window; false means some step of that
// failed. The sinks are set before the windows are made, so messages from the start itself are
// recorded too.
bool TestHistoryWindow::start(bool keepHistory)
{
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    // Every question is answered yes, and its text is kept for the test to check.
    controls::setConfirmAnswer([this](const QString&, const QString& text) {
        m_questions << text;
        return true;
    });
    if (!m_copy.copyTemplate({}, QString::fromUtf8(kGroup)))
        return false;
    if (!keepHistory) {
        // A file of version 1 that cannot be brought up to date: another
        // program has a table of the name the history's would take.
        DirectFile file(m_copy.file());
        // In LIKE a bare underscore matches any one character, so it is escaped to find only names
        // with "_history_" spelled out.
        const auto triggers =
            file.column("SELECT name FROM sqlite_master WHERE name LIKE '%\\_history\\_%' "
                        "ESCAPE '\\'");
        // Finding no trigger means the setup no longer matches the file, and the test would prove
        // nothing.
        if (!triggers || triggers->isEmpty())
            return false;
        // The names are all read before the first DROP. exec() returns the error text, so an empty
        // string is success.
        for (const QVariant& name : *triggers)
            if (!file.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(name.toString())).isEmpty())
                return false;
        // The triggers had to go first: they sit on other tables, so dropping History would leave
        // them writing to columns the new table lacks.
        if (!file.exec("DROP TABLE History; CREATE TABLE History (Note TEXT); PRAGMA user_version "
                       "= 1")
                 .isEmpty())
            return false;
    }
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    return QTest::qWaitForWindowActive(fMain);
}

// Finds the row by the entry's ID, kept as user data in the first column, and checks that the
// window reports the same entry as selected.
void TestHistoryWindow::select(qint64 entry)
{
    for (int row = 0; row < list()->rowCount(); ++row) {
        if (list()->item(row, 0)->data(Qt::UserRole).toLongLong() == entry) {
            list()->selectRow(row);
            QCOMPARE(fHistory->selectedEntry(), entry);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("entry %1 is not listed").arg(entry)));
}

void TestHistoryWindow::fileMenuOffersBothHistories()
{
    QVERIFY(start());
    const QList<QAction*> items = fMain->findChild<QMenu*>("N1")->actions();
    const qsizetype file = items.indexOf(action("NHistory"));
    // A missing NHistory gives -1, which is greater than no index, so this fails as well. With the
    // entry at 5, the student's one must be at 6, a separator at 7 and the exit at 8.
    QVERIFY(file > items.indexOf(action("NSaveCopy")));
    QCOMPARE(items.indexOf(action("NStudentHistory")), file + 1);
    QVERIFY(items.at(file + 2)->isSeparator());
    QCOMPARE(items.at(file + 3), action("NExit"));
    QCOMPARE(action("NHistory")->text(), QStringLiteral("История изменений…"));
    QCOMPARE(action("NStudentHistory")->text(), QStringLiteral("История изменений студента…"));

    // The student's history holds his rows only, and says whose it is.
    DirectFile other(m_copy.file());
    // Student 2 is changed too, so that the student's history has something to leave out.
    QCOMPARE(other.exec("UPDATE Student SET Phone = '0' WHERE ID IN (1, 2);"
                        "UPDATE Parents SET NameP = 'Анна' WHERE ID = 1"),
             QString());
    moveTo(1);
    action("NStudentHistory")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(fHistory));
    QCOMPARE(fHistory->windowTitle(), QStringLiteral("История изменений: Иванова Мария"));
    QStringList whats;
    for (int row = 0; row < list()->rowCount(); ++row)
        whats << list()->item(row, 1)->text();
    // Newest first: the parent's change ran second and is listed on top, under the name it gave
    // her.
    QCOMPARE(whats, (QStringList{"Родитель Иванова Анна (студент Иванова Мария)",
                                 "Студент Иванова Мария"}));
    QCOMPARE(m_errors, QStringList());
}

// The history's words for a column are those of the grids that show it.
void TestHistoryWindow::fieldsAreCalledAsTheGridsCallThem()
{
    QVERIFY(start());
    // Counted because the loops would also pass if no grid had a dataset to compare.
    int compared = 0;
    for (QWidget* window : {static_cast<QWidget*>(fMain), static_cast<QWidget*>(fSections),
                            static_cast<QWidget*>(fActivity)}) {
        for (const controls::DBGrid* grid : window->findChildren<controls::DBGrid*>()) {
            const data::Dataset* ds = grid->dataset();
            if (!ds || ds->tableName().isEmpty())
                continue;
            for (int c = 0; c < grid->columnCount(); ++c) {
                const data::Field* f = grid->columnField(c);
                QVERIFY(f);
                // A lookup field shows text from another table, while the history knows the stored
                // column behind it.
                const QString column =
                    f->isLookup() ? f->definition().lookup->sourceField : f->name();
                // Table and column are added to both sides alike: the result is the same, but a
                // failure names the column.
                QCOMPARE(data::columnCaption(ds->tableName(), column) + u' ' + ds->tableName() +
                             u'.' + column,
                         grid->columnCaption(c) + u' ' + ds->tableName() + u'.' + column);
                ++compared;
            }
        }
    }
    QVERIFY(compared >= 10);
}

void TestHistoryWindow::undoneDeletionShowsInTheMainWindow()
{
    QVERIFY(start());
    moveTo(1);
    QTest::mouseClick(fMain->findChild<QPushButton*>("BBDel"), Qt::LeftButton);
    QVERIFY(fDataModule->ADOQ1.locate(QStringLiteral("ID"), engine::Value::integer(1)) < 0);

    action("NHistory")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(fHistory));
    // The deletion takes the parent along, so the student's own entry is picked by its table.
    select(querySql(m_copy.file(), "SELECT ID FROM History WHERE Table_name = 'Student'")
               .toLongLong());
    // Leaves out anything asked during the deletion, so that the count below is of the undo alone.
    m_questions.clear();
    QTest::mouseClick(fHistory->findChild<QPushButton*>("BUndo"), Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_questions.size(), 1);
    QVERIFY2(m_questions.front().contains(QStringLiteral("Студент Иванова Мария — удалён")),
             qPrintable(m_questions.front()));

    // The list shows him again, his parent on his tab.
    const int row = fDataModule->ADOQ1.locate(QStringLiteral("ID"), engine::Value::integer(1));
    QVERIFY(row >= 0);
    fDataModule->ADOQ1.MoveTo(row);
    QCOMPARE(fDataModule->tParents.recordCount(), 1);
    QCOMPARE(fDataModule->tParents.fieldByName(QStringLiteral("NameP"))->asString(),
             QStringLiteral("Ольга"));
    // The list of the window is read again: the undo on top.
    QCOMPARE(list()->item(0, 2)->text(), QStringLiteral("добавлен"));
}

void TestHistoryWindow::refusedUndoIsShownAndWritesNothing()
{
    QVERIFY(start());
    DirectFile other(m_copy.file());
    QCOMPARE(other.exec("UPDATE Student SET Phone = '5' WHERE ID = 2"), QString());
    // Taken between the two updates, so it is the change from '222' to '5'. The phone is '6' by
    // the time of the undo, and putting '222' back would overwrite that later change.
    const qint64 first = newest();
    QCOMPARE(other.exec("UPDATE Student SET Phone = '6' WHERE ID = 2"), QString());
    action("NHistory")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(fHistory));
    select(first);
    // Read once the window is open, so the comparison covers only the click.
    const QByteArray file = testsupport::fileContents(m_copy.file());
    QTest::mouseClick(fHistory->findChild<QPushButton*>("BUndo"), Qt::LeftButton);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.front().startsWith(QStringLiteral("Это изменение нельзя отменить")) &&
                 m_errors.front().contains(QStringLiteral("Студент Петров Олег — изменён")),
             qPrintable(m_errors.front()));
    // The refusal comes before the user is asked to confirm.
    QCOMPARE(m_questions, QStringList());
    QCOMPARE(testsupport::fileContents(m_copy.file()), file);
    m_errors.clear();
}

void TestHistoryWindow::rowBeingTypedIsKeptThroughAnUndo()
{
    QVERIFY(start());
    DirectFile other(m_copy.file());
    // kGroup gives no School, so undoing this change has to bring back NULL.
    QCOMPARE(other.exec("UPDATE Student SET School = 'Лицей' WHERE ID = 1"), QString());
    const qint64 change = newest();
    moveTo(1);
    // The phone typed on the student's tab, not posted yet.
    VERIFY_ENGINE(fDataModule->tStud.Edit());
    VERIFY_ENGINE(fDataModule->tStud.fieldByName(QStringLiteral("Phone"))->setAsString("999"));

    action("NHistory")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(fHistory));
    select(change);
    QTest::mouseClick(fHistory->findChild<QPushButton*>("BUndo"), Qt::LeftButton);
    QCOMPARE(m_errors, QStringList());
    // Both results are in the file: the typed phone was posted and the school undone. Without
    // ifnull the NULL school would turn the whole joined text into NULL.
    QCOMPARE(querySql(m_copy.file(),
                      "SELECT Phone || '|' || ifnull(School, '<null>') FROM Student WHERE ID = 1"),
             QStringLiteral("999|<null>"));
    QCOMPARE(fDataModule->tStud.fieldByName(QStringLiteral("Phone"))->asString(),
             QStringLiteral("999"));
}

void TestHistoryWindow::fileWithoutHistorySaysSoWhenChosen()
{
    // start() still succeeds: the program opens such a file and only reports it.
    QVERIFY(start(false));
    // The start said once that the file stays as it was.
    QCOMPARE(m_errors.size(), 1);
    m_errors.clear();
    action("NHistory")->trigger();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.front().contains(QStringLiteral("keeps no history of changes")),
             qPrintable(m_errors.front()));
    // made() is null if the window was never created, so that is checked before its visibility.
    QVERIFY(!fHistory.made() || !fHistory.made()->isVisible());
    m_errors.clear();
}

void TestHistoryWindow::oldEntriesGoAtTheStartForTheYearsChosen()
{
    // The period outlasts a single test, so it is set here and not taken for granted.
    data::History::setKeptSchoolYears(data::History::kDefaultSchoolYears);
    QVERIFY(m_copy.copyTemplate({}, QString::fromUtf8(kGroup)));
    {
        DirectFile other(m_copy.file());
        // The two updates leave two entries; the lower ID is then dated 2020, well outside the
        // period, and the other keeps today's date.
        QCOMPARE(other.exec("UPDATE Student SET Phone = '1' WHERE ID = 1;"
                            "UPDATE Student SET Phone = '2' WHERE ID = 1;"
                            "UPDATE History SET Changed_at = '2020-05-01 10:00:00.000' "
                            "WHERE ID = (SELECT MIN(ID) FROM History)"),
                 QString());
    }
    // Noted before the program opens the file: this is the one entry that must remain.
    const QString kept = querySql(m_copy.file(), "SELECT MAX(ID) FROM History");
    // start() copies the template again: the file is made here instead.
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(fMain));
    // Retried for a while, since the old entry may go only after the main window is up.
    QTRY_COMPARE(testsupport::queryColumn(m_copy.file(), "SELECT ID FROM History"),
                 QStringList{kept});
    QCOMPARE(m_errors, QStringList());

    // The period chosen in the window is the user's from now on.
    action("NHistory")->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(fHistory));
    auto* years = fHistory->findChild<QSpinBox*>("SEYears");
    QCOMPARE(years->value(), data::History::kDefaultSchoolYears);
    // Takes effect as the value changes, with no button pressed.
    years->setValue(5);
    QCOMPARE(data::History::keptSchoolYears(), 5);
    // Put back so that the 5 does not stay behind for whatever runs next.
    data::History::setKeptSchoolYears(data::History::kDefaultSchoolYears);
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
