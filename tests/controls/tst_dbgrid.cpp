// The data grid driven as a user drives it, with keys and the mouse, over
// datasets on a small student group: moving between rows and cells, typing
// and the edit it needs, write-back and its failures, inserting, appending
// and deleting rows, leaving the grid, lookup columns and their drop-down
// list, the scroll bar that marks the current row, and the column layout.

#include "Confirm.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "DatabaseConnection.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "Field.h"
#include "Guard.h"
#include "LookupList.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using controls::DBGrid;
using data::Dataset;
using data::DataSource;
using data::FieldDef;
using engine::FieldKind;

using testsupport::execSql;
using testsupport::querySql;

namespace {

// Five students; the first has two parents, one of them with a status whose
// name is longer than a lookup value holds.
const char* const kGroup = R"sql(
INSERT INTO Student (Surnames, NameST, Middle_nameS) VALUES
  ('Ivanova', 'Anna', 'Petrovna'), ('Smirnov', 'Boris', 'Olegovich'),
  ('Kuznetsova', 'Vera', 'Ilyinichna'), ('Popov', 'Gleb', 'Ivanovich'),
  ('Sokolova', 'Daria', 'Andreevna');
INSERT INTO Legal_representative (ID, Name_statutes) VALUES
  (7, 'Законный представитель по доверенности');
INSERT INTO Parents (SurnameP, NameP, Middle_NameP, Phohe, Data, ID_stud, ID_legal) VALUES
  ('Ivanov', 'Pyotr', 'Sergeevich', '111', '', 1, 7),
  ('Ivanova', 'Olga', 'Nikolaevna', '222', '', 1, 1);
INSERT INTO Event (Title, Date, Data, Result, ID_statutes_of_the_event) VALUES
  ('Olympiad', '2024-03-15 10:00:00', 'School', '', 1);
)sql";

// This must stay the same, letter for letter, as the status with ID 7 in kGroup. The lookup tests
// compare cells, list rows and the editor's text with it, so a change in one place has to be made
// in the other.
const QString kLongStatus = QStringLiteral("Законный представитель по доверенности");

// Builds one field definition for parentFields(). The name goes through fromLatin1, so it must be
// plain ASCII like the column names of the tables. A size of 0 is passed for the kinds that carry
// no text length, such as Integer and AutoInc.
FieldDef def(const char* name, FieldKind kind, int size = 0, bool readOnly = false)
{
    FieldDef f;
    f.name = QString::fromLatin1(name);
    f.kind = kind;
    f.size = size;
    f.readOnly = readOnly;
    return f;
}

// Gives the field list for the Parents table, with a lookup field that finds ID_legal among the ID
// values of the legal dataset and shows Name_statutes. The definition keeps a pointer to that
// dataset, so it has to outlive the datasets that use the list. keyReadOnly touches the key field
// ID_legal alone; the lookup field is the same in both variants.
std::vector<FieldDef> parentFields(Dataset& legal, bool keyReadOnly)
{
    return {
        FieldDef::lookupField(QStringLiteral("look_leg"),
                              data::LookupDef{QStringLiteral("ID_legal"), &legal,
                                              QStringLiteral("ID"),
                                              QStringLiteral("Name_statutes")}),
        def("ID", FieldKind::AutoInc, 0, true),
        def("SurnameP", FieldKind::WideString, 50),
        def("NameP", FieldKind::WideString, 50),
        def("ID_stud", FieldKind::Integer),
        def("ID_legal", FieldKind::Integer, 0, keyReadOnly),
    };
}

// Each entry is field:caption:width, with semicolons between entries. The widths matter to other
// tests: titleDragsResizeAndMoveColumns() grabs the separator at x 99 because the first column is
// 100 wide, and three times 100 fits the 460 pixel grid without a horizontal scroll bar.
const QString kStudentColumns =
    QStringLiteral("Surnames:Фамилия:100;NameST:Имя:100;Middle_nameS:Отчество:100");
// The order is relied on by position. The lookup tests read the status from column 0, and
// openCellIsWrittenBack() starts in column 1 and clicks in column 2. ID_legal is not the last
// column here, so Tab from it stays on the row.
const QString kParentColumns =
    QStringLiteral("look_leg:Статус:120;SurnameP:Фамилия:90;ID_legal:Код:40;ID:Номер:40");
// Title comes first so that a click on cell (0, 0) leaves the Date cell without leaving the row.
const QString kEventColumns = QStringLiteral("Title:Название:100;Date:Дата:140");

// The datasets and a window holding one grid and one other control.
struct Fixture
{
    // Connects the parts in the order in which they are declared: the connection, the datasets
    // that point to it, then the data sources that point to the datasets. The last argument of a
    // DataSource is auto-edit. It is off for the three student sources and on for the others, and
    // the typing and click tests depend on that difference.
    explicit Fixture(const QString& path)
        : adoc(QStringLiteral("adoc"), testsupport::settingsFor(path)),
          students(QStringLiteral("ADOQ1"), Dataset::Kind::Query, &adoc),
          names(QStringLiteral("qNames"), Dataset::Kind::Query, &adoc),
          one(QStringLiteral("qOne"), Dataset::Kind::Query, &adoc),
          legal(QStringLiteral("tLegal"), Dataset::Kind::Table, &adoc),
          parents(QStringLiteral("tParents"), Dataset::Kind::Table, &adoc),
          fixedKey(QStringLiteral("tFixedKey"), Dataset::Kind::Table, &adoc),
          events(QStringLiteral("tEvent"), Dataset::Kind::Table, &adoc),
          DSStudents(QStringLiteral("DSADOQ1"), &students, false),
          DSNames(QStringLiteral("DSNames"), &names, false),
          DSOne(QStringLiteral("DSOne"), &one, false),
          DSLegal(QStringLiteral("DSLegal"), &legal, true),
          DSParents(QStringLiteral("DSParents"), &parents, true),
          DSFixedKey(QStringLiteral("DSFixedKey"), &fixedKey, true),
          DSEvents(QStringLiteral("DSEvent"), &events, true)
    {
        // Selecting every column brings the key along, so unlike the next dataset this one can be
        // written back, and the tests insert, change and delete rows through it.
        students.addSql(QStringLiteral("SELECT * FROM Student"));
        // Without the key the rows cannot be written back: a read-only dataset.
        names.addSql(QStringLiteral("SELECT Surnames, NameST, Middle_nameS FROM Student"));
        // A result of exactly one row, for the scroll bar cases where there is nowhere to scroll.
        one.addSql(QStringLiteral("SELECT * FROM Student WHERE ID = 1"));
        legal.setTableName(QStringLiteral("Legal_representative"));
        parents.setTableName(QStringLiteral("Parents"));
        // parents and fixedKey read the same table and differ only in whether ID_legal may be
        // changed. That isolates the one condition that dropDownOnlyWhenTheKeyCanChange() is
        // about.
        parents.setFieldDefs(parentFields(legal, false));
        fixedKey.setTableName(QStringLiteral("Parents"));
        fixedKey.setFieldDefs(parentFields(legal, true));
        events.setTableName(QStringLiteral("Event"));
        // legal stands first in the list, so it is already open when parents and fixedKey, which
        // look their status up in it, are opened.
        for (Dataset* ds : {&legal, &students, &names, &one, &parents, &fixedKey, &events})
            ds->Open();

        // The grid and the line edit are children of the window, which deletes them. The two
        // pointers in the fixture do not own anything.
        grid = new DBGrid(&window);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        other = new QLineEdit(&window);
        other->setObjectName(QStringLiteral("other"));
        window.resize(480, 320);
        // Placed near the bottom of the window, clear of the grid, which show() makes only as high
        // as its title and three and a half rows. The tests move the focus here to leave the grid.
        other->setGeometry(0, 280, 100, 24);
    }

    // Members are destroyed in reverse order of declaration: the window goes first and takes the
    // grid with it, then the data sources, the datasets and last the connection. Each object
    // therefore disappears before the ones it points to, and among the datasets legal outlives
    // parents and fixedKey. Keep this order when adding members.
    data::DatabaseConnection adoc;
    Dataset students, names, one, legal, parents, fixedKey, events;
    DataSource DSStudents, DSNames, DSOne, DSLegal, DSParents, DSFixedKey, DSEvents;
    QWidget window;
    DBGrid* grid = nullptr;
    QLineEdit* other = nullptr;
};

// Turns a state into the word used in the "state" columns of the data tables, so a failed
// comparison prints a readable name. There is no default label, which lets a compiler warn when a
// state is added without a word here; the "?" is reached only by a value outside the enumeration.
const char* stateName(Dataset::State s)
{
    switch (s) {
    case Dataset::State::Inactive:
        return "closed";
    case Dataset::State::Browse:
        return "browse";
    case Dataset::State::Edit:
        return "edit";
    case Dataset::State::Insert:
        return "insert";
    }
    return "?";
}

} // namespace

