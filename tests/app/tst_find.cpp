// The find of the main window's grids: Ctrl+F over the student list, the
// student's events and section visits; prefixes, "ё" as "е", letter case,
// the patronymic, namesakes in the list's order, F3 and Shift+F3 wrapping,
// nothing found, Esc; and a long list not read to its end to find a row.

#include "DBGrid.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "Field.h"
#include "GridFind.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uDataModule.h"
#include "uMain.h"

#include <QApplication>
#include <QTabWidget>
#include <QTest>

using controls::GridFind;

namespace {

// Stands in for the login window when start() calls createWindows: it leaves the three strings as
// they came and returns true, so no dialog waits for an answer.
bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// Six students in the order of their keys: two namesakes "Иванова Мария",
// told apart by the patronymic; surnames, names and patronymics with "ё".
const char* const kStudents = R"sql(
INSERT INTO Student (ID, Surnames, NameST, Middle_nameS) VALUES
  (1, 'Ёлкина', 'Анна', 'Олеговна'),
  (2, 'Иванова', 'Мария', 'Сергеевна'),
  (3, 'Петров', 'Иван', 'Ильич'),
  (4, 'Иванова', 'Мария', 'Ивановна'),
  (5, 'Сидоров', 'Пётр', 'Иванович'),
  (6, 'ИВАНОВ', 'Илья', 'Олегович');
)sql";

// The first student's events and sections, in the order of their rows.
const char* const kDetails = R"sql(
INSERT INTO Event (ID, Title) VALUES (1, 'Ёлка'), (2, 'Поход'), (3, 'Олимпиада');
INSERT INTO Activity (ID, ID_event, ID_stud, Personal_results) VALUES
  (1, 2, 1, 'участие'), (2, 3, 1, 'первое место'), (3, 1, 1, 'Пела');
INSERT INTO Sections (ID, Title) VALUES (11, 'Шахматы'), (12, 'Футбол'), (13, 'шашки');
INSERT INTO Section_visits (ID, ID_stud, ID_section) VALUES (1, 1, 11), (2, 1, 12), (3, 1, 13);
)sql";

// 30,000 students "Ученик N" in the order of N, and "Искомый" at key 7.
const char* const kLongList = R"sql(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000)
INSERT INTO Student (ID, Surnames, NameST) SELECT i, 'Ученик', printf('%05d', i) FROM n;
UPDATE Student SET Surnames = 'Искомый' WHERE ID = 7;
)sql";

} // namespace

// The tests share no rows: each calls start() with its own SQL, which makes a new copy of the file
// and new windows, and cleanup() takes the windows down. What the error box would have shown is
// collected in m_errors and fails the test from cleanup().
class TestFind : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void typingMovesToFirstStudentFound_data();
    void typingMovesToFirstStudentFound();
    void findStepsWrapAndSaySo_data();
    void findStepsWrapAndSaySo();
    void nothingFoundLeavesTheRowAndMarksTheField();
    void escapeClosesFindAndGivesGridTheFocus();
    void detailGridsFindInTheirOwnRows_data();
    void detailGridsFindInTheirOwnRows();
    void findInLongListReadsOnlyAsFarAsTheRowFound();
    void moveThatFailsIsShownAndKeepsTheRow();

private:
    // Must be called inside QVERIFY: false means that the copy was not made or the main window did
    // not become active, and then the globals fMain and fDataModule may be null.
    bool start(const QString& sql);
    // Ctrl+F where the focus is, as the user presses it.
    GridFind* pressFind();
    // Types `text` into the focused widget, key by key.
    void typeText(const QString& text);
    // The integer in the "ID" field of the dataset's current row, or -1 if the field holds no
    // integer.
    qint64 currentId(data::Dataset& dataset) const;

    // Holds the file the windows work on; start() copies the template into it anew, and tests
    // reach the file behind the program's back through m_copy.file().
    testsupport::ModuleFixture m_copy;
    // Filled by the error sink that start() sets. cleanup() expects it empty, so a test that
    // provokes errors has to check and clear it itself.
    QStringList m_errors;
};

