// Every kind of data-bound control in one window over the data module on a
// demo database, bound by name as the program's windows are, and driven with
// keys and the mouse: the student list as master, the parents of the chosen
// student in a grid with a lookup column, a navigator bar, an edit box, a
// memo and a lookup combo box on the same parent row. The checks are what the
// controls do to each other and to the database file.

#include "Bindable.h"
#include "Confirm.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBMemo.h"
#include "DBNavigator.h"
#include "ErrorBox.h"
#include "LoginDialog.h"
#include "LookupList.h"
#include "ModuleFixture.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using controls::DBEdit;
using controls::DBGrid;
using controls::DBLookupComboBox;
using controls::DBMemo;
using controls::DBNavigator;
using data::Dataset;

namespace {

// The first column of every row of a query on the file, sorted.
QStringList fileValues(const QString& path, const QString& sql)
{
    // The order a query returns is not relied on: a caller that gathers the same rows from a grid
    // sorts its own list too, so the two compare equal whatever order each came in.
    QStringList rows = testsupport::queryColumn(path, sql);
    rows.sort();
    return rows;
}

// Null when no widget of the application has the focus, which is why the helpers below check the
// result before sending keys to it.
QWidget* focused()
{
    return QApplication::focusWidget();
}

// A key pressed and released on whatever has the focus.
void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // QVERIFY in a helper returns from the helper only. The failure is recorded, but the test
    // function that called it goes on with its next line.
    QWidget* target = focused();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(k), modifiers);
}

// Types `text` character by character on whatever has the focus at each
// character, Cyrillic too, as the keyboard would.
void typeText(const QString& text)
{
    for (const QChar c : text) {
        // Looked up again for each character because typing can move the focus: the first
        // character typed on a grid cell opens the editor, and the rest have to go there.
        QWidget* target = focused();
        QVERIFY(target);
        // The key code is taken from the upper-case character and the text from the character
        // itself, so "а" (U+0430) goes out as key 0x410 with the text "а". Qt numbers its Latin
        // letter keys the same way, by the capital.
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

// Column number of the first column showing `field`, or -1. Columns without a field are passed
// over, so the result can be used with cellRect() and cellText() only after a check for -1.
int columnOf(const DBGrid* grid, const QString& field)
{
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->columnField(c) && grid->columnField(c)->name() == field)
            return c;
    return -1;
}

} // namespace

// QtTest runs init() and cleanup() around each data row, not just around each test function, so
// every row logs in again and gets its own window. The object itself lives through the whole run;
// what it collects has to be cleared by hand.
class TestAllControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // QtTest pairs a slot with the one of the same name plus "_data" and runs the test once for
    // each row added there. Renaming one of the two breaks the pair.
    void detailsFollowTheChosenStudent_data();
    void detailsFollowTheChosenStudent();
    void typedParentRowIsFinished_data();
    void typedParentRowIsFinished();
    void newParentTakesAStatus_data();
    void newParentTakesAStatus();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void refusedStatusKeepsTheRowPending_data();
    void refusedStatusKeepsTheRowPending();

private:
    // Needs an open module, since the controls are bound to its data sources by name.
    void buildWindow();
    // A click on the current row's indicator: the grid takes the focus and
    // nothing moves.
    void focusGrid(DBGrid* grid);
    // `row` counts from 0, as recNo() does. The cell has to be in view, and the grid has to hold
    // the focus after the click.
    void clickCell(DBGrid* grid, int row, const QString& field);
    void click(QWidget* widget);
    // Unlike click(), makes no demand on the focus: the tests check for themselves that it stays
    // where it was.
    void clickButton(DBNavigator::Button button);
    // What the file holds for a column of the parent with key `id`.
    QString storedParent(const QString& column, const QString& id) const;
    // The status text of a status key in the file.
    QString storedStatus(const QString& key) const;
    // Key and text of the status list's row `row`, in the order the list
    // dataset holds them.
    QString listKey(int row) const;
    QString listText(int row) const;
    // The value in the dataset's current row, with what a pending edit has already written back.
    // storedParent() reads the file instead, and the tests compare the two to tell a pending
    // change from a posted one.
    QString parentField(const char* name) const;
    QString cell(DBGrid* grid, const QString& field) const; // of the current row

    // Declared before the window, so that even without cleanup() the window would be destroyed
    // first, members being destroyed in reverse order.
    testsupport::ModuleFixture m_dm;
    QString m_file;
    std::unique_ptr<QWidget> m_window;
    // The control pointers are not owning: the window is the parent of each control and deletes
    // it. They are valid from buildWindow() until cleanup() and are set afresh for the next row.
    DBGrid* m_students = nullptr;
    DBGrid* m_parents = nullptr;
    DBNavigator* m_navigator = nullptr;
    DBEdit* m_surname = nullptr;
    DBMemo* m_occupation = nullptr;
    DBLookupComboBox* m_status = nullptr;

    // Messages the controls reported, without their titles. Most checks want this empty; the
    // refused row wants exactly one entry.
    QStringList m_errors;
    QStringList m_confirmations;
    // What the confirmation question is answered with. It is read when the question comes up, so a
    // test may set it at any time before that.
    bool m_confirm = true;
    QStringList m_logins;
};