// Qt Test calls the private slots by name. initTestCase() runs once, and init() and cleanup() run
// around each data row, so every row starts on a fresh copy of the database with a new window. A
// slot ending in _data fills the table for the slot of the same name. Rows therefore cannot depend
// on what an earlier row changed.
class TestDBGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyTable_data();
    void keyTable();
    void typing_data();
    void typing();
    void downOnLastRowAppendsAndUpRemovesIt();
    void leavingTheGrid_data();
    void leavingTheGrid();
    void ctrlDeleteAsksFirst_data();
    void ctrlDeleteAsksFirst();
    void refusedWriteBackKeepsTheEditor_data();
    void refusedWriteBackKeepsTheEditor();
    void refusedLeaveByClickPressesNothing_data();
    void refusedLeaveByClickPressesNothing();
    void openCellIsWrittenBack_data();
    void openCellIsWrittenBack();
    void escapeRestoresTextThenCancelsTheRow();
    void lookupCellAndListShowTextWhole();
    void lookupChoice_data();
    void lookupChoice();
    void dropDownOnlyWhenTheKeyCanChange_data();
    void dropDownOnlyWhenTheKeyCanChange();
    void mouseClicks_data();
    void mouseClicks();
    void wheelMovesOneRowPerNotch_data();
    void wheelMovesOneRowPerNotch();
    void scrollBarMarksTheCurrentRow_data();
    void scrollBarMarksTheCurrentRow();
    void configuredColumns_data();
    void configuredColumns();
    void titleDragsResizeAndMoveColumns();
    void rowHeightFollowsTheFont_data();
    void rowHeightFollowsTheFont();
    void horizontalScrollBarWhenColumnsAreWider_data();
    void horizontalScrollBarWhenColumnsAreWider();
    void indicatorMarksTheCurrentRow();
    void disabledGridDrawsGreyText();

private:
    DataSource* source(const QString& name);
    // Binds the grid and makes it show exactly three whole rows.
    void show(DataSource* source, const QString& columns);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& latinText);
    int column(const QString& fieldName) const;
    void goToCell(Dataset& ds, int row, const QString& fieldName);

    // The filled database, made once in initTestCase() and only copied afterwards. The tests work
    // on m_path, the copy inside m_dir.
    QString m_template;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // Exists only between init() and cleanup(). A _data slot runs before init(), so it must not
    // touch the fixture.
    std::unique_ptr<Fixture> m_f;
    // Messages the grid or guarded() reported during the current row, in order. Most tests require
    // the list to be empty, and the failure tests compare the whole list, so a message reported
    // twice is a failure too.
    QStringList m_errors;
    QStringList m_confirmations;
};

// Prepares what all rows share: a fixed font and the template database. Creating the tables and
// the group once and copying the file per row spares each row from building the database again.
void TestDBGrid::initTestCase()
{
    // Heights follow from the font, so a fixed family and pixel size keep the layout from
    // depending on the desktop's font settings.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    // Static, so the folder and the template in it last until the program ends instead of
    // vanishing when this function returns.
    static QTemporaryDir templateDir;
    QVERIFY(templateDir.isValid());
    m_template = templateDir.filePath(QStringLiteral("group.mdb"));
    QVERIFY(testsupport::makeDatabase(m_template));
    // kGroup holds Cyrillic text, so it has to be read as UTF-8; reading it as Latin-1 would
    // garble the status that kLongStatus is compared with.
    QVERIFY(execSql(m_template, QString::fromUtf8(kGroup)));
}

void TestDBGrid::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("group.mdb"));
    QVERIFY(QFile::copy(m_template, m_path));
    m_errors.clear();
    m_confirmations.clear();
    // Errors go to the list instead of to a message box, which would wait for a user and stall the
    // run.
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    VERIFY_ENGINE(m_f = std::make_unique<Fixture>(m_path));
    m_f->window.show();
    m_f->window.activateWindow();
    // Only an active window has a focus widget, and key() and type() send their input to that
    // widget. Without the wait the first key press of a test could find none.
    QVERIFY(QTest::qWaitForWindowActive(&m_f->window));
}

// The order matters. The fixture goes first, while the sink is still set, so a message reported as
// it closes still lands in m_errors. The sink and the confirm answer refer to this object or to a
// test's locals and are removed next. The folder goes last, when nothing of the fixture holds the
// database file any more.
void TestDBGrid::cleanup()
{
    m_f.reset();
    controls::setErrorSink(nullptr);
    controls::setConfirmAnswer(nullptr);
    m_dir.reset();
}

// Turns a name from a data table into a data source. The tables hold names rather than pointers
// because they are filled before the fixture exists. An unknown name gives null, and the callers
// use the result without a check, so a new name must be added here first.
DataSource* TestDBGrid::source(const QString& name)
{
    if (name == u"students")
        return &m_f->DSStudents;
    if (name == u"names")
        return &m_f->DSNames;
    if (name == u"one")
        return &m_f->DSOne;
    if (name == u"parents")
        return &m_f->DSParents;
    if (name == u"fixedKey")
        return &m_f->DSFixedKey;
    if (name == u"events")
        return &m_f->DSEvents;
    return nullptr;
}

// Sizes the grid in two steps: first from the title, rows and frame, then by what the viewport
// turned out to lack. The checks at the end return from this helper only; the test is marked as
// failed, but its caller runs on. The same holds for the checks in key(), type() and goToCell().
void TestDBGrid::show(DataSource* source, const QString& columns)
{
    DBGrid* grid = m_f->grid;
    grid->setColumns(columns);
    grid->setDataSource(source);
    // The extra half row keeps the count at three whole rows even if the height is a few pixels
    // off, and it is too little for a fourth.
    grid->setGeometry(0, 0, 460,
                      grid->titleHeight() + 3 * grid->rowHeight() + grid->rowHeight() / 2 +
                          2 * grid->frameWidth());
    // Lets the layout settle, so that a scroll bar that is going to appear has already taken its
    // space before the viewport is measured.
    QCoreApplication::processEvents();
    // A horizontal scroll bar takes its height from the rows.
    const int want = 3 * grid->rowHeight() + grid->rowHeight() / 2;
    // For example, with rows 18 high the viewport should be 54 + 9 = 63. If a horizontal bar of 15
    // leaves 48, the grid grows by 15. With no bar the difference is zero and the size stays. The
    // title lies outside the viewport, so it is not part of the sum.
    grid->resize(grid->width(), grid->height() + want - grid->viewport()->height());
    grid->setFocus();
    QCoreApplication::processEvents();
    QCOMPARE(grid->visibleRowCount(), 3);
    QVERIFY(grid->hasFocus());
}

// Sends the key to whichever widget has the focus at that moment, as the window system would. That
// is the grid at first and the cell editor once it is open, so a test need not know which of them
// handles the key.
void TestDBGrid::key(int k, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(k), modifiers);
}

// The focus widget is asked for again before each character, because the first one may open the
// cell editor and the rest must go there. Characters are sent as Latin-1, so Cyrillic cannot be
// typed this way. "\b" arrives as Backspace, and an empty string presses nothing.
void TestDBGrid::type(const QString& latinText)
{
    for (QChar c : latinText) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, c.toLatin1());
    }
}

// Searches by the position shown now, so the answer changes when columns are dragged. Columns
// without a field are skipped, and -1 means that no column shows the field.
int TestDBGrid::column(const QString& fieldName) const
{
    for (int c = 0; c < m_f->grid->columnCount(); ++c)
        if (m_f->grid->columnField(c) && m_f->grid->columnField(c)->name() == fieldName)
            return c;
    return -1;
}

// Moves through the dataset and the grid's own setter rather than with keys, so reaching the start
// cell does not depend on the key handling under test. Rows count from 0. A field that is not
// among the columns fails here with its name in the message.
void TestDBGrid::goToCell(Dataset& ds, int row, const QString& fieldName)
{
    VERIFY_ENGINE(ds.MoveTo(row));
    const int c = column(fieldName);
    QVERIFY2(c >= 0, qPrintable(fieldName));
    VERIFY_ENGINE(m_f->grid->setCurrentColumn(c));
}

// ---------------------------------------------------------------- keys

