// The sections window over a demo group: where its controls stand and what
// they are bound to, the length of the cells, the focus on its first
// activation, a new section offered at once by the main window's section
// list, deleting a section that students still attend, and the section's
// members added and removed in the members' window.

#include "Confirm.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataSource.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "Field.h"
#include "LookupList.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uDataModule.h"
#include "uMain.h"
#include "uMembers.h"
#include "uSections.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using controls::DBGrid;
using controls::DBNavigator;
using data::Dataset;
using testsupport::queryColumn;
using testsupport::querySql;

namespace {

// Login prompt for the start: it leaves both changeable strings as they were handed in and returns
// true, so the connect goes ahead without anybody having to answer a dialog.
bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// Folds the data source, the fields, the captions and the widths into one string, so a single
// comparison covers the whole binding and a mismatch prints both sides in full. A column without a
// field gives "?" and a grid without a source "unbound", so a lost binding fails the comparison
// instead of crashing here.
QString gridBinding(const DBGrid* grid)
{
    QStringList columns;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const data::Field* f = grid->columnField(c);
        // The two strings fill %1 and %2 in one call and the width then takes %3, which gives for
        // example "Title:Название:164".
        columns << QStringLiteral("%1:%2:%3")
                       .arg(f ? f->name() : QStringLiteral("?"), grid->columnCaption(c))
                       .arg(grid->columnWidth(c));
    }
    return (grid->dataSource() ? grid->dataSource()->name() : QStringLiteral("unbound")) + u' ' +
           columns.join(u';');
}

// Gives the bar's data source name and then its shown buttons with their sizes, such as "DSSection
// Insert 52x25, Delete 52x25". A hidden button is simply left out of the list.
QString navigatorBinding(const DBNavigator* bar)
{
    // Indexed by the button's own value in the loop below, so Insert to Cancel must have the
    // values 0 to 3 in this order. A button put between them would need its name here too.
    static const char* const names[] = {"Insert", "Delete", "Post", "Cancel"};
    QStringList buttons;
    for (int b = DBNavigator::Insert; b <= DBNavigator::Cancel; ++b) {
        const QToolButton* button = bar->button(DBNavigator::Button(b));
        // Asks whether the button would show if the bar did, so the answer does not depend on the
        // window being on the screen.
        if (button->isVisibleTo(bar))
            buttons << QStringLiteral("%1 %2x%3")
                           .arg(QLatin1String(names[b]))
                           .arg(button->width())
                           .arg(button->height());
    }
    return bar->dataSourceName() + u' ' + buttons.join(QStringLiteral(", "));
}

} // namespace

// Each test starts the program on its own copy of the demo database with start(), opens the window
// with showSections(), and works it with mouse clicks, keys and dataset calls. The results are
// compared both in the datasets of fDataModule and in the file itself, read by SQL through m_file.
// Errors shown on the way gather in m_errors, and cleanup() fails the test if any is left, so a
// test that expects an error must take it out itself.
class TestSections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void windowStandsAsLaidOut();
    void cellsTakeAtMostTheColumnSize_data();
    void cellsTakeAtMostTheColumnSize();
    void firstActivationFocusesTheGrid();
    void newSectionIsOfferedAtOnceInTheMainWindow();
    void deletingASection_data();
    void deletingASection();

    // the section's members
    void membersAddedAndShownOnStudentTab();
    void memberRemovedAfterQuestion_data();
    void memberRemovedAfterQuestion();
    void studentTabVisitShowsInMembers();

private:
    // Shows the members' window of the sections window's current section.
    TfMembers* showMembers();
    bool start();
    // Looked up anew at each call, because the windows are destroyed after each test and a pointer
    // kept from one test would dangle in the next.
    DBGrid* grid() const { return fSections->findChild<DBGrid*>(QStringLiteral("DBGrid1")); }
    DBNavigator* bar() const
    {
        return fSections->findChild<DBNavigator*>(QStringLiteral("DBNavigator1"));
    }
    // Types text (any letters) into `target`, or the focused widget, key by key.
    void type(const QString& text, QWidget* target = nullptr);
    void showSections();

    testsupport::ModuleFixture m_copy; // of the demo group
    // Path of the copied database, set by start(); the SQL checks read this file and not the
    // program's datasets.
    QString m_file;
    // Messages that would have come up in an error box; they must be empty when the test ends.
    QStringList m_errors;
    QStringList m_questions; // the questions asked, "title: text"
    bool m_answer = true;    // given to each: true for "Да"
};