void TestAllControls::initTestCase()
{
    // Makes the template with the same arguments init() copies it with. When this fails, QtTest
    // skips the test functions, so a broken template shows up once and not in every row.
    QVERIFY(!testsupport::ModuleFixture::templateFile({QStringLiteral("--demo")}).isEmpty());
}

void TestAllControls::init()
{
    // The same object serves all rows, so entries left by the row before would otherwise fail the
    // checks for an empty list.
    m_errors.clear();
    m_confirmations.clear();
    m_logins.clear();
    m_confirm = true;
    // The three handlers go in before the module opens and the window is built, so that a message
    // or question from either lands in the lists and no dialog waits for a user.
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    // Title and text are joined with a bar, so one comparison covers both: "Confirm|Delete
    // record?".
    controls::setConfirmAnswer([this](const QString& title, const QString& text) {
        m_confirmations << title + u'|' + text;
        return m_confirm;
    });
    controls::LoginDialog::setAutoAnswer(
        [this](const QString& database, QString& user, QString& password) {
            // Records the database and the user name as the dialog proposes them. The name is left
            // as it is, and true accepts the dialog.
            m_logins << database + u'/' + user;
            password.clear();
            return true;
        });

    QVERIFY(m_dm.copyTemplate({QStringLiteral("--demo")}));
    // The checks query this file directly, past the module's datasets, so they see only what has
    // really been posted.
    m_file = m_dm.file();

    // The login goes through the program's own dialog, answered above.
    m_dm.open(&controls::LoginDialog::ask);
    // The module fixture gathers its own errors, apart from m_errors, so both lists are checked in
    // the course of the setup.
    QVERIFY2(m_dm.errors().isEmpty(), qPrintable(m_dm.errors().join(u'\n')));
    // Comparing the whole list also proves that the login was asked for once only.
    QCOMPARE(m_logins, QStringList{QStringLiteral("adoc/Admin")});

    buildWindow();
    m_window->show();
    // Qt reports a focus widget only for an active window; without this wait focused() could
    // return null and the key helpers would fail.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
}

void TestAllControls::cleanup()
{
    // The controls unlink from the data sources before the module goes.
    m_window.reset();
    // The module is closed only once the window is gone, and before the handlers are removed, so a
    // message during closing still reaches the list.
    m_dm.close();
    // The handlers capture `this`, so they must not stay installed beyond the test object's use of
    // them.
    controls::setErrorSink(nullptr);
    controls::setConfirmAnswer(nullptr);
    controls::LoginDialog::setAutoAnswer({});
}