void TestFind::initTestCase()
{
    program::prepareApplication(*qApp);
}

// Runs after a failed test too, so it cannot count on the windows being there.
void TestFind::cleanup()
{
    // start() may have given up before createWindows, and then there is nothing to destroy.
    if (fMain || fDataModule)
        program::destroyWindows();
    // The sink captures this test object. It is taken away after the windows are gone, so an error
    // said while they close is still collected.
    controls::setErrorSink(nullptr);
    // The list is emptied before the check, since QVERIFY2 returns when it fails and the messages
    // would otherwise fail the following test as well.
    const QStringList errors = std::exchange(m_errors, {});
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

bool TestFind::start(const QString& sql)
{
    // Set before the windows are made, so that errors during their creation are collected too.
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    if (!m_copy.copyTemplate({}, sql))
        return false;
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    // The tests find their target through QApplication::focusWidget(), which is null while no
    // window of the program is active.
    return QTest::qWaitForWindowActive(fMain);
}

// Returns null if nothing has the focus, or if the key did not bring the focus into a find field;
// callers check the result before typing.
GridFind* TestFind::pressFind()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
    // The field is recognised by having taken the focus, so this also proves that typing can go on
    // at once.
    return qobject_cast<GridFind*>(QApplication::focusWidget());
}

void TestFind::typeText(const QString& text)
{
    // The focus widget is asked for again at each letter, so the keys go where a user's would. The
    // letter travels as the event's text, which is what a line edit inserts; the key code is just
    // the capital's Unicode value, as for "и" the code of "И".
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(),
                            Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

qint64 TestFind::currentId(data::Dataset& dataset) const
{
    const engine::Value id = dataset.fieldByName(QStringLiteral("ID"))->value();
    return id.isInteger() ? id.toInteger() : -1;
}

// An id of -1 stands for "nothing is found". The texts are chosen against kStudents so that a
// wrong rule lands on another row.
void TestFind::typingMovesToFirstStudentFound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("id");
    QTest::newRow("surname prefix") << QStringLiteral("Ива") << qint64(2);
    QTest::newRow("letter case ignored") << QStringLiteral("иВА") << qint64(2);
    QTest::newRow("whole surname in capitals") << QStringLiteral("ИВАНОВА") << qint64(2);
    QTest::newRow("е finds ё") << QStringLiteral("ел") << qint64(1);
    // Row 3 matches by its surname "Петров", as "ё" counts as "е"; row 5 has the name "Пётр"
    // itself but comes later. A search that told the letters apart would stop at 5.
    QTest::newRow("ё finds е") << QStringLiteral("Пётр") << qint64(3);
    QTest::newRow("name") << QStringLiteral("мар") << qint64(2);
    // "Ильич" in row 3 begins with it; "Илья" in row 6 parts from it at the fourth letter.
    QTest::newRow("patronymic") << QStringLiteral("ильи") << qint64(3);
    // "Иванова" in row 2 differs in the last letter typed, so the search goes on to "Ивановна" in
    // row 4.
    QTest::newRow("namesake by patronymic") << QStringLiteral("ивановн") << qint64(4);
    QTest::newRow("patronymic, not the surname") << QStringLiteral("иванови") << qint64(5);
    // The letters stand inside "Иванова" and "Иванович" but begin no surname, name or patronymic.
    QTest::newRow("not inside a word") << QStringLiteral("ванов") << qint64(-1);
}