void TestDBGrid::keyTable_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<int>("startRow");
    // The state to bring about before the key is pressed. "insert" and "append" leave the new row
    // untouched, while the "changed" forms also set a surname; the grid drops an untouched new row
    // but posts a changed one.
    QTest::addColumn<QString>("start"); // browse, insert, append, edit, changed, changed-append
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("top"); // the first row shown; -1 where it does not matter

    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const QString s = QStringLiteral("students");
    const QString ro = QStringLiteral("names");
    const QString three = kStudentColumns;
    const QString single = QStringLiteral("Surnames:Фамилия:120");
    // Spells out one row in the order of the columns above. Keys and modifiers travel as plain int
    // because the test fetches them so and converts them back. top is left at -1 unless a case is
    // about which rows are shown.
    auto add = [&](const char* name, const QString& ds, const QString& cols, int startRow,
                   const char* start, int startColumn, int k, int mods, int row, const char* state,
                   int count, int col, int top = -1) {
        QTest::newRow(name) << ds << cols << startRow << QString::fromLatin1(start) << startColumn
                            << k << mods << row << QString::fromLatin1(state) << count << col
                            << top;
    };

    add("Up: previous row", s, three, 2, "browse", 1, Qt::Key_Up, none, 1, "browse", 5, 1);
    add("Up on the first row stays", s, three, 0, "browse", 0, Qt::Key_Up, none, 0, "browse", 5, 0);
    // Append on five rows makes a sixth at index 5. Up removes it again, which leaves 5 rows with
    // the last one, index 4, current. In the next case the new row was changed, so it is posted:
    // the current row is again 4, but the count stays 6.
    add("Up removes an untouched appended row", s, three, 4, "append", 0, Qt::Key_Up, none, 4,
        "browse", 5, 0);
    add("Up posts a changed appended row", s, three, 4, "changed-append", 0, Qt::Key_Up, none, 4,
        "browse", 6, 0);
    // The inserted row takes index 2 and pushes the old row 2 to 3. Up drops it and goes to the
    // row above, 1.
    add("Up from an untouched inserted row drops it", s, three, 2, "insert", 0, Qt::Key_Up, none, 1,
        "browse", 5, 0);
    add("Up posts a changed row", s, three, 2, "changed", 0, Qt::Key_Up, none, 1, "browse", 5, 0);

    add("Down: next row", s, three, 2, "browse", 2, Qt::Key_Down, none, 3, "browse", 5, 2);
    add("Down on the last row appends", s, three, 4, "browse", 0, Qt::Key_Down, none, 5, "insert",
        6, 0);
    // Pressing Down again must not pile up blank rows: the untouched row at index 5 stays the only
    // new one.
    add("Down on an untouched appended row stays", s, three, 4, "append", 0, Qt::Key_Down, none, 5,
        "insert", 6, 0);
    // When the untouched row at index 2 goes, the row it had pushed to 3 comes back to 2. The
    // index stays the same, yet the cursor has moved on to the row that stood below.
    add("Down cancels an untouched inserted row", s, three, 2, "insert", 0, Qt::Key_Down, none, 2,
        "browse", 5, 0);
    // The changed row is posted at index 5, which makes 6 rows. It is then the last one, so Down
    // appends another at index 6 and the count becomes 7.
    add("Down posts a changed appended row and appends", s, three, 4, "changed-append", 0,
        Qt::Key_Down, none, 6, "insert", 7, 0);
    add("Down on the last row of a read-only dataset stays", ro, three, 4, "browse", 0,
        Qt::Key_Down, none, 4, "browse", 5, 0);

    add("Left: previous column", s, three, 1, "browse", 1, Qt::Key_Left, none, 1, "browse", 5, 0);
    add("Left in the first column stays", s, three, 1, "browse", 0, Qt::Key_Left, none, 1, "browse",
        5, 0);
    add("Right: next column", s, three, 1, "browse", 1, Qt::Key_Right, none, 1, "browse", 5, 2);
    add("Right in the last column stays", s, three, 1, "browse", 2, Qt::Key_Right, none, 1,
        "browse", 5, 2);

    add("Tab: next column", s, three, 2, "browse", 0, Qt::Key_Tab, none, 2, "browse", 5, 1);
    add("Tab in the last column: next row", s, three, 2, "browse", 2, Qt::Key_Tab, none, 3,
        "browse", 5, 0);
    // Tab past the last cell acts like Down on the last row, and also returns to the first column.
    // A read-only dataset cannot append, so in the next case only the return to column 0 on the
    // same row remains.
    add("Tab in the last cell appends", s, three, 4, "browse", 2, Qt::Key_Tab, none, 5, "insert", 6,
        0);
    add("Tab in the last cell of a read-only dataset", ro, three, 4, "browse", 2, Qt::Key_Tab, none,
        4, "browse", 5, 0);
    add("Shift+Tab: previous column", s, three, 2, "browse", 1, Qt::Key_Backtab, shift, 2, "browse",
        5, 0);
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier. Stepping back over the row's
    // start lands in the last column, 2, of the row above.
    add("Shift+Tab in the first column: previous row", s, three, 2, "browse", 0, Qt::Key_Backtab,
        shift, 1, "browse", 5, 2);
    add("Shift+Tab removes an untouched appended row", s, three, 4, "append", 0, Qt::Key_Backtab,
        shift, 4, "browse", 5, 2);

    add("Home: first column", s, three, 3, "browse", 2, Qt::Key_Home, none, 3, "browse", 5, 0);
    add("End: last column", s, three, 3, "browse", 0, Qt::Key_End, none, 3, "browse", 5, 2);
    // With a single column there is nowhere to go sideways, so Home and End move between rows
    // instead.
    add("Home with one column: first row", s, single, 3, "browse", 0, Qt::Key_Home, none, 0,
        "browse", 5, 0);
    add("End with one column: last row", s, single, 1, "browse", 0, Qt::Key_End, none, 4, "browse",
        5, 0);

    // Three rows are visible, so the current row goes from 0 to 3. The rows shown would also move
    // by 3, but with 5 rows the top can be at most 5 - 3 = 2.
    add("PgDn: down by the visible rows, the rows shown with it", s, three, 0, "browse", 0,
        Qt::Key_PageDown, none, 3, "browse", 5, 0, 2);
    add("PgDn stops at the last row", s, three, 3, "browse", 0, Qt::Key_PageDown, none, 4, "browse",
        5, 0, 2);
    // Row 4 is current with row 2 at the top. Three up gives row 1, and the top, 2 - 3, is held at
    // 0.
    add("PgUp: up by the visible rows, the rows shown with it", s, three, 4, "browse", 0,
        Qt::Key_PageUp, none, 1, "browse", 5, 0, 0);
    add("PgUp stops at the first row", s, three, 2, "browse", 0, Qt::Key_PageUp, none, 0, "browse",
        5, 0, 0);

    add("Ctrl+Home: first row", s, three, 3, "browse", 1, Qt::Key_Home, ctrl, 0, "browse", 5, 1);
    add("Ctrl+End: last row", s, three, 1, "browse", 1, Qt::Key_End, ctrl, 4, "browse", 5, 1);
    // During the insert there are 6 rows, but the untouched one is dropped on the way, so the last
    // row is 4 and not 5.
    add("Ctrl+End drops an untouched inserted row", s, three, 1, "insert", 1, Qt::Key_End, ctrl, 4,
        "browse", 5, 1);
    // Stops at the last row already on screen, 0 + 3 - 1 = 2, so the rows shown do not move.
    // Ctrl+Up is the counterpart: from row 4 with the top at 2 it goes to row 2.
    add("Ctrl+Down: last visible row", s, three, 0, "browse", 0, Qt::Key_Down, ctrl, 2, "browse", 5,
        0, 0);
    add("Ctrl+PgDn: last visible row", s, three, 0, "browse", 0, Qt::Key_PageDown, ctrl, 2,
        "browse", 5, 0);
    add("Ctrl+Up: first visible row", s, three, 4, "browse", 0, Qt::Key_Up, ctrl, 2, "browse", 5, 0,
        2);
    add("Ctrl+PgUp: first visible row", s, three, 4, "browse", 0, Qt::Key_PageUp, ctrl, 2, "browse",
        5, 0);
    add("Ctrl+Left: first column", s, three, 1, "browse", 2, Qt::Key_Left, ctrl, 1, "browse", 5, 0);
    add("Ctrl+Right: last column", s, three, 1, "browse", 0, Qt::Key_Right, ctrl, 1, "browse", 5,
        2);

    add("Insert: a new row at the current one", s, three, 2, "browse", 0, Qt::Key_Insert, none, 2,
        "insert", 6, 0);
    add("Insert in a read-only dataset does nothing", ro, three, 2, "browse", 0, Qt::Key_Insert,
        none, 2, "browse", 5, 0);

    add("Esc cancels an edit", s, three, 2, "edit", 0, Qt::Key_Escape, none, 2, "browse", 5, 0);
    add("Esc cancels a changed row", s, three, 2, "changed", 0, Qt::Key_Escape, none, 2, "browse",
        5, 0);
    add("Esc removes an inserted row", s, three, 2, "insert", 0, Qt::Key_Escape, none, 2, "browse",
        5, 0);
    // Even a changed appended row is discarded by Esc, unlike with Up or Down, which post it.
    add("Esc removes an appended row", s, three, 4, "changed-append", 0, Qt::Key_Escape, none, 4,
        "browse", 5, 0);
}