void TestAllControls::buildWindow()
{
    // Laid out and configured as a window's layout file does it: by position,
    // object name and the controls' properties; bound by name afterwards. The
    // order of creation is the tab order.
    m_window = std::make_unique<QWidget>();
    // Big enough for every control to be reached by the mouse: the parents' grid ends at 216 + 416
    // = 632 across, the student list at 8 + 420 = 428 down.
    m_window->resize(640, 440);

    m_students = new DBGrid(m_window.get());
    m_students->setObjectName(QStringLiteral("TBGStud"));
    m_students->setGeometry(8, 8, 200, 420);
    // Only a name at this point; bindControls() below turns it into a link. setProperty() does not
    // complain about a name the class lacks but makes a dynamic property of it, so a misspelling
    // here shows up later, as a control without data.
    m_students->setProperty("dataSource", QStringLiteral("DSADOQ1"));
    // Columns are separated by semicolons and their parts by colons. The first part is the field
    // name, the one columnOf() looks for.
    m_students->setProperty("columns", QStringLiteral("Surnames:Фамилия:76;NameST:Имя:90"));

    m_parents = new DBGrid(m_window.get());
    m_parents->setObjectName(QStringLiteral("DBGrid3"));
    m_parents->setGeometry(216, 8, 416, 150);
    m_parents->setProperty("dataSource", QStringLiteral("DSParents"));
    // The key column ID_legal and the lookup column look_leg stand side by side, so a test can
    // check the stored code and the text found for it in the same row. look_leg must stay last:
    // the grid's drop-down case reaches it with Ctrl+Right.
    m_parents->setProperty(
        "columns",
        QStringLiteral("SurnameP:Фамилия:87;NameP:Имя:90;ID_legal:Код:40;look_leg:Статус:100"));

    m_navigator = new DBNavigator(m_window.get());
    m_navigator->setObjectName(QStringLiteral("DBNavigator4"));
    m_navigator->setGeometry(216, 164, 216, 25);
    m_navigator->setProperty("dataSource", QStringLiteral("DSParents"));
    // Only the buttons the tests press. clickButton() insists on a visible button, so one missing
    // here fails there.
    m_navigator->setProperty("visibleButtons", QStringLiteral("Insert,Delete,Post,Cancel"));

    // The edit box, the memo and the combo box are created in this order because the tests go from
    // one to the next with Tab.
    m_surname = new DBEdit(m_window.get());
    m_surname->setObjectName(QStringLiteral("DBESurnameP"));
    m_surname->setGeometry(216, 196, 200, 21);
    m_surname->setProperty("dataSource", QStringLiteral("DSParents"));
    m_surname->setProperty("dataField", QStringLiteral("SurnameP"));

    m_occupation = new DBMemo(m_window.get());
    m_occupation->setObjectName(QStringLiteral("DBMData"));
    m_occupation->setGeometry(216, 224, 300, 60);
    m_occupation->setProperty("dataSource", QStringLiteral("DSParents"));
    m_occupation->setProperty("dataField", QStringLiteral("Data"));

    // Two links in one control: dataSource and dataField name the parent's column that holds the
    // key, listSource, keyField and listField the status rows that key is looked up in. Choosing a
    // text stores its ID in ID_legal.
    m_status = new DBLookupComboBox(m_window.get());
    m_status->setObjectName(QStringLiteral("DBLCBLegal"));
    m_status->setGeometry(216, 292, 137, 21);
    m_status->setProperty("dataSource", QStringLiteral("DSParents"));
    m_status->setProperty("dataField", QStringLiteral("ID_legal"));
    m_status->setProperty("listSource", QStringLiteral("DSLegal"));
    m_status->setProperty("keyField", QStringLiteral("ID"));
    m_status->setProperty("listField", QStringLiteral("Name_statutes"));

    // Comes last, when each control has its properties; the lambda is how a source name is
    // resolved to one of the module's data sources.
    VERIFY_ENGINE(controls::bindControls(
        m_window.get(), [this](const QString& name) { return m_dm->findDataSource(name); }));
}

void TestAllControls::focusGrid(DBGrid* grid)
{
    // Only the height of the current row is wanted from this rectangle, so the first column will
    // do.
    const QRect first = grid->cellRect(grid->dataset()->recNo(), 0);
    QVERIFY2(!first.isEmpty(), "the current row is not in view");
    // Half the indicator's width from the left edge is inside the indicator strip and outside the
    // cells, so no column is chosen by the click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint(DBGrid::kIndicatorWidth / 2, first.center().y()));
    QTRY_COMPARE(focused(), grid);
}

void TestAllControls::clickCell(DBGrid* grid, int row, const QString& field)
{
    // A field that the grid does not show gives -1 and ends here, with the field's name as the
    // message.
    const int column = columnOf(grid, field);
    QVERIFY2(column >= 0, qPrintable(field));
    const QRect cellArea = grid->cellRect(row, column);
    QVERIFY2(!cellArea.isEmpty(), "the row is not in view");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellArea.center());
    // Only the focus is checked, not whether the row was reached: the refused-row test clicks a
    // student while the list is held on its old row.
    QCOMPARE(focused(), grid);
}

void TestAllControls::click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
    QTRY_COMPARE(focused(), widget);
}