void TestFind::typingMovesToFirstStudentFound()
{
    QFETCH(QString, text);
    QFETCH(qint64, id);
    QVERIFY(start(QString::fromUtf8(kStudents)));
    data::Dataset& students = fDataModule->ADOQ1;
    // Starting from row 6 makes the finds real moves, and upwards: on the first row, the case that
    // expects id 1 would pass without any search.
    students.Last();
    GridFind* find = pressFind();
    QVERIFY(find);
    // Ctrl+F from the focus the window starts with must open the student list's field, not that of
    // a detail grid.
    QCOMPARE(find, &fMain->studentFind());
    QVERIFY(find->isVisible());
    typeText(text);
    QCOMPARE(find->text(), text);
    // Not found, the list stays on its last student.
    QCOMPARE(currentId(students), id < 0 ? qint64(6) : id);
    // The status is empty exactly when a student was found.
    QCOMPARE(find->status().isEmpty(), id >= 0);
}

// Typing puts the list on the first match, and the steps count from there. The lists steps, ids
// and statuses must be of equal length, as the test walks them with one index.
void TestFind::findStepsWrapAndSaySo_data()
{
    QTest::addColumn<QString>("text");
    // Each step "F3" or "Shift+F3", with the student it reaches and what
    // the field then says.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QStringList>("statuses");
    const QString none;
    const QString fromStart = QStringLiteral("с начала");
    const QString fromEnd = QStringLiteral("с конца");
    // Rows 2 and 4 match and typing stops at 2. F3 goes to 4, then past the end to 2, which says
    // "с начала", then to 4 with the message gone. "ИВАНОВ" in row 6 is one letter too short to
    // match.
    QTest::newRow("namesakes in the list's order, then around")
        << QStringLiteral("иванова") << QStringList{"F3", "F3", "F3"} << QList<qint64>{4, 2, 4}
        << QStringList{none, fromStart, none};
    // Typing stops at 2 by the surname; then come 3 by the name "Иван", 4 by the surname, 5 by the
    // patronymic "Иванович", 6 by the surname in capitals, and 2 again.
    QTest::newRow("every kind of field, forward")
        << QStringLiteral("ива") << QStringList{"F3", "F3", "F3", "F3", "F3"}
        << QList<qint64>{3, 4, 5, 6, 2} << QStringList{none, none, none, none, fromStart};
    // From row 2 the step back finds nothing above, wraps to 6 and says "с конца"; 5 and 6 are
    // then reached without wrapping.
    QTest::newRow("back past the first")
        << QStringLiteral("ива") << QStringList{"Shift+F3", "Shift+F3", "F3"}
        << QList<qint64>{6, 5, 6} << QStringList{fromEnd, none, none};
    // With a single match a step goes right round and ends where it began, so the wrap is reported
    // in both directions although the row stays.
    QTest::newRow("one found, itself again")
        << QStringLiteral("сид") << QStringList{"F3", "Shift+F3"} << QList<qint64>{5, 5}
        << QStringList{fromStart, fromEnd};
}

void TestFind::findStepsWrapAndSaySo()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    QFETCH(QList<qint64>, ids);
    QFETCH(QStringList, statuses);
    QVERIFY(start(QString::fromUtf8(kStudents)));
    data::Dataset& students = fDataModule->ADOQ1;
    GridFind* find = pressFind();
    QVERIFY(find);
    typeText(text);
    for (int i = 0; i < steps.size(); ++i) {
        // Any step text other than "F3" is sent with Shift.
        QTest::keyClick(find, Qt::Key_F3,
                        steps[i] == QLatin1String("F3") ? Qt::NoModifier : Qt::ShiftModifier);
        QCOMPARE(currentId(students), ids[i]);
        // Checked after each step, so a wrap message left standing after an ordinary step is
        // caught.
        QCOMPARE(find->status(), statuses[i]);
    }
}