// Asks for the demo template once before the tests. An empty path means it could not be had, and a
// failure here stops the whole run at once instead of letting each test fail on its own copy.
void TestSections::initTestCase()
{
    program::prepareApplication(*qApp);
    QVERIFY(!testsupport::ModuleFixture::templateFile({QStringLiteral("--demo")}).isEmpty());
}

// Runs after each test, also after one that failed half-way. The windows go first, while the error
// sink is still set, so an error raised as they are destroyed is caught as well.
void TestSections::cleanup()
{
    if (fMain || fDataModule)
        program::destroyWindows();
    controls::setErrorSink(nullptr);
    controls::setConfirmAnswer(nullptr);
    // Copied and cleared before the check, since a failing QVERIFY2 returns at once and the
    // messages would otherwise be blamed on the next test too.
    const QStringList errors = m_errors;
    m_errors.clear();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

// Starts the program on a fresh copy and returns true once the main window is active; false means
// that the copy failed or the window never became active. The sinks are set before the windows are
// created, so errors of the start itself are collected and no box stops the run.
bool TestSections::start()
{
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    // One test object serves all the tests, so the questions and the answer of the test before
    // must not carry over.
    m_questions.clear();
    m_answer = true;
    controls::setConfirmAnswer([this](const QString& title, const QString& text) {
        m_questions << title + QStringLiteral(": ") + text;
        // Read when the question comes up, so a test may set m_answer at any time between start()
        // and the action that asks.
        return m_answer;
    });
    if (!m_copy.copyTemplate({QStringLiteral("--demo")}))
        return false;
    m_file = m_copy.file();
    // The program has to write to the copy, so the owner gets read and write rights whatever
    // rights the file came with.
    QFile(m_file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    return QTest::qWaitForWindowActive(fMain);
}

// The events carry the character as text without a key code, so letters such as "ж" can be sent.
// The text is walked by code units: a character made of two, such as an emoji, would be torn into
// two events and has to be sent whole by the caller.
void TestSections::type(const QString& text, QWidget* target)
{
    for (const QChar c : text) {
        // Without a target the focus is read again for each character, because it may move while
        // typing, as when a cell editor opens on the first letter and takes the rest.
        QWidget* to = target ? target : QApplication::focusWidget();
        QVERIFY(to);
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Opens the window the way a user does, by the main window's button, so start() must have run
// before. A failing check returns from this helper alone, not from the test that called it.
void TestSections::showSections()
{
    QTest::mouseClick(fMain->findChild<QPushButton*>(QStringLiteral("BBSection")), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(fSections));
}

// ------------------------------------------------------------------- layout

void TestSections::windowStandsAsLaidOut()
{
    QVERIFY(start());
    showSections();
    QCOMPARE(fSections->windowTitle(), QStringLiteral("Секции"));
    QCOMPARE(fSections->size(), QSize(447, 209));
    QCOMPARE(fSections->parentWidget(), fMain);

    QStringList children;
    // Only the direct children count, which leaves out the inner widgets of the grid and the bar.
    // The names are sorted below, so the comparison does not depend on the order in which the
    // children were made.
    for (QWidget* child : fSections->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        children << child->objectName();
    children.sort();
    QCOMPARE(children, (QStringList{"BBMembers", "DBGrid1", "DBNavigator1"}));
    // The members' button sits beside the bar, in the free corner.
    QCOMPARE(fSections->findChild<QPushButton*>(QStringLiteral("BBMembers"))->geometry(),
             QRect(8, 175, 105, 25));

    QCOMPARE(gridBinding(grid()),
             QStringLiteral("DSSection Title:Название:164;Descpription:Описание:246"));
    // Four buttons of 52 make 208, the width of the bar checked below; its right edge, 231 + 208 =
    // 439, meets that of the grid, 8 + 431.
    QCOMPARE(navigatorBinding(bar()),
             QStringLiteral("DSSection Insert 52x25, Delete 52x25, Post 52x25, Cancel 52x25"));
    QCOMPARE(grid()->dataset(), &fDataModule->tSection);
    QCOMPARE(grid()->dataset()->recordCount(),
             querySql(m_file, QStringLiteral("SELECT count(*) FROM Sections")).toInt());

    // Made larger and back, or smaller than it was laid out (it goes no
    // smaller), the window has both controls where they were laid out.
    for (const QSize size : {QSize(447, 209), QSize(700, 500), QSize(447, 209), QSize(300, 150)}) {
        fSections->resize(size);
        QCoreApplication::processEvents();
        // The larger size is only a step on the way: it makes the next resize a real change back
        // to 447 by 209.
        if (size == QSize(700, 500))
            continue;
        QCOMPARE(fSections->size(), QSize(447, 209));
        QCOMPARE(grid()->geometry(), QRect(8, 8, 431, 161));
        QCOMPARE(bar()->geometry(), QRect(231, 175, 208, 25));
    }
    const QFont font = fSections->font();
    QCOMPARE(font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(font.pixelSize(), 11);
    QCOMPARE(grid()->titleRow()->font(), font);
}

// Pairs the grid's column index with the name of the column in the file. The name goes into the
// query on the table's layout, so it must be spelled exactly as the file spells it.
void TestSections::cellsTakeAtMostTheColumnSize_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("field");

    QTest::newRow("Название") << 0 << "Title";
    QTest::newRow("Описание") << 1 << "Descpription";
}

// The cell editor takes as many characters as the file's column holds,
// counted as the user sees them: an emoji of two code units is one.
void TestSections::cellsTakeAtMostTheColumnSize()
{
    QFETCH(int, column);
    QFETCH(QString, field);

    QVERIFY(start());
    showSections();
    const QString declared = querySql(
        m_file, QStringLiteral("SELECT type FROM pragma_table_info('Sections') WHERE name = '%1'")
                    .arg(field));
    // Takes the number between the parentheses of the declared type: "VARCHAR(50)" gives "50)",
    // then "50", then 50. A type without a length gives 0, and the next check fails and prints the
    // type.
    const int size = declared.section(u'(', 1).section(u')', 0, 0).toInt();
    QVERIFY2(size > 0, qPrintable(declared));

    grid()->setFocus();
    grid()->setCurrentColumn(column);
    QTest::keyClick(grid(), Qt::Key_F2);
    QVERIFY(grid()->isEditorOpen());
    QLineEdit* editor = grid()->editor();
    editor->selectAll();
    // Five letters more than fit are typed; the text must stop at exactly the column's size.
    type(QString(size + 5, u'ж'), editor);
    QCOMPARE(editor->text(), QString(size, u'ж'));

    const QString emoji = QStringLiteral("😀");
    // The editor is full at this point. With its text selected the first emoji replaces it, while
    // without the selection nothing more would be taken.
    editor->selectAll();
    for (int i = 0; i < size + 5; ++i)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, emoji, Qt::NoModifier);
    // The text now has twice as many code units as the column's size, so a plain limit on code
    // units would have cut it at half the length.
    QCOMPARE(editor->text(), emoji.repeated(size));
}

void TestSections::firstActivationFocusesTheGrid()
{
    QVERIFY(start());
    // Reading fSections here may itself make the window; that alone must not show it.
    QVERIFY(!fSections->isVisible());
    showSections();
    QTRY_VERIFY(grid()->hasFocus());
}

// ------------------------------------------------------------ working on it

// A section posted here is in the snapshot the main window's section list
// looks up, so it can be chosen for a student at once, and the visit is
// stored with the section's new key.
void TestSections::newSectionIsOfferedAtOnceInTheMainWindow()
{
    QVERIFY(start());
    showSections();
    const QString title = QStringLiteral("Робототехника");
    grid()->setFocus();
    QTest::mouseClick(bar()->button(DBNavigator::Insert), Qt::LeftButton);
    QCOMPARE(fDataModule->tSection.state(), Dataset::State::Insert);
    type(title);
    QTest::mouseClick(bar()->button(DBNavigator::Post), Qt::LeftButton);
    QCOMPARE(fDataModule->tSection.state(), Dataset::State::Browse);
    const QString id =
        querySql(m_file, QStringLiteral("SELECT ID FROM Sections WHERE Title = '%1'").arg(title));
    // A query that finds no row gives an empty text, which toInt() turns into 0, so a section that
    // never reached the file fails here.
    QVERIFY2(id.toInt() > 0, qPrintable(id));

    // The main window: a new visit for the current student on "О секциях".
    fMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fMain));
    auto* pages = fMain->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    pages->setCurrentIndex(2);
    auto* visits = fMain->findChild<DBGrid*>(QStringLiteral("DBGrid2"));
    auto* visitsBar = fMain->findChild<DBNavigator*>(QStringLiteral("DBNavigator2"));
    // The test never enters the student in the new visit: the program has to fill it in, and the
    // query at the end checks that it took this one.
    const QString student = fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
    visits->setFocus();
    QTest::mouseClick(visitsBar->button(DBNavigator::Insert), Qt::LeftButton);
    QTest::keyClick(visits, Qt::Key_F2);
    // F2 has opened the cell's editor and moved the focus there, so the keys that drop the list go
    // to the focused widget and not to the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    controls::LookupList* list = visits->lookupList();
    QVERIFY(list->isVisible());
    QListView* view = list->view();
    // Stays -1 if no row of the list shows the title.
    int row = -1;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data().toString() == title)
            row = r;
    QVERIFY2(row >= 0, "the new section is not offered");
    view->setCurrentIndex(view->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTest::mouseClick(visitsBar->button(DBNavigator::Post), Qt::LeftButton);

    QCOMPARE(querySql(m_file, QStringLiteral("SELECT count(*) FROM Section_visits "
                                             "WHERE ID_stud = %1 AND ID_section = %2")
                                  .arg(student, id)),
             QStringLiteral("1"));
}

// An empty error text stands for a delete that must succeed.
void TestSections::deletingASection_data()
{
    QTest::addColumn<bool>("visited");
    QTest::addColumn<QString>("error");

    QTest::newRow("still attended")
        << true << "This section cannot be deleted: students still attend it.";
    QTest::newRow("attended by no one") << false << "";
}

void TestSections::deletingASection()
{
    QFETCH(bool, visited);
    QFETCH(QString, error);

    QVERIFY(start());
    // The rule is the file's: it holds whatever the windows' snapshots say.
    QVERIFY(testsupport::execSql(
        m_file, visited ? QStringLiteral("INSERT INTO Section_visits (ID_stud, ID_section) "
                                         "VALUES ((SELECT min(ID) FROM Student), "
                                         "(SELECT min(ID) FROM Sections))")
                        : QStringLiteral("DELETE FROM Section_visits WHERE ID_section = "
                                         "(SELECT min(ID) FROM Sections)")));
    showSections();
    Dataset& sections = fDataModule->tSection;
    sections.First();
    const QString id = sections.fieldByName(QStringLiteral("ID"))->asString();
    // The visits were prepared for the section with the smallest ID, so the grid must stand on
    // that one before Delete is clicked; otherwise another section would be tried.
    QCOMPARE(id, querySql(m_file, QStringLiteral("SELECT min(ID) FROM Sections")));
    const int before = sections.recordCount();

    QTest::mouseClick(bar()->button(DBNavigator::Delete), Qt::LeftButton);
    // Taken out of m_errors before comparing, because cleanup() would count the expected refusal
    // as a failure.
    const QStringList shown = m_errors;
    m_errors.clear();
    QCOMPARE(shown, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(sections.recordCount(), before - (visited ? 0 : 1));
    QCOMPARE(
        querySql(m_file, QStringLiteral("SELECT count(*) FROM Sections WHERE ID = %1").arg(id)),
        visited ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(sections.state(), Dataset::State::Browse);
}

// The moc output included below is needed because the class is declared in this source file; its
// member functions may still be defined further down.
QTEST_MAIN(TestSections)
#include "tst_sections.moc"

// ------------------------------------------------------------------ members

TfMembers* TestSections::showMembers()
{
    // The click goes through the sections window's own button, so that window must be shown and
    // must stand on the section wanted. The result is null both when no members' window came up
    // and when it did not become active, so callers check just the pointer.
    QTest::mouseClick(fSections->findChild<QPushButton*>(QStringLiteral("BBMembers")),
                      Qt::LeftButton);
    TfMembers* members = fSections->members();
    if (members && !QTest::qWaitForWindowActive(members))
        return nullptr;
    return members;
}

// The first section's members: those of the file shown, the others offered;
// two clicks add the first two offered, the file and the student tab (of the
// list's current student) hold them at once.
void TestSections::membersAddedAndShownOnStudentTab()
{
    QVERIFY(start());
    showSections();
    TfMembers* members = showMembers();
    QVERIFY(members);
    QCOMPARE(members->windowTitle(), QStringLiteral("Участники секции"));
    const QString section = fDataModule->tSection.fieldByName(QStringLiteral("ID"))->asString();
    // Ordered by the visit's own ID, so visits added later come last and the list after two clicks
    // is the old one plus the two students in turn.
    const QString visits =
        QStringLiteral("SELECT ID_stud FROM Section_visits WHERE ID_section = %1 ORDER BY ID")
            .arg(section);
    const QStringList before = queryColumn(m_file, visits);
    auto* combo = members->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    const int students = querySql(m_file, QStringLiteral("SELECT count(*) FROM Student")).toInt();
    QCOMPARE(fDataModule->tSectStud.recordCount(), before.size());
    // The two lists share out the students: with 10 in the file and 3 attending, 7 are offered.
    QCOMPARE(combo->count(), students - int(before.size()));
    for (const QString& id : before)
        QCOMPARE(combo->findData(id.toLongLong()), -1);

    // The list's current student is chosen, then the next is added without a
    // choice.
    const QString student = fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
    const int at = combo->findData(student.toLongLong());
    QVERIFY2(at >= 0, "the demo's first student is offered for its first section");
    combo->setCurrentIndex(at);
    // Read before the first click: adding a student takes him off the list, and the one who stood
    // after him must then be the current choice.
    const QString next = combo->itemData(at + 1).toString();
    auto* add = members->findChild<QPushButton*>(QStringLiteral("BBAddStud"));
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(combo->currentData().toString(), next);
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(queryColumn(m_file, visits), before + QStringList({student, next}));
    QCOMPARE(fDataModule->tSectStud.recordCount(), before.size() + 2);
    // locate() gives a row number, or a negative one when no row matches.
    QVERIFY(fDataModule->tSectVisits.locate(QStringLiteral("ID_section"),
                                            engine::Value::integer(section.toLongLong())) >= 0);
}

void TestSections::memberRemovedAfterQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Да") << true;
    QTest::newRow("Нет") << false;
}

// Ctrl+Delete in the members' list asks the grid's question; "Да" takes the
// visit from the file, the list and the student tab, "Нет" keeps it.
void TestSections::memberRemovedAfterQuestion()
{
    QFETCH(bool, yes);
    QVERIFY(start());
    showSections();
    TfMembers* members = showMembers();
    QVERIFY(members);
    auto* combo = members->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    const QString student = fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
    const int at = combo->findData(student.toLongLong());
    QVERIFY2(at >= 0, "the demo's first student is offered for its first section");
    combo->setCurrentIndex(at);
    QTest::mouseClick(members->findChild<QPushButton*>(QStringLiteral("BBAddStud")),
                      Qt::LeftButton);
    const QString section = fDataModule->tSection.fieldByName(QStringLiteral("ID"))->asString();
    const QString visit =
        QStringLiteral("SELECT count(*) FROM Section_visits WHERE ID_section = %1 AND ID_stud = %2")
            .arg(section, student);
    // Makes sure that there is a visit to remove; without it the "Да" case would pass with nothing
    // done.
    QCOMPARE(querySql(m_file, visit), QStringLiteral("1"));

    Dataset& list = fDataModule->tSectStud;
    // Ctrl+Delete acts on the current row, so the list is first moved to the student just added.
    list.MoveTo(
        list.locate(QStringLiteral("ID_stud"), engine::Value::integer(student.toLongLong())));
    // Set after start(), which puts the answer back to true.
    m_answer = yes;
    auto* grid = members->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(querySql(m_file, visit), yes ? QStringLiteral("0") : QStringLiteral("1"));
    // The student tab must lose the section exactly when the answer was "Да", and the combo box
    // checked below must offer the student again in the same case.
    QCOMPARE(fDataModule->tSectVisits.locate(QStringLiteral("ID_section"),
                                             engine::Value::integer(section.toLongLong())) >= 0,
             !yes);
    QCOMPARE(combo->findData(student.toLongLong()) >= 0, yes);
}

// A visit added on the student tab shows in the members' window at once, and
// its student is no longer offered; deleted there, he is offered again.
void TestSections::studentTabVisitShowsInMembers()
{
    QVERIFY(start());
    showSections();
    TfMembers* members = showMembers();
    QVERIFY(members);
    auto* combo = members->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    const QString student = fDataModule->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
    QVERIFY2(combo->findData(student.toLongLong()) >= 0,
             "the demo's first student is offered for its first section");
    const QString section = fDataModule->tSection.fieldByName(QStringLiteral("ID"))->asString();
    const int held = fDataModule->tSectStud.recordCount();

    // Works on the student tab's dataset directly. Only the section is set; the student comes from
    // the list's current row, which is why the members' count and the combo box can be checked for
    // him.
    Dataset& visits = fDataModule->tSectVisits;
    visits.Append();
    visits.fieldByName(QStringLiteral("ID_section"))->setAsString(section);
    visits.Post();
    QCOMPARE(fDataModule->tSectStud.recordCount(), held + 1);
    QCOMPARE(combo->findData(student.toLongLong()), -1);

    // Deletes the current row, which is the visit just posted.
    visits.Delete();
    QCOMPARE(fDataModule->tSectStud.recordCount(), held);
    QVERIFY(combo->findData(student.toLongLong()) >= 0);
}