// Brings the dataset into the start state, presses one key and compares everything the key may
// have changed: row, state, number of rows and column. The start state is set through the dataset,
// so that only the one key press exercises the grid's key handling.
void TestDBGrid::keyTable()
{
    QFETCH(QString, dataset);
    QFETCH(QString, columns);
    QFETCH(int, startRow);
    QFETCH(QString, start);
    QFETCH(int, startColumn);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    DataSource* src = source(dataset);
    Dataset& ds = *src->dataset();
    show(src, columns);
    VERIFY_ENGINE(ds.MoveTo(startRow));
    VERIFY_ENGINE(m_f->grid->setCurrentColumn(startColumn));
    // The position is set before this point because Insert() puts the new row at the current one,
    // and because moving afterwards would leave the new or edited row.
    if (start == u"insert")
        VERIFY_ENGINE(ds.Insert());
    else if (start == u"append" || start == u"changed-append")
        VERIFY_ENGINE(ds.Append());
    else if (start == u"edit" || start == u"changed")
        VERIFY_ENGINE(ds.Edit());
    // The prefix covers both "changed" and "changed-append". Setting one field is enough to make
    // the row count as changed.
    if (start.startsWith(u"changed"))
        VERIFY_ENGINE(
            ds.fieldByName(QStringLiteral("Surnames"))->setAsString(QStringLiteral("Changed")));

    // The fetched local variable key hides the member function of the same name, hence this->.
    this->key(key, Qt::KeyboardModifiers(modifiers));

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QTEST(ds.recNo(), "row");
    QTEST(QString::fromLatin1(stateName(ds.state())), "state");
    QTEST(ds.recordCount(), "count");
    QTEST(m_f->grid->currentColumn(), "column");
    QFETCH(int, top);
    if (top >= 0)
        QCOMPARE(m_f->grid->topRow(), top);
    // The current row is always among the rows shown.
    QVERIFY(ds.recNo() >= m_f->grid->topRow());
    QVERIFY(ds.recNo() < m_f->grid->topRow() + m_f->grid->visibleRowCount());
}

// ---------------------------------------------------------------- typing

void TestDBGrid::typing_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("columns");
    // When true, Insert is pressed first, so the typing goes into a new row instead of the stored
    // one.
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");  // the field's text after typing and Enter
    QTest::addColumn<QString>("state"); // the dataset's state then

    // The field takes 50 characters, so of the 60 typed in the last case the first 50 remain.
    const QString fifty(50, u'a');
    QTest::newRow("auto-edit off refuses typing on an existing row")
        << "students" << kStudentColumns << false << "Surnames"
        << "Zz"
        << "Ivanova"
        << "browse";
    // The row is already in the insert state, so typing does not have to start an edit and
    // auto-edit plays no part.
    QTest::newRow("auto-edit off takes typing in an inserted row")
        << "students" << kStudentColumns << true << "Surnames"
        << "Novikova"
        << "Novikova"
        << "insert";
    QTest::newRow("auto-edit on starts an edit")
        << "parents" << kParentColumns << false << "SurnameP"
        << "Petrov"
        << "Petrov"
        << "edit";
    // Refused letters are dropped one at a time and do not end the typing: of x1y2 the digits 1
    // and 2 remain, and they replace the old value.
    QTest::newRow("an integer field refuses letters")
        << "parents" << kParentColumns << false << "ID_legal"
        << "x1y2"
        << "12"
        << "edit";
    QTest::newRow("a read-only field takes nothing") << "parents" << kParentColumns << false << "ID"
                                                     << "9"
                                                     << "1"
                                                     << "browse";
    QTest::newRow("a lookup column takes nothing")
        << "parents" << kParentColumns << false << "look_leg"
        << "abc" << kLongStatus << "browse";
    QTest::newRow("Backspace opens the editor and clears the cell")
        << "parents" << kParentColumns << false << "SurnameP"
        << "\b"
        << ""
        << "edit";
    QTest::newRow("text is cut to the field's size")
        << "students" << kStudentColumns << true << "Surnames" << QString(60, u'a') << fifty
        << "insert";
}

// Return writes the cell to its field but does not post the row. That is why the expected states
// are still "edit" or "insert" after a successful entry, and the text is read from the field and
// not from the file.
void TestDBGrid::typing()
{
    QFETCH(QString, dataset);
    QFETCH(QString, columns);
    QFETCH(bool, insert);
    QFETCH(QString, field);
    QFETCH(QString, typed);

    DataSource* src = source(dataset);
    Dataset& ds = *src->dataset();
    show(src, columns);
    goToCell(ds, 0, field);
    if (insert)
        key(Qt::Key_Insert);
    type(typed);
    key(Qt::Key_Return);

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QTEST(ds.fieldByName(field)->asString(), "text");
    QTEST(QString::fromLatin1(stateName(ds.state())), "state");
}

void TestDBGrid::downOnLastRowAppendsAndUpRemovesIt()
{
    Dataset& ds = m_f->students;
    show(&m_f->DSStudents, kStudentColumns);
    VERIFY_ENGINE(ds.Last());
    key(Qt::Key_Down);
    QCOMPARE(ds.state(), Dataset::State::Insert);
    QCOMPARE(ds.recordCount(), 6);
    QCOMPARE(ds.recNo(), 5);
    // The dataset reports the index of the row being inserted; after appending to five rows it
    // equals the current row, 5.
    QCOMPARE(ds.insertRow(), 5);
    key(Qt::Key_Up);
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(ds.recordCount(), 5);
    QCOMPARE(ds.recNo(), 4);
    // Asks the database file itself, apart from the dataset, to show that the blank row was never
    // stored.
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT COUNT(*) FROM Student")), QStringLiteral("5"));
    QVERIFY(m_errors.isEmpty());
}

// Both cases insert at row 1. When the untouched row goes, the student who stood there is current
// again. With a typed surname the row stays in the insert state, so the grid shows 6 rows while
// the file still has 5.
void TestDBGrid::leavingTheGrid_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("surname");

    QTest::newRow("an untouched new row goes") << "" << 5 << "browse"
                                               << "Smirnov";
    QTest::newRow("a typed new row stays, its cell written") << "Novikov" << 6 << "insert"
                                                             << "Novikov";
}

void TestDBGrid::leavingTheGrid()
{
    QFETCH(QString, typed);
    Dataset& ds = m_f->students;
    show(&m_f->DSStudents, kStudentColumns);
    VERIFY_ENGINE(ds.MoveTo(1));
    key(Qt::Key_Insert);
    type(typed);
    // Text typed into the open editor is not in the field yet. With nothing typed there is nothing
    // to write, and that is what tells the two cases apart when the focus leaves.
    QCOMPARE(m_f->grid->hasUnwrittenText(), !typed.isEmpty());

    m_f->other->setFocus(Qt::MouseFocusReason);

    QVERIFY(m_f->other->hasFocus());
    QVERIFY(m_errors.isEmpty());
    QTEST(ds.recordCount(), "count");
    QTEST(QString::fromLatin1(stateName(ds.state())), "state");
    QTEST(ds.fieldByName(QStringLiteral("Surnames"))->asString(), "surname");
    // Leaving the grid writes the cell but never posts, so the count in the file is 5 in both
    // cases.
    QCOMPARE(querySql(m_path, QStringLiteral("SELECT COUNT(*) FROM Student")), QStringLiteral("5"));
}

void TestDBGrid::ctrlDeleteAsksFirst_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("current"); // the surname of the current row after

    QTest::newRow("OK deletes the row") << "students" << true << 1 << 4 << "<none>"
                                        << "Popov";
    QTest::newRow("Cancel keeps it") << "students" << false << 1 << 5 << "Kuznetsova"
                                     << "Kuznetsova";
    QTest::newRow("a read-only dataset is not asked") << "names" << true << 0 << 5 << "Kuznetsova"
                                                      << "Kuznetsova";
}

void TestDBGrid::ctrlDeleteAsksFirst()
{
    QFETCH(QString, dataset);
    QFETCH(bool, answer);
    // Stands in for the confirmation box, recording the question and giving the row's answer. It
    // refers to the local variable answer, so it is of use only while this test runs; cleanup()
    // takes it out.
    controls::setConfirmAnswer([&](const QString& title, const QString& text) {
        m_confirmations << title + u'|' + text;
        return answer;
    });
    DataSource* src = source(dataset);
    Dataset& ds = *src->dataset();
    show(src, kStudentColumns);
    VERIFY_ENGINE(ds.MoveTo(2));

    key(Qt::Key_Delete, Qt::ControlModifier);

    QVERIFY(m_errors.isEmpty());
    // QTEST needs both sides to have the same type, and the list's size is not an int.
    QTEST(int(m_confirmations.size()), "asked");
    for (const QString& asked : std::as_const(m_confirmations))
        QCOMPARE(asked, QStringLiteral("Confirm|Delete record?"));
    QTEST(ds.recordCount(), "count");
    QTEST(querySql(m_path, QStringLiteral("SELECT Surnames FROM Student WHERE ID = 3")), "stored");
    QTEST(ds.fieldByName(QStringLiteral("Surnames"))->asString(), "current");
}