void TestFind::nothingFoundLeavesTheRowAndMarksTheField()
{
    QVERIFY(start(QString::fromUtf8(kStudents)));
    data::Dataset& students = fDataModule->ADOQ1;
    GridFind* find = pressFind();
    QVERIFY(find);
    // The field's usual background, taken before typing, serves for both comparisons below: it
    // must differ after a miss and come back after a hit.
    const QColor found = find->palette().color(QPalette::Base);
    // "Петров" in row 3 is the first match; "Пётр" in row 5 would match as well but stands later.
    typeText(QStringLiteral("пе"));
    QCOMPARE(currentId(students), qint64(3));
    typeText(QStringLiteral("ш"));
    QCOMPARE(currentId(students), qint64(3));
    QCOMPARE(find->status(), QStringLiteral("не найдено"));
    QVERIFY(find->palette().color(QPalette::Base) != found);
    // Stepping on with a text that matches nothing must keep the row too.
    QTest::keyClick(find, Qt::Key_F3);
    QCOMPARE(currentId(students), qint64(3));
    // The text is "пе" again, which matches: deleting a letter searches anew and clears both the
    // message and the colour.
    QTest::keyClick(find, Qt::Key_Backspace);
    QCOMPARE(find->status(), QString());
    QCOMPARE(find->palette().color(QPalette::Base), found);
}

void TestFind::escapeClosesFindAndGivesGridTheFocus()
{
    QVERIFY(start(QString::fromUtf8(kStudents)));
    auto* list = fMain->findChild<controls::DBGrid*>(QStringLiteral("TBGStud"));
    const QRect listAt = list->geometry();
    // Opened through the menu's action here, where the other tests press Ctrl+F.
    fMain->findChild<QAction*>(QStringLiteral("NFind"))->trigger();
    GridFind* find = &fMain->studentFind();
    QTRY_COMPARE(QApplication::focusWidget(), find);
    // Below the list, in the room the window leaves there, moving nothing.
    QCOMPARE(find->geometry().top(), listAt.bottom() + 1);
    QVERIFY(fMain->centralWidget()->rect().contains(find->geometry()));
    QCOMPARE(list->geometry(), listAt);
    typeText(QStringLiteral("сид"));
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(!find->isVisible());
    QCOMPARE(QApplication::focusWidget(), list);
    // Closing the field does not take the list back: it stays on the student found.
    QCOMPARE(currentId(fDataModule->ADOQ1), qint64(5));
    // Opened again, it holds its text, all of it selected for the next.
    GridFind* again = pressFind();
    QCOMPARE(again, find);
    QCOMPARE(find->selectedText(), QStringLiteral("сид"));
}

// The ids are keys of Activity or Section_visits, not of the events or sections they name: "ел"
// finds "Ёлка", event 1, in Activity row 3.
void TestFind::detailGridsFindInTheirOwnRows_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("ids"); // the rows typing, then F3, reach
    QTest::addColumn<QString>("status");    // after the last step
    QTest::newRow("events by their title, ё as е")
        << 3 << QStringLiteral("DBGrid1") << QStringLiteral("ел") << QList<qint64>{3, 3}
        << QStringLiteral("с начала");
    // Row 1 matches by its title "Поход", rows 2 and 3 by their results "первое место" and "Пела".
    // The last step does not wrap, hence the empty status.
    QTest::newRow("events by the personal result")
        << 3 << QStringLiteral("DBGrid1") << QStringLiteral("п") << QList<qint64>{1, 2, 3}
        << QString();
    QTest::newRow("sections by their title, letter case ignored")
        << 2 << QStringLiteral("DBGrid2") << QStringLiteral("ШАШ") << QList<qint64>{3, 3}
        << QStringLiteral("с начала");
    // "Шахматы" in row 1 and "шашки" in row 3 match, "Футбол" between them is passed over, and the
    // second F3 wraps back to row 1.
    QTest::newRow("sections, around") << 2 << QStringLiteral("DBGrid2") << QStringLiteral("ша")
                                      << QList<qint64>{1, 3, 1} << QStringLiteral("с начала");
}