void TestAllControls::clickButton(DBNavigator::Button button)
{
    // A click on a hidden or disabled button would have no effect and the test would fail much
    // later, so the button's state is checked first.
    QToolButton* b = m_navigator->button(button);
    QVERIFY(b->isVisible());
    QVERIFY(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
}

QString TestAllControls::storedParent(const QString& column, const QString& id) const
{
    return testsupport::querySql(
        m_file, QStringLiteral("SELECT %1 FROM Parents WHERE ID = %2").arg(column, id));
}

QString TestAllControls::storedStatus(const QString& key) const
{
    // An empty key becomes NULL, and ID = NULL is never true, so no status is found. Left empty,
    // the statement would end after the equals sign and not parse.
    return testsupport::querySql(
        m_file, QStringLiteral("SELECT Name_statutes FROM Legal_representative WHERE ID = %1")
                    .arg(key.isEmpty() ? QStringLiteral("NULL") : key));
}

QString TestAllControls::listKey(int row) const
{
    // Read by row number, whichever status row is current. The combo box's list uses the same
    // numbering, as the mouse case checks before it clicks.
    return m_dm->tLegal.fieldByName(QStringLiteral("ID"))->textAt(row);
}

QString TestAllControls::listText(int row) const
{
    return m_dm->tLegal.fieldByName(QStringLiteral("Name_statutes"))->textAt(row);
}

QString TestAllControls::parentField(const char* name) const
{
    return m_dm->tParents.fieldByName(QString::fromLatin1(name))->asString();
}

QString TestAllControls::cell(DBGrid* grid, const QString& field) const
{
    // A missing column gives a text no field holds, so the comparison fails with a readable reason
    // and cellText() is not asked for column -1.
    const int column = columnOf(grid, field);
    return column < 0 ? QStringLiteral("<no column>")
                      : grid->cellText(grid->dataset()->recNo(), column);
}

// ---------------------------------------------------------------- master and details

void TestAllControls::detailsFollowTheChosenStudent_data()
{
    // The expected row goes with the way of getting there: Down makes one step from row 0, where a
    // freshly opened list stands, and so reaches 1.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row"); // of the student chosen; -1 the last

    QTest::newRow("click on a student") << "click" << 4;
    QTest::newRow("Down in the list") << "Down" << 1;
    QTest::newRow("Ctrl+End in the list") << "Ctrl+End" << -1;
}

void TestAllControls::detailsFollowTheChosenStudent()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    Dataset& list = m_dm->ADOQ1;
    // The last row is known only once the list is open: with 20 students -1 becomes 19.
    if (row < 0)
        row = list.recordCount() - 1;
    // Kept to prove at the end that the edit box changed at all. That needs chosen students whose
    // current parent has another surname than the first student's.
    const QString before = m_surname->text();

    // Puts the focus on the list without moving it, so that the keys below reach the grid and
    // start from its current row.
    focusGrid(m_students);
    if (how == u"click") {
        clickCell(m_students, row, QStringLiteral("NameST"));
    } else if (how == u"Down") {
        key(Qt::Key_Down);
    } else {
        key(Qt::Key_End, Qt::ControlModifier);
    }

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(list.recNo(), row);
    const QString student = list.fieldByName(QStringLiteral("ID"))->asString();
    // The list is expected in rowid order, so row 4 is the student at OFFSET 4, the fifth in the
    // table.
    QCOMPARE(student, testsupport::querySql(
                          m_file, QStringLiteral("SELECT ID FROM Student ORDER BY rowid LIMIT 1 "
                                                 "OFFSET %1")
                                      .arg(row)));
    QCOMPARE(
        cell(m_students, QStringLiteral("Surnames")),
        testsupport::querySql(
            m_file, QStringLiteral("SELECT Surnames FROM Student WHERE ID = %1").arg(student)));

    // The grid shows that student's parents, each with the text of its status.
    QStringList shown;
    // Each row is put together as "surname|status", the form the SQL below builds with ||, so one
    // comparison covers both columns and the number of rows.
    for (int r = 0; r < m_parents->dataset()->recordCount(); ++r)
        shown << m_parents->cellText(r, columnOf(m_parents, QStringLiteral("SurnameP"))) + u'|' +
                     m_parents->cellText(r, columnOf(m_parents, QStringLiteral("look_leg")));
    shown.sort();
    // The inner join leaves out a parent whose status key has no match. The lists can only agree
    // if every parent of the chosen student has a status.
    const QStringList stored = fileValues(
        m_file, QStringLiteral("SELECT p.SurnameP || '|' || l.Name_statutes FROM Parents p JOIN "
                               "Legal_representative l ON l.ID = p.ID_legal WHERE p.ID_stud = %1")
                    .arg(student));
    // Without this a student with no parents would pass by comparing two empty lists.
    QVERIFY(!stored.isEmpty());
    QCOMPARE(shown, stored);

    // The edit box, the memo and the combo box show the grid's current parent.
    const QString parent = parentField("ID");
    QCOMPARE(m_surname->text(), storedParent(QStringLiteral("SurnameP"), parent));
    QCOMPARE(m_surname->text(), cell(m_parents, QStringLiteral("SurnameP")));
    QVERIFY(m_surname->text() != before);
    QCOMPARE(m_occupation->toPlainText(), storedParent(QStringLiteral("Data"), parent));
    QCOMPARE(m_status->text(), storedStatus(storedParent(QStringLiteral("ID_legal"), parent)));
    QCOMPARE(m_status->text(), cell(m_parents, QStringLiteral("look_leg")));
    // Following the master must not count as an edit: the details stay in browse state, with
    // nothing to post.
    QCOMPARE(m_dm->tParents.state(), Dataset::State::Browse);
    QVERIFY(!m_navigator->button(DBNavigator::Post)->isEnabled());
    QVERIFY(m_navigator->button(DBNavigator::Delete)->isEnabled());
    QCOMPARE(focused(), m_students);
}

// ---------------------------------------------------------------- edit box, memo, navigator

void TestAllControls::typedParentRowIsFinished_data()
{
    QTest::addColumn<QString>("finish");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("studentRow"); // where the list is afterwards

    // `stored` tells whether the typed texts should reach the file: of the four ways to leave the
    // row, only Cancel drops them.
    QTest::newRow("Post button") << "post" << true << 0;
    QTest::newRow("Cancel button") << "cancel" << false << 0;
    QTest::newRow("another parent clicked") << "parent" << true << 0;
    QTest::newRow("another student clicked") << "student" << true << 1;
}