// ---------------------------------------------------------------- write-back failures

void TestDBGrid::refusedWriteBackKeepsTheEditor_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("commit"); // enter, down, click, leave, post
    QTest::addColumn<QString>("message");
    // False only where the dataset is posted from outside the grid and the database refuses. The
    // cell's text was accepted by its field there, so the selection is left unchecked; the text,
    // the focus and the open editor are still compared.
    QTest::addColumn<bool>("wholeTextSelected");

    const QString date = QStringLiteral("'abc' is not a valid date and time.");
    const QString status = QStringLiteral("There is no parent status with this code.");
    // The date fails as soon as the cell is written to its field, so any way of finishing the cell
    // brings the error, even Enter. The status 99 is a valid integer and fails only when the row
    // is posted, so its cases use just the actions that post.
    QTest::newRow("date, Enter") << "events" << kEventColumns << "Date"
                                 << "abc"
                                 << "enter" << date << true;
    QTest::newRow("date, Down") << "events" << kEventColumns << "Date"
                                << "abc"
                                << "down" << date << true;
    QTest::newRow("date, click on another cell") << "events" << kEventColumns << "Date"
                                                 << "abc"
                                                 << "click" << date << true;
    QTest::newRow("date, leaving the grid") << "events" << kEventColumns << "Date"
                                            << "abc"
                                            << "leave" << date << true;
    QTest::newRow("date, posting") << "events" << kEventColumns << "Date"
                                   << "abc"
                                   << "post" << date << true;
    QTest::newRow("status the database refuses, Down") << "parents" << kParentColumns << "ID_legal"
                                                       << "99"
                                                       << "down" << status << true;
    // This layout makes ID_legal the last column, so Tab goes on to the next row and has to post.
    // With kParentColumns it would move to the ID column and the database would not be asked.
    QTest::newRow("status the database refuses, Tab in the last column")
        << "parents" << QStringLiteral("SurnameP:Фамилия:90;ID_legal:Код:40") << "ID_legal"
        << "99"
        << "tab" << status << true;
    QTest::newRow("status the database refuses, posting")
        << "parents" << kParentColumns << "ID_legal"
        << "99"
        << "post" << status << false;
}

// Types a value that will be refused, tries to finish in the given way, then checks that nothing
// was lost: same row, same cell, still in edit, with the editor open, focused and holding the
// typed text.
void TestDBGrid::refusedWriteBackKeepsTheEditor()
{
    QFETCH(QString, dataset);
    QFETCH(QString, columns);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, commit);
    QFETCH(bool, wholeTextSelected);

    DataSource* src = source(dataset);
    Dataset& ds = *src->dataset();
    show(src, columns);
    goToCell(ds, 0, field);
    type(typed);
    QVERIFY(m_f->grid->isEditorOpen());
    QCOMPARE(m_f->grid->editor()->text(), typed);

    if (commit == u"enter") {
        key(Qt::Key_Return);
    } else if (commit == u"down") {
        key(Qt::Key_Down);
    } else if (commit == u"tab") {
        key(Qt::Key_Tab);
    } else if (commit == u"click") {
        // Another cell of the same row, so the click only has to write the cell and does not post.
        const QRect cell = m_f->grid->cellRect(0, 0);
        QTest::mouseClick(m_f->grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else if (commit == u"leave") {
        m_f->other->setFocus(Qt::MouseFocusReason);
    } else {
        // Posts from outside the grid, as a button would. guarded() passes the failure to the
        // error sink instead of letting it leave the test.
        controls::guarded([&] { ds.Post(); });
    }
    QCoreApplication::processEvents();

    // Joining the list makes this check the number of reports as well: the same error shown twice
    // would give two lines and not match.
    QTEST(m_errors.join(u'\n'), "message");
    QCOMPARE(ds.state(), Dataset::State::Edit);
    QCOMPARE(ds.recNo(), 0);
    QCOMPARE(m_f->grid->currentColumn(), column(field));
    QVERIFY(m_f->grid->isEditorOpen());
    // The editor may get the focus back only after further events, so this waits for it instead of
    // checking once.
    QTRY_VERIFY(m_f->grid->editor()->hasFocus());
    QCOMPARE(m_f->grid->editor()->text(), typed);
    if (wholeTextSelected)
        QCOMPARE(m_f->grid->editor()->selectedText(), typed);
}

void TestDBGrid::refusedLeaveByClickPressesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: the write-back is taken

    QTest::newRow("unreadable date") << "Date"
                                     << "abc"
                                     << "'abc' is not a valid date and time.";
    QTest::newRow("title") << "Title"
                           << "Quiz"
                           << "";
}

// A click on a button takes the focus from the cell editor before the button
// sees the press. When that write-back is refused, the press goes no
// further, as from the edit box: the button does not act (nor report the
// same failure again), and the editor keeps the focus and its text.
void TestDBGrid::refusedLeaveByClickPressesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    Dataset& ds = m_f->events;
    // A child of the window, so it is deleted together with the fixture in cleanup(). It stands
    // beside the other control and below the grid, where nothing covers it.
    auto* post = new QPushButton(QStringLiteral("Post"), &m_f->window);
    post->setGeometry(120, 280, 80, 24);
    post->show();
    int clicks = 0;
    // Posts as a form's button would. If the refused press still reached the button, clicks would
    // become 1 and the post would report the same message a second time.
    connect(post, &QPushButton::clicked, this, [&] {
        ++clicks;
        controls::guarded([&] { ds.Post(); });
    });
    show(&m_f->DSEvents, kEventColumns);
    goToCell(ds, 0, field);
    type(typed);
    QVERIFY(m_f->grid->hasUnwrittenText());

    QTest::mouseClick(post, Qt::LeftButton);
    QCoreApplication::processEvents();

    if (!message.isEmpty()) {
        // Compared as a list with exactly one entry, so a second report of the failure does not
        // pass.
        QCOMPARE(m_errors, QStringList{message});
        QCOMPARE(clicks, 0);
        QVERIFY(!post->isDown());
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QVERIFY(m_f->grid->isEditorOpen());
        QTRY_VERIFY(m_f->grid->editor()->hasFocus());
        QCOMPARE(m_f->grid->editor()->selectedText(), typed);
    } else {
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        // With an acceptable title the press goes through: leaving the cell writes it to the
        // field, then the click posts the row. The dataset is back in browse, and the new title is
        // in the file.
        QCOMPARE(clicks, 1);
        QCOMPARE(ds.state(), Dataset::State::Browse);
        QCOMPARE(querySql(m_path, QStringLiteral("SELECT %1 FROM Event WHERE ID = 1").arg(field)),
                 typed);
    }
}

// Separates the two levels of writing. Posting, a click on another row and Down store the row, so
// the file has the new name. Enter, Tab and leaving the grid fill only the field, so the file
// keeps the old name and the row stays in edit.
void TestDBGrid::openCellIsWrittenBack_data()
{
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("stored"); // in the file afterwards
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("row");

    QTest::newRow("posting from elsewhere") << "post"
                                            << "Petrov"
                                            << "browse" << 0;
    QTest::newRow("a click on another row") << "click"
                                            << "Petrov"
                                            << "browse" << 1;
    QTest::newRow("Down") << "down"
                          << "Petrov"
                          << "browse" << 1;
    QTest::newRow("Enter: the field only") << "enter"
                                           << "Ivanov"
                                           << "edit" << 0;
    QTest::newRow("Tab: the field only") << "tab"
                                         << "Ivanov"
                                         << "edit" << 0;
    QTest::newRow("leaving the grid: the field only") << "leave"
                                                      << "Ivanov"
                                                      << "edit" << 0;
}