void TestFind::detailGridsFindInTheirOwnRows()
{
    QFETCH(int, tab);
    QFETCH(QString, grid);
    QFETCH(QString, text);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, status);
    QVERIFY(start(QString::fromUtf8(kStudents) + QString::fromUtf8(kDetails)));
    // The grid's page has to be the current one first, as a widget on a hidden page cannot hold
    // the focus.
    fMain->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(tab);
    auto* detail = fMain->findChild<controls::DBGrid*>(grid);
    detail->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), detail);
    GridFind* find = pressFind();
    QVERIFY(find);
    // Both detail grids have a find field, so the one opened must be bound to the grid that had
    // the focus and lie beside it on the same page.
    QCOMPARE(find->grid(), detail);
    QCOMPARE(find->parentWidget(), detail->parentWidget());
    typeText(text);
    data::Dataset& rows = *detail->dataset();
    QCOMPARE(currentId(rows), ids.front());
    // Starts at 1 because ids.front() was reached by typing alone.
    for (qsizetype i = 1; i < ids.size(); ++i) {
        QTest::keyClick(find, Qt::Key_F3);
        QCOMPARE(currentId(rows), ids[i]);
    }
    QCOMPARE(find->status(), status);
    // The student stays the one chosen.
    QCOMPARE(currentId(fDataModule->ADOQ1), qint64(1));
}

// The match stands at key 7 of 30,000, near the start, so reading the whole list to reach it would
// show in rowsHeld().
void TestFind::findInLongListReadsOnlyAsFarAsTheRowFound()
{
    QVERIFY(start(QString::fromUtf8(kLongList)));
    data::Dataset& students = fDataModule->ADOQ1;
    GridFind* find = pressFind();
    QVERIFY(find);
    typeText(QStringLiteral("иск"));
    QCOMPARE(currentId(students), qint64(7));
    // The count is known in full although fewer rows are held, as the next check shows.
    QCOMPARE(students.recordCount(), 30000);
    QVERIFY2(students.rowsHeld() < 30000, qPrintable(QString::number(students.rowsHeld())));
    // The next one found is the same after a round past every other.
    QTest::keyClick(find, Qt::Key_F3);
    QCOMPARE(currentId(students), qint64(7));
    QCOMPARE(find->status(), QStringLiteral("с начала"));
    // F3 had to look past the other 29,999 students to come back to row 7, and even so the dataset
    // must not end up holding them all.
    QVERIFY2(students.rowsHeld() < 30000, qPrintable(QString::number(students.rowsHeld())));
}

void TestFind::moveThatFailsIsShownAndKeepsTheRow()
{
    QVERIFY(start(QString::fromUtf8(kStudents)));
    data::Dataset& students = fDataModule->ADOQ1;
    // The first student's phone typed on "О студенте", while another program
    // changes his row: the change cannot be posted as the list moves.
    data::Dataset& student = fDataModule->tStud;
    // The edit is left open on purpose: moving the list to another student has to post it first.
    student.Edit();
    student.fieldByName(QStringLiteral("Phone"))->setAsString(QStringLiteral("+7 900"));
    // Written to the file outside the program's dataset, so the row no longer is what Edit() read
    // when the post is tried.
    QCOMPARE(testsupport::execSql(m_copy.file(),
                                  QStringLiteral("UPDATE Student SET Phone = '1' WHERE ID = 1")),
             true);
    GridFind* find = pressFind();
    QVERIFY(find);
    typeText(QStringLiteral("сид"));
    // Each letter typed finds the student and is refused the move, saying why.
    QCOMPARE(m_errors.size(), 3);
    QVERIFY2(m_errors.front().contains(QStringLiteral("changed by another user")),
             qPrintable(m_errors.front()));
    // The three messages must be the same text, so no letter failed for another reason.
    QCOMPARE(m_errors.count(m_errors.front()), 3);
    // These errors were expected; left in the list they would fail cleanup().
    m_errors.clear();
    QCOMPARE(currentId(students), qint64(1));
    // The refused move must not throw away the edit: the dataset is still editing the first
    // student.
    QVERIFY(student.isEditing());
    QVERIFY(find->isVisible());
    QCOMPARE(find->text(), QStringLiteral("сид"));
}

// Written out instead of QTEST_MAIN because the application object here is program::Application
// and not a plain QApplication.
int main(int argc, char** argv)
{
    program::Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFind test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_find.moc"