void TestAllControls::typedParentRowIsFinished()
{
    QFETCH(QString, finish);
    QFETCH(bool, stored);
    QFETCH(int, studentRow);
    Dataset& parents = m_dm->tParents;
    // Row 1 is edited and row 0 is the other parent to click, so two rows are needed.
    QVERIFY(parents.recordCount() >= 2);

    clickCell(m_parents, 1, QStringLiteral("NameP"));
    QCOMPARE(parents.recNo(), 1);
    const QString parent = parentField("ID");
    const QString student = parentField("ID_stud");
    const QString oldSurname = storedParent(QStringLiteral("SurnameP"), parent);
    const QString oldOccupation = storedParent(QStringLiteral("Data"), parent);
    QCOMPARE(m_surname->text(), oldSurname);
    QVERIFY(!m_navigator->button(DBNavigator::Post)->isEnabled());
    QVERIFY(!m_navigator->button(DBNavigator::Cancel)->isEnabled());

    // One keystroke in the edit box starts the edit; Esc restores the box
    // only, the row stays in edit state.
    click(m_surname);
    // Moves the caret to the end, so the letter is appended and the expected text is simply the
    // old one plus "а".
    key(Qt::Key_End);
    typeText(QStringLiteral("а"));
    QCOMPARE(m_surname->text(), oldSurname + u'а');
    QCOMPARE(parents.state(), Dataset::State::Edit);
    QVERIFY(m_navigator->button(DBNavigator::Post)->isEnabled());
    QVERIFY(m_navigator->button(DBNavigator::Cancel)->isEnabled());
    // The typed letter is still in the edit box alone; the row and the grid get it only when the
    // box writes back.
    QCOMPARE(cell(m_parents, QStringLiteral("SurnameP")), oldSurname);
    key(Qt::Key_Escape);
    QCOMPARE(m_surname->text(), oldSurname);
    QCOMPARE(m_surname->selectedText(), oldSurname);
    QCOMPARE(parents.state(), Dataset::State::Edit);
    QVERIFY(m_navigator->button(DBNavigator::Post)->isEnabled());

    // A new surname, then Tab to the memo: the surname is written back and
    // the grid shows it at once.
    const QString newSurname = QStringLiteral("Ёлкина-Иванова");
    const QString added = QStringLiteral(", полставки");
    // Selects the whole text so that typing replaces it, without relying on the selection Esc left
    // behind.
    key(Qt::Key_A, Qt::ControlModifier);
    typeText(newSurname);
    key(Qt::Key_Tab);
    QCOMPARE(focused(), m_occupation);
    QCOMPARE(parentField("SurnameP"), newSurname);
    QCOMPARE(cell(m_parents, QStringLiteral("SurnameP")), newSurname);
    key(Qt::Key_End, Qt::ControlModifier);
    typeText(added);
    QCOMPARE(parentField("Data"), oldOccupation); // not written back yet
    // Written back is not posted: the row has the new surname, the file still the old one.
    QCOMPARE(storedParent(QStringLiteral("SurnameP"), parent), oldSurname);

    // At this point the two changes are at different stages: the surname is in the pending row,
    // the addition only in the memo. Each way of finishing has to deal with both, and the button
    // cases do so while the memo keeps the focus, so leaving the memo cannot be what writes it
    // back.
    if (finish == u"post") {
        clickButton(DBNavigator::Post);
        QCOMPARE(focused(), m_occupation);
    } else if (finish == u"cancel") {
        clickButton(DBNavigator::Cancel);
        QCOMPARE(focused(), m_occupation);
    } else if (finish == u"parent") {
        clickCell(m_parents, 0, QStringLiteral("NameP"));
        QCOMPARE(focused(), m_parents);
    } else {
        // Moving the master would replace the detail rows, so the pending parent has to be posted
        // before the list moves on.
        clickCell(m_students, studentRow, QStringLiteral("Surnames"));
        QCOMPARE(focused(), m_students);
    }

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(parents.state(), Dataset::State::Browse);
    QVERIFY(!m_navigator->button(DBNavigator::Post)->isEnabled());
    QVERIFY(!m_navigator->button(DBNavigator::Cancel)->isEnabled());
    QCOMPARE(m_dm->ADOQ1.recNo(), studentRow);
    const QString surname = stored ? newSurname : oldSurname;
    const QString occupation = stored ? oldOccupation + added : oldOccupation;
    QCOMPARE(storedParent(QStringLiteral("SurnameP"), parent), surname);
    QCOMPARE(storedParent(QStringLiteral("Data"), parent), occupation);
    // Still the same student's parent: the row was posted under it.
    QCOMPARE(storedParent(QStringLiteral("ID_stud"), parent), student);

    if (studentRow == 0) {
        // A click on the other parent leaves row 0 current; the two buttons leave the edited row
        // 1. The controls are compared only for row 1, because the expected texts belong to that
        // parent.
        const int back = finish == u"parent" ? 0 : 1;
        QCOMPARE(parents.recNo(), back);
        if (back == 1) {
            QCOMPARE(m_surname->text(), surname);
            QCOMPARE(m_occupation->toPlainText(), occupation);
            QCOMPARE(cell(m_parents, QStringLiteral("SurnameP")), surname);
        }
    } else {
        // The details moved on to the other student.
        QVERIFY(parentField("ID_stud") != student);
        QCOMPARE(m_surname->text(), storedParent(QStringLiteral("SurnameP"), parentField("ID")));
    }
}