void TestDBGrid::openCellIsWrittenBack()
{
    QFETCH(QString, commit);
    Dataset& ds = m_f->parents;
    show(&m_f->DSParents, kParentColumns);
    goToCell(ds, 0, QStringLiteral("SurnameP"));
    type(QStringLiteral("Petrov"));
    QVERIFY(m_f->grid->hasUnwrittenText());

    if (commit == u"post") {
        QVERIFY(controls::guarded([&] { ds.Post(); }));
    } else if (commit == u"click") {
        // Column 2 of row 1, the second and last parent, so the click has to post row 0 before it
        // can move.
        const QRect cell = m_f->grid->cellRect(1, 2);
        QTest::mouseClick(m_f->grid->viewport(), Qt::LeftButton, {}, cell.center());
    } else if (commit == u"down") {
        key(Qt::Key_Down);
    } else if (commit == u"enter") {
        key(Qt::Key_Return);
    } else if (commit == u"tab") {
        key(Qt::Key_Tab);
    } else {
        m_f->other->setFocus(Qt::TabFocusReason);
    }

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QVERIFY(!m_f->grid->hasUnwrittenText());
    QTEST(querySql(m_path, QStringLiteral("SELECT SurnameP FROM Parents WHERE ID = 1")), "stored");
    QTEST(QString::fromLatin1(stateName(ds.state())), "state");
    QTEST(ds.recNo(), "row");
    // After the click and Down row 1 is current, so the test returns to row 0 before reading the
    // field. The typed name must be there whether or not the row had been posted before.
    VERIFY_ENGINE(ds.MoveTo(0));
    QCOMPARE(ds.fieldByName(QStringLiteral("SurnameP"))->asString(), QStringLiteral("Petrov"));
}

// Esc works in two stages. With changed text in the editor, the first press closes it and drops
// the text, but the row stays in edit. F2 then opens the editor on the unchanged text, and the
// next Esc both closes it and cancels the row, since there is no typed text left to undo.
void TestDBGrid::escapeRestoresTextThenCancelsTheRow()
{
    Dataset& ds = m_f->parents;
    show(&m_f->DSParents, kParentColumns);
    goToCell(ds, 0, QStringLiteral("SurnameP"));
    type(QStringLiteral("Petrov"));
    QCOMPARE(ds.state(), Dataset::State::Edit);

    key(Qt::Key_Escape);
    QVERIFY(!m_f->grid->isEditorOpen());
    QCOMPARE(ds.state(), Dataset::State::Edit);
    QCOMPARE(ds.fieldByName(QStringLiteral("SurnameP"))->asString(), QStringLiteral("Ivanov"));

    key(Qt::Key_F2);
    QVERIFY(m_f->grid->isEditorOpen());
    QCOMPARE(m_f->grid->editor()->text(), QStringLiteral("Ivanov"));
    key(Qt::Key_Escape);
    QVERIFY(!m_f->grid->isEditorOpen());
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QVERIFY(m_f->grid->hasFocus());
}

// ---------------------------------------------------------------- lookup columns

// A looked-up text longer than the lookup field's declared size shows whole
// in its cell, as in the list.
void TestDBGrid::lookupCellAndListShowTextWhole()
{
    Dataset& ds = m_f->parents;
    show(&m_f->DSParents, kParentColumns);
    goToCell(ds, 0, QStringLiteral("look_leg"));
    // Guards the premise: were the status no longer than the declared size, the test would pass
    // without showing anything.
    QVERIFY(kLongStatus.size() > data::kLookupSize);
    QCOMPARE(m_f->grid->cellText(0, 0), kLongStatus);
    // Moves the lookup dataset off the parent's status first. Otherwise the later check that
    // opening the list puts it on that row could hold by chance.
    VERIFY_ENGINE(m_f->legal.First());

    key(Qt::Key_Down, Qt::AltModifier);

    controls::LookupList* list = m_f->grid->lookupList();
    QVERIFY(list->isVisible());
    QVERIFY(m_f->grid->dropDownButton()->isVisible());
    const QAbstractItemModel* model = list->view()->model();
    QCOMPARE(model->rowCount(), m_f->legal.recordCount());
    const data::Field* shown = m_f->legal.fieldByName(QStringLiteral("Name_statutes"));
    int longRow = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QString text = model->index(r, 0).data().toString();
        // The list must show the lookup dataset's rows one for one and in the same order, since
        // the row numbers of the two are compared below.
        QCOMPARE(text, shown->textAt(r));
        if (text == kLongStatus)
            longRow = r;
    }
    QVERIFY(longRow >= 0);
    // The row of the current key is selected, and the lookup dataset is on it.
    QCOMPARE(list->selectedRow(), longRow);
    QCOMPARE(m_f->legal.recNo(), longRow);
    // As wide as the column, right below the cell.
    QCOMPARE(list->width(), m_f->grid->columnWidth(0));
    const QRect cell = m_f->grid->cellRect(0, 0);
    // QRect::bottomLeft() is the last pixel inside the cell, so the first free line below it is
    // one further down. The list is a window of its own, hence the global coordinates.
    QCOMPARE(list->geometry().top(), m_f->grid->viewport()->mapToGlobal(cell.bottomLeft()).y() + 1);
    QCOMPARE(list->height(),
             controls::LookupList::kVisibleRows * list->rowHeight() + 2 * list->frameWidth());
    QTest::keyClick(list->view(), Qt::Key_Escape);
    QVERIFY(!list->isVisible());
}

// The "key" column serves for two checks: the parent's ID_legal and the ID on which the lookup
// dataset ends up. The two ways out without a choice leave the dataset in browse, so merely
// opening the list does not start an edit.
void TestDBGrid::lookupChoice_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("key"); // ID_legal after
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("state");

    // The list opens on status 7 (its last row); one row up is status 6.
    QTest::newRow("Enter takes the row") << "enter"
                                         << "6"
                                         << "Дедушка"
                                         << "edit";
    QTest::newRow("Alt+Down takes the row") << "altDown"
                                            << "6"
                                            << "Дедушка"
                                            << "edit";
    QTest::newRow("Alt+Up takes the row") << "altUp"
                                          << "6"
                                          << "Дедушка"
                                          << "edit";
    QTest::newRow("a click takes the row") << "click"
                                           << "2"
                                           << "Отец"
                                           << "edit";
    QTest::newRow("Esc closes without change") << "escape"
                                               << "7" << kLongStatus << "browse";
    QTest::newRow("the button closes without change") << "button"
                                                      << "7" << kLongStatus << "browse";
}

// Opens the list with the drop-down button, makes or abandons a choice, then checks that the key
// field, the cell, the editor and the lookup dataset agree. The editor stays open after each way
// of closing the list.
void TestDBGrid::lookupChoice()
{
    QFETCH(QString, how);
    Dataset& ds = m_f->parents;
    show(&m_f->DSParents, kParentColumns);
    goToCell(ds, 0, QStringLiteral("look_leg"));
    // The button belongs to the open cell editor, so the cell has to be opened before there is
    // anything to click.
    key(Qt::Key_F2);
    QVERIFY(m_f->grid->dropDownButton()->isVisible());
    QTest::mouseClick(m_f->grid->dropDownButton(), Qt::LeftButton);
    controls::LookupList* list = m_f->grid->lookupList();
    QVERIFY(list->isVisible());
    QListView* view = list->view();

    if (how == u"click") {
        // Index 1 is the second row of the list, status 2. It is far from the row selected at
        // first, so the result can come only from the click.
        const QRect row = view->visualRect(view->model()->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    } else if (how == u"button") {
        // Through the window system, as a real click comes while the list is open.
        QAbstractButton* button = m_f->grid->dropDownButton();
        const QPoint at = button->mapTo(&m_f->window, button->rect().center());
        QTest::mouseClick(m_f->window.windowHandle(), Qt::LeftButton, {}, at);
    } else {
        // Up moves the selection from status 7 to 6 before Esc as well. That case therefore shows
        // that the selection moved in the list is given up and the lookup dataset ends on 7.
        QTest::keyClick(view, Qt::Key_Up);
        if (how == u"enter")
            QTest::keyClick(view, Qt::Key_Return);
        else if (how == u"altDown")
            QTest::keyClick(view, Qt::Key_Down, Qt::AltModifier);
        else if (how == u"altUp")
            QTest::keyClick(view, Qt::Key_Up, Qt::AltModifier);
        else
            QTest::keyClick(view, Qt::Key_Escape);
    }

    QVERIFY(!list->isVisible());
    QVERIFY(m_errors.isEmpty());
    QTEST(ds.fieldByName(QStringLiteral("ID_legal"))->asString(), "key");
    QTEST(m_f->grid->cellText(0, 0), "shown");
    QTEST(QString::fromLatin1(stateName(ds.state())), "state");
    QVERIFY(m_f->grid->isEditorOpen());
    QTEST(m_f->grid->editor()->text(), "shown");
    // The lookup dataset stands on the row taken (or on the key's row).
    QTEST(m_f->legal.fieldByName(QStringLiteral("ID"))->asString(), "key");
}

void TestDBGrid::dropDownOnlyWhenTheKeyCanChange_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<bool>("dropDown");

    QTest::newRow("key field can change") << "parents" << true;
    QTest::newRow("key field is read-only") << "fixedKey" << false;
}