// ---------------------------------------------------------------- inserting with a status

void TestAllControls::newParentTakesAStatus_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("listRow"); // the status list's row chosen

    // Each way chooses a different status, so one that stops at the wrong row cannot pass with
    // another's result. Down on a closed, empty box can only give row 0.
    QTest::newRow("combo box, Down while closed") << "Down" << 0;
    QTest::newRow("combo box list, keyboard") << "list keys" << 2;
    QTest::newRow("combo box list, mouse") << "list click" << 3;
    QTest::newRow("combo box, typed search") << "search" << 4;
    QTest::newRow("grid's drop-down list") << "grid" << 5;
}

void TestAllControls::newParentTakesAStatus()
{
    QFETCH(QString, how);
    QFETCH(int, listRow);
    Dataset& parents = m_dm->tParents;
    // Guards the row numbers above against a shorter status list: choosing row 5 takes at least
    // six statuses.
    QVERIFY(listRow < m_dm->tLegal.recordCount());
    const QString statusKey = listKey(listRow);
    const QString text = listText(listRow);
    const QString student = m_dm->ADOQ1.fieldByName(QStringLiteral("ID"))->asString();
    const int rowsBefore = parents.recordCount();
    // Run before the insert, with the row pending and after Post, to show that only Post adds a
    // row to the file.
    const QString countSql =
        QStringLiteral("SELECT count(*) FROM Parents WHERE ID_stud = %1").arg(student);
    const QString storedBefore = testsupport::querySql(m_file, countSql);

    // Insert with the mouse while the grid has the focus: the focus stays.
    focusGrid(m_parents);
    clickButton(DBNavigator::Insert);
    QCOMPARE(focused(), m_parents);
    QCOMPARE(parents.state(), Dataset::State::Insert);
    // The dataset counts the new row while it is still pending, so the number is the same here and
    // after Post.
    QCOMPARE(parents.recordCount(), rowsBefore + 1);
    // The three controls must be blank, not left with the texts of the parent that was current
    // before the insert.
    QCOMPARE(m_surname->text(), QString());
    QCOMPARE(m_occupation->toPlainText(), QString());
    QCOMPARE(m_status->text(), QString());

    // A surname typed into the grid's cell; Enter writes it back and the edit
    // box shows it.
    const QString surname = QStringLiteral("Щербакова");
    typeText(surname);
    // Typing alone opens the cell's editor; no click or F2 comes before it.
    QVERIFY(m_parents->isEditorOpen());
    key(Qt::Key_Return);
    QCOMPARE(parentField("SurnameP"), surname);
    QCOMPARE(m_surname->text(), surname);

    if (how == u"grid") {
        // Ctrl+Right goes straight to the last column, which is the lookup column.
        key(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(m_parents->columnField(m_parents->currentColumn())->name(),
                 QStringLiteral("look_leg"));
        key(Qt::Key_Down, Qt::AltModifier);
        controls::LookupList* list = m_parents->lookupList();
        QVERIFY(list->isVisible());
        // No key yet: the list starts on its first row.
        QCOMPARE(list->selectedRow(), 0);
        // The list starts on row 0, so `listRow` presses end on row `listRow`: five presses for
        // row 5. The keys go straight to the list's view, not through key() and the focus.
        for (int i = 0; i < listRow; ++i)
            QTest::keyClick(list->view(), Qt::Key_Down);
        QTest::keyClick(list->view(), Qt::Key_Return);
        QVERIFY(!list->isVisible());
    } else if (how == u"list click") {
        // click() would wait for the focus to be on the combo box, but an open list can take it,
        // as the keyboard case below shows.
        QTest::mouseClick(m_status, Qt::LeftButton); // opens the list
        QListView* popup = m_status->dropDownList();
        QTRY_VERIFY(m_status->isDroppedDown());
        QCOMPARE(popup->model()->rowCount(), m_dm->tLegal.recordCount());
        const QModelIndex row = popup->model()->index(listRow, 0);
        // Makes sure the row about to be clicked carries the expected text, so a list in another
        // order fails here and not at the stored key.
        QCOMPARE(row.data().toString(), text);
        // visualRect() is in the viewport's coordinates, so the click has to go to the viewport
        // too.
        const QPoint at = popup->visualRect(row).center();
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!m_status->isDroppedDown());
    } else {
        // From the edit box on by Tab, past the memo, to the combo box.
        click(m_surname);
        key(Qt::Key_Tab);
        QCOMPARE(focused(), m_occupation);
        key(Qt::Key_Tab);
        QCOMPARE(focused(), m_status);
        if (how == u"Down") {
            key(Qt::Key_Down);
        } else if (how == u"search") {
            // Typed in lower case whatever the stored spelling; the checks below still want the
            // status's own text in the box.
            typeText(text.toLower());
        } else {
            key(Qt::Key_Down); // the first status, so the list opens on it
            key(Qt::Key_Down, Qt::AltModifier);
            QListView* popup = m_status->dropDownList();
            QTRY_COMPARE(focused(), popup);
            QCOMPARE(popup->currentIndex().row(), 0);
            // The list opens on row 0, the status chosen by the first Down, so two presses reach
            // row 2.
            for (int i = 0; i < listRow; ++i)
                QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
            QVERIFY(!m_status->isDroppedDown());
        }
    }

    // The key is set in the pending row, and every control shows its text.
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    // Choosing a status fills in the key but does not post: the row is still an insert, and the
    // count in the file below has not changed.
    QCOMPARE(parents.state(), Dataset::State::Insert);
    QCOMPARE(parentField("ID_legal"), statusKey);
    QCOMPARE(cell(m_parents, QStringLiteral("ID_legal")), statusKey);
    QCOMPARE(cell(m_parents, QStringLiteral("look_leg")), text);
    QCOMPARE(m_status->text(), text);
    QCOMPARE(testsupport::querySql(m_file, countSql), storedBefore);

    clickButton(DBNavigator::Post);

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(parents.state(), Dataset::State::Browse);
    QCOMPARE(parents.recordCount(), rowsBefore + 1);
    // Read after Post, when the row must have a key to be found by in the file.
    const QString id = parentField("ID");
    QVERIFY(!id.isEmpty());
    QCOMPARE(storedParent(QStringLiteral("SurnameP"), id), surname);
    // The test never enters ID_stud; the new row has to take it from the student chosen in the
    // list.
    QCOMPARE(storedParent(QStringLiteral("ID_stud"), id), student);
    QCOMPARE(storedParent(QStringLiteral("ID_legal"), id), statusKey);
    QCOMPARE(storedStatus(storedParent(QStringLiteral("ID_legal"), id)), text);
    // The count comes back as text, hence the conversion: "2" before means "3" now.
    QCOMPARE(testsupport::querySql(m_file, countSql), QString::number(storedBefore.toInt() + 1));
    QCOMPARE(cell(m_parents, QStringLiteral("look_leg")), text);
    QCOMPARE(m_status->text(), text);
}