// A read-only key does not keep the cell from opening: the editor appears in both cases, but
// without the button, and Alt+Down then opens no list.
void TestDBGrid::dropDownOnlyWhenTheKeyCanChange()
{
    QFETCH(QString, dataset);
    QFETCH(bool, dropDown);
    DataSource* src = source(dataset);
    show(src, kParentColumns);
    goToCell(*src->dataset(), 0, QStringLiteral("look_leg"));
    key(Qt::Key_F2);
    QVERIFY(m_f->grid->isEditorOpen());
    QCOMPARE(m_f->grid->dropDownButton()->isVisible(), dropDown);
    key(Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(m_f->grid->lookupList()->isVisible(), dropDown);
}

// ---------------------------------------------------------------- mouse

void TestDBGrid::mouseClicks_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column"); // -1: the indicator column
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<int>("currentColumn");
    QTest::addColumn<bool>("editor");

    // Starting on row 1, column 1.
    QTest::newRow("another row's cell") << 2 << 2 << 2 << 2 << false;
    QTest::newRow("another cell of the row") << 1 << 0 << 1 << 0 << false;
    // Only a click on the cell that is already current opens the editor. It opens even though
    // auto-edit is off for this source, and the dataset stays in browse.
    QTest::newRow("the current cell opens the editor") << 1 << 1 << 1 << 1 << true;
    // The indicator selects the row and leaves the column at 1.
    QTest::newRow("the indicator of another row") << 0 << -1 << 0 << 1 << false;
}

void TestDBGrid::mouseClicks()
{
    QFETCH(int, row);
    QFETCH(int, column);
    Dataset& ds = m_f->students;
    show(&m_f->DSStudents, kStudentColumns);
    VERIFY_ENGINE(ds.MoveTo(1));
    VERIFY_ENGINE(m_f->grid->setCurrentColumn(1));
    // The indicator has no cell rectangle of its own, so for column -1 that of column 0 is taken,
    // for its height on the screen only; the x position comes from the indicator's width.
    const QRect cell = m_f->grid->cellRect(row, std::max(column, 0));
    const QPoint at =
        column < 0 ? QPoint(DBGrid::kIndicatorWidth / 2, cell.center().y()) : cell.center();

    QTest::mouseClick(m_f->grid->viewport(), Qt::LeftButton, {}, at);

    QTEST(ds.recNo(), "currentRow");
    QTEST(m_f->grid->currentColumn(), "currentColumn");
    QTEST(m_f->grid->isEditorOpen(), "editor");
    QCOMPARE(ds.state(), Dataset::State::Browse);
}

void TestDBGrid::wheelMovesOneRowPerNotch_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("row");

    // Qt counts 120 units to a wheel notch, and negative values turn towards the user, which is
    // down. So -240 from row 1 gives row 3, while 60 is half a notch and moves nothing.
    QTest::newRow("one notch down") << 1 << -120 << 2;
    QTest::newRow("two notches down") << 1 << -240 << 3;
    QTest::newRow("one notch up") << 3 << 120 << 2;
    QTest::newRow("half a notch does nothing") << 3 << 60 << 3;
    // Unlike the Down key, the wheel does not append a row past the last one; the test checks that
    // the count stays 5.
    QTest::newRow("no row past the last") << 4 << -120 << 4;
}

void TestDBGrid::wheelMovesOneRowPerNotch()
{
    QFETCH(int, startRow);
    QFETCH(int, delta);
    Dataset& ds = m_f->students;
    show(&m_f->DSStudents, kStudentColumns);
    VERIFY_ENGINE(ds.MoveTo(startRow));
    const QPointF at(50, 10);
    // Built by hand because the angle must be exact. The pixel distance is left empty, so only the
    // angle says how far the wheel turned.
    QWheelEvent wheel(at, m_f->grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_f->grid->viewport(), &wheel);
    QTEST(ds.recNo(), "row");
    QCOMPARE(ds.recordCount(), 5);
}

// ---------------------------------------------------------------- look

void TestDBGrid::scrollBarMarksTheCurrentRow_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<bool>("threePosition");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");

    // In the plain mode the bar's value is the row's index and its maximum the last index, 5 - 1 =
    // 4. With one row there is nothing to mark, and the bar is hidden.
    QTest::newRow("thumb at the row's number") << "students" << false << 3 << true << 3 << 4;
    QTest::newRow("thumb at the first row") << "students" << false << 0 << true << 0 << 4;
    QTest::newRow("one row: no scroll bar") << "one" << false << 0 << false << 0 << 0;
    // In this mode the range is 0 to 2 whatever the number of rows: 0 for the first row, 2 for the
    // last and 1 for each row between, so row 3 of 5 gives 1. The bar is shown even for a single
    // row, where the value is 0.
    QTest::newRow("three positions: first row at the top")
        << "students" << true << 0 << true << 0 << 2;
    QTest::newRow("three positions: a middle row in the middle")
        << "students" << true << 3 << true << 1 << 2;
    QTest::newRow("three positions: last row at the bottom")
        << "students" << true << 4 << true << 2 << 2;
    QTest::newRow("three positions: shown for one row") << "one" << true << 0 << true << 0 << 2;
}

void TestDBGrid::scrollBarMarksTheCurrentRow()
{
    QFETCH(QString, dataset);
    QFETCH(bool, threePosition);
    QFETCH(int, row);
    DataSource* src = source(dataset);
    // Set before show(), which measures the grid, because the mode decides whether the bar is
    // there.
    m_f->grid->setThreePositionScrollBar(threePosition);
    show(src, kStudentColumns);
    VERIFY_ENGINE(src->dataset()->MoveTo(row));
    QCoreApplication::processEvents();
    const QScrollBar* bar = m_f->grid->verticalScrollBar();
    QTEST(bar->isVisible(), "shown");
    QTEST(bar->value(), "value");
    QTEST(bar->maximum(), "maximum");
    QCOMPARE(bar->minimum(), 0);
}

void TestDBGrid::configuredColumns_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("fields"); // "-" for a column without a field
    QTest::addColumn<QList<int>>("widths");  // 0: chosen by the grid

    QTest::newRow("field, caption, width")
        << "Surnames:Фамилия:76;NameST:Имя:90" << QStringList{"Фамилия", "Имя"}
        << QStringList{"Surnames", "NameST"} << QList<int>{76, 90};
    // Blanks around names and captions are trimmed. An entry without a caption takes the field's
    // name as its title, and one without a width leaves the choice to the grid.
    QTest::newRow("blanks, no caption, no width")
        << " NameST : Имя ; Surnames " << QStringList{"Имя", "Surnames"}
        << QStringList{"NameST", "Surnames"} << QList<int>{0, 0};
    // "Surnames::abc" has an empty caption and a width that is no number, so it is treated as if
    // both were left out. The empty entries between and after the semicolons make no column.
    QTest::newRow("empty entries and a bad width are passed over")
        << "Surnames::abc;;ID:Номер:30;" << QStringList{"Surnames", "Номер"}
        << QStringList{"Surnames", "ID"} << QList<int>{0, 30};
    // The column keeps its place, caption and width, so a wrong field name does not shift the
    // columns after it; its cells are empty.
    QTest::newRow("a field the dataset lacks gives an empty column")
        << "Nope:Нет:40;Surnames:Фамилия:60" << QStringList{"Нет", "Фамилия"}
        << QStringList{"-", "Surnames"} << QList<int>{40, 60};
}

void TestDBGrid::configuredColumns()
{
    QFETCH(QString, columns);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, fields);
    QFETCH(QList<int>, widths);
    show(&m_f->DSStudents, columns);
    const DBGrid* grid = m_f->grid;
    QCOMPARE(grid->columnCount(), captions.size());
    QCOMPARE(grid->titleRow()->count(), captions.size());
    for (int c = 0; c < grid->columnCount(); ++c) {
        QCOMPARE(grid->columnCaption(c), captions[c]);
        // The header numbers its sections by their original order, so a position on the screen has
        // to be turned into a section number before asking for its caption.
        QCOMPARE(grid->titleRow()->model()->headerData(grid->titleRow()->logicalIndex(c),
                                                       Qt::Horizontal),
                 QVariant(captions[c]));
        const data::Field* f = grid->columnField(c);
        QCOMPARE(f ? f->name() : QStringLiteral("-"), fields[c]);
        if (widths[c] > 0)
            QCOMPARE(grid->columnWidth(c), widths[c]);
        else
            QVERIFY(grid->columnWidth(c) > 10);
        // The cell shows its field's text, and nothing without a field.
        QCOMPARE(grid->cellText(1, c), f ? f->textAt(1) : QString());
        if (c > 0)
            QCOMPARE(grid->cellRect(1, c).left(),
                     grid->cellRect(1, c - 1).left() + grid->columnWidth(c - 1));
    }
    QCOMPARE(grid->cellRect(1, 0).left(), DBGrid::kIndicatorWidth);
}

void TestDBGrid::titleDragsResizeAndMoveColumns()
{
    show(&m_f->DSStudents, kStudentColumns);
    DBGrid* grid = m_f->grid;
    QHeaderView* title = grid->titleRow();
    QWidget* port = title->viewport();
    // Sends a press, four moves and a release straight to the title's viewport. The moves go in
    // quarters and end exactly at the target: from 99 to 129 the second is at 114. Several are
    // needed because the header starts moving a section only once the mouse has gone some distance
    // with the button held. A move names no button of its own but reports the left one as held.
    auto drag = [&](QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, port->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &press);
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, port->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(port, &release);
    };
    // Half-way down the title. The x positions used below count from the first column's left edge,
    // since the title starts after the indicator.
    const int y = grid->titleHeight() / 2;

    // The separator after the first column, 30 pixels to the right.
    drag(QPoint(99, y), QPoint(129, y));
    // The first column covers x 0 to 99, so its separator was caught at 99; 30 to the right makes
    // 100 + 30 = 130. The cells below must follow, which the next check shows by where column 1
    // begins.
    QCOMPARE(grid->columnWidth(0), 130);
    QCOMPARE(grid->cellRect(0, 1).left(), DBGrid::kIndicatorWidth + 130);

    // The first title onto the third.
    drag(QPoint(40, y), QPoint(130 + 100 + 60, y));
    // The drop point 130 + 100 + 60 = 290 lies past the middle of the third title, which begins at
    // 230, so the first column ends up last and the other two move one place left. It keeps its
    // new width of 130.
    QCOMPARE(grid->columnField(0)->name(), QStringLiteral("NameST"));
    QCOMPARE(grid->columnField(2)->name(), QStringLiteral("Surnames"));
    QCOMPARE(grid->columnWidth(2), 130);
    QCOMPARE(grid->cellText(1, 0), QStringLiteral("Boris"));

    // Keys follow the columns as they are shown now.
    QCOMPARE(grid->currentColumn(), 2);
    key(Qt::Key_Home);
    QCOMPARE(grid->currentColumn(), 0);
    type(QStringLiteral("x"));
    QVERIFY(!grid->isEditorOpen()); // the student list takes no typing on a stored row
    // A click on a title sorts nothing.
    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(20, y));
    // The first student still stands in row 0, so the click left the order of the rows alone.
    QCOMPARE(grid->cellText(0, 0), QStringLiteral("Anna"));
}

void TestDBGrid::rowHeightFollowsTheFont_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::newRow("11 px") << 11;
    QTest::newRow("20 px") << 20;
}

// Changes the font after the grid is shown, so the heights must be worked out again and not only
// at the start. Rows and title are the text's height plus 4; a text 13 high gives 17. Row 0 begins
// at 0 in the viewport, so row 1 begins at exactly one row height.
void TestDBGrid::rowHeightFollowsTheFont()
{
    QFETCH(int, pixelSize);
    show(&m_f->DSStudents, kStudentColumns);
    QFont font = m_f->grid->font();
    font.setPixelSize(pixelSize);
    m_f->grid->setFont(font);
    const int text = QFontMetrics(font).height();
    QCOMPARE(m_f->grid->rowHeight(), text + 4);
    QCOMPARE(m_f->grid->titleHeight(), text + 4);
    QCOMPARE(m_f->grid->titleRow()->height(), text + 4);
    QCOMPARE(m_f->grid->cellRect(1, 0).top(), text + 4);
}

void TestDBGrid::horizontalScrollBarWhenColumnsAreWider_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("shown");

    // The columns add up to 300 here and to 600 in the next case, against a grid 460 wide.
    QTest::newRow("columns within the grid") << kStudentColumns << false;
    QTest::newRow("columns wider than the grid")
        << "Surnames:Фамилия:200;NameST:Имя:200;Middle_nameS:Отчество:200" << true;
}

void TestDBGrid::horizontalScrollBarWhenColumnsAreWider()
{
    QFETCH(QString, columns);
    show(&m_f->DSStudents, columns);
    DBGrid* grid = m_f->grid;
    QCoreApplication::processEvents();
    QTEST(grid->horizontalScrollBar()->isVisible(), "shown");
    // The current cell is scrolled into view, its title with it.
    key(Qt::Key_End);
    QCoreApplication::processEvents();
    // After End the last column must be wholly visible, neither under the indicator on the left
    // nor cut off on the right. Where everything fits already, nothing scrolls and the checks hold
    // as well.
    const QRect last = grid->cellRect(0, 2);
    QVERIFY(last.left() >= DBGrid::kIndicatorWidth);
    QVERIFY(last.right() < grid->viewport()->width());
    // The title has its own scroll position, counted without the indicator. Adding the indicator's
    // width must give the cell's left edge, or titles and cells would drift apart when scrolled.
    QCOMPARE(grid->titleRow()->sectionViewportPosition(grid->titleRow()->logicalIndex(2)) +
                 DBGrid::kIndicatorWidth,
             last.left());
    // Going back to the first column has to undo the scrolling completely, up to the edge of the
    // indicator.
    key(Qt::Key_Home);
    QCOMPARE(grid->cellRect(0, 0).left(), DBGrid::kIndicatorWidth);
}

namespace {

// The indicator cell of a row as painted.
QImage indicatorOf(DBGrid* grid, int row)
{
    const QRect cell = grid->cellRect(row, 0);
    return grid->viewport()
        ->grab(QRect(0, cell.top(), DBGrid::kIndicatorWidth - 1, cell.height()))
        .toImage();
}

// The darkest grey in a part of the viewport (0 black, 255 white).
int darkest(QWidget* viewport, const QRect& area)
{
    const QImage image = viewport->grab(area).toImage();
    int result = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            result = std::min(result, qGray(image.pixel(x, y)));
    return result;
}

} // namespace

// Takes a picture of the indicator in each state and compares them in pairs: no mark, browse, edit
// and insert must all look different. Rows that are not current must look the same as each other,
// also during an insert, and Cancel must bring back the browse mark exactly.
void TestDBGrid::indicatorMarksTheCurrentRow()
{
    Dataset& ds = m_f->students;
    show(&m_f->DSStudents, kStudentColumns);
    VERIFY_ENGINE(ds.MoveTo(1));
    const QImage unmarked = indicatorOf(m_f->grid, 0);
    const QImage browse = indicatorOf(m_f->grid, 1);
    QCOMPARE(indicatorOf(m_f->grid, 2), unmarked);
    VERIFY_ENGINE(ds.Edit());
    const QImage edit = indicatorOf(m_f->grid, 1);
    // Back to browse first, so the insert begins from the same row 1 and its mark does not mix
    // with the edit.
    VERIFY_ENGINE(ds.Cancel());
    VERIFY_ENGINE(ds.Insert());
    const QImage insert = indicatorOf(m_f->grid, 1);
    QCOMPARE(indicatorOf(m_f->grid, 0), unmarked);
    VERIFY_ENGINE(ds.Cancel());
    QCOMPARE(indicatorOf(m_f->grid, 1), browse);

    QVERIFY(browse != unmarked);
    QVERIFY(edit != unmarked);
    QVERIFY(insert != unmarked);
    QVERIFY(browse != edit);
    QVERIFY(browse != insert);
    QVERIFY(edit != insert);
}

// Compares the darkest pixel of one cell before and after the grid is disabled. The cell is shrunk
// by a pixel on each side to keep its edges out of the measurement.
void TestDBGrid::disabledGridDrawsGreyText()
{
    show(&m_f->DSStudents, kStudentColumns);
    DBGrid* grid = m_f->grid;
    // A row that is not current, so that no highlight is involved.
    const QRect cell = grid->cellRect(2, 0).adjusted(1, 1, -1, -1);
    const int enabled = darkest(grid->viewport(), cell);
    grid->setEnabled(false);
    const int disabled = darkest(grid->viewport(), cell);
    // The background of the disabled state, as a grey value. The text must become at least 41
    // lighter than before and yet stay darker than this, so it is greyed but still drawn.
    const int background = qGray(grid->palette().color(QPalette::Disabled, QPalette::Base).rgb());
    QVERIFY2(enabled < 60, qPrintable(QString::number(enabled)));
    QVERIFY2(disabled > enabled + 40 && disabled < background,
             qPrintable(QStringLiteral("%1 %2").arg(disabled).arg(background)));
    // Only the painting changes; the cell still gives its text.
    QCOMPARE(grid->cellText(2, 0), QStringLiteral("Kuznetsova"));
}

// Supplies main() with a QApplication and runs the slots. The class with Q_OBJECT is defined in
// this source and not in a header, so the generated moc code has to be included after it.
QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