// ---------------------------------------------------------------- deleting

void TestAllControls::deleteAsksFirst_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");

    QTest::newRow("Ctrl+Delete, OK") << "Ctrl+Delete" << true;
    QTest::newRow("Ctrl+Delete, Cancel") << "Ctrl+Delete" << false;
    QTest::newRow("Delete button, OK") << "button" << true;
    QTest::newRow("Delete button, Cancel") << "button" << false;
}

void TestAllControls::deleteAsksFirst()
{
    QFETCH(QString, how);
    QFETCH(bool, answer);
    // init() has set the answer to true; this replaces it before the question can come up.
    m_confirm = answer;
    Dataset& parents = m_dm->tParents;

    // A student with three parents; the middle one goes.
    clickCell(m_students, 1, QStringLiteral("Surnames"));
    // With three rows the deleted one has a neighbour on both sides, so it shows which of them
    // becomes current.
    QVERIFY(parents.recordCount() >= 3);
    const int rows = parents.recordCount();
    clickCell(m_parents, 1, QStringLiteral("SurnameP"));
    const QString parent = parentField("ID");
    // Taken before the delete, while that parent is still row 2.
    const QString next = parents.fieldByName(QStringLiteral("ID"))->textAt(2);

    if (how == u"button")
        clickButton(DBNavigator::Delete);
    else
        key(Qt::Key_Delete, Qt::ControlModifier);

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    // One question and no more, with the same wording for the key and the button.
    QCOMPARE(m_confirmations, QStringList{QStringLiteral("Confirm|Delete record?")});
    QCOMPARE(focused(), m_parents);
    QCOMPARE(parents.state(), Dataset::State::Browse);
    QCOMPARE(parents.recordCount(), answer ? rows - 1 : rows);
    QCOMPARE(storedParent(QStringLiteral("ID"), parent),
             answer ? QStringLiteral("<none>") : parent);
    // The following row is current; the other controls show it.
    QCOMPARE(parents.recNo(), 1);
    const QString current = parentField("ID");
    // The row number is 1 either way, but not the parent: of rows 0, 1 and 2, deleting 1 moves the
    // old row 2 up into its place. Comparing keys tells the two apart.
    QCOMPARE(current, answer ? next : parent);
    QCOMPARE(m_surname->text(), storedParent(QStringLiteral("SurnameP"), current));
    QCOMPARE(m_occupation->toPlainText(), storedParent(QStringLiteral("Data"), current));
    QCOMPARE(m_status->text(), storedStatus(storedParent(QStringLiteral("ID_legal"), current)));
    QCOMPARE(cell(m_parents, QStringLiteral("SurnameP")), m_surname->text());
}

// ---------------------------------------------------------------- a refused row

void TestAllControls::refusedStatusKeepsTheRowPending_data()
{
    QTest::addColumn<QString>("commit");
    QTest::addColumn<bool>("wholeTextSelected"); // when the grid's own move failed

    QTest::newRow("Post button") << "post" << false;
    QTest::newRow("Down in the grid") << "Down" << true;
    QTest::newRow("another student clicked") << "student" << false;
}

void TestAllControls::refusedStatusKeepsTheRowPending()
{
    QFETCH(QString, commit);
    QFETCH(bool, wholeTextSelected);
    Dataset& parents = m_dm->tParents;
    QVERIFY(parents.recordCount() >= 2);
    const QString parent = parentField("ID");
    const QString oldKey = parentField("ID_legal");
    const QString oldText = m_status->text();
    // The old text is compared again after Cancel, so it has to be right to begin with.
    QCOMPARE(oldText, storedStatus(oldKey));

    // A status code that the list does not have, typed into the key column.
    clickCell(m_parents, 0, QStringLiteral("ID_legal"));
    QCOMPARE(parents.recNo(), 0);
    // One more than the highest key is certain to be unused: with a maximum of 6 the code typed is
    // 7.
    const QString badKey = QString::number(
        testsupport::querySql(m_file, QStringLiteral("SELECT max(ID) FROM Legal_representative"))
            .toInt() +
        1);
    typeText(badKey);
    QCOMPARE(parents.state(), Dataset::State::Edit);

    // Fetched after typing, when the editor is open. For Post and Down the focus is expected to
    // stay in it.
    QWidget* keepsFocus = m_parents->editor();
    if (commit == u"post") {
        clickButton(DBNavigator::Post);
    } else if (commit == u"Down") {
        key(Qt::Key_Down);
    } else {
        clickCell(m_students, 1, QStringLiteral("Surnames"));
        // The click on the list does take the focus, and the cell editor closes with it, though
        // the list is not allowed to change its row.
        keepsFocus = m_students;
    }

    // Comparing the whole list also proves that the refusal is reported once, even where a move in
    // one grid sets off the post in the other.
    QCOMPARE(m_errors, QStringList{QStringLiteral("There is no parent status with this code.")});
    QCOMPARE(parents.state(), Dataset::State::Edit);
    QCOMPARE(parents.recNo(), 0);
    // The student list stays on its row too; otherwise the pending parent would be left without
    // its student.
    QCOMPARE(m_dm->ADOQ1.recNo(), 0);
    QCOMPARE(parentField("ID"), parent);
    // The refused code stays in the row, so the user can correct it and not type it again.
    QCOMPARE(parentField("ID_legal"), badKey);
    QTRY_COMPARE(focused(), keepsFocus);
    // The editor is open exactly when it was expected to keep the focus: for Post and Down, not
    // after the click on the student.
    QVERIFY(m_parents->isEditorOpen() == (keepsFocus == m_parents->editor()));
    if (m_parents->isEditorOpen())
        QCOMPARE(m_parents->editor()->text(), badKey);
    if (wholeTextSelected)
        QCOMPARE(m_parents->editor()->selectedText(), badKey);
    // No status has that code: the lookup cell and the combo box are empty.
    QCOMPARE(cell(m_parents, QStringLiteral("look_leg")), QString());
    QCOMPARE(m_status->text(), QString());
    // Post stays enabled, since the row is still pending and can be tried again.
    QVERIFY(m_navigator->button(DBNavigator::Post)->isEnabled());
    QCOMPARE(storedParent(QStringLiteral("ID_legal"), parent), oldKey);

    // Cancel puts the whole row back, in every control.
    clickButton(DBNavigator::Cancel);
    // Still only the first message: Cancel gives the row up without checking the bad code again.
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(parents.state(), Dataset::State::Browse);
    QCOMPARE(parentField("ID_legal"), oldKey);
    QCOMPARE(cell(m_parents, QStringLiteral("ID_legal")), oldKey);
    QCOMPARE(cell(m_parents, QStringLiteral("look_leg")), oldText);
    QCOMPARE(m_status->text(), oldText);
    QCOMPARE(storedParent(QStringLiteral("ID_legal"), parent), oldKey);
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included because
// the class with Q_OBJECT is declared in a .cpp file, not a header.
QTEST_MAIN(TestAllControls)
#include "tst_allcontrols.moc"
