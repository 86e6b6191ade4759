// The hand-drawn controls as assistive technology sees them through Qt's
// accessibility framework, on the data module over the demo group: the data
// grid as a table of the rows in view with column header cells, its current
// cell and what is announced when it moves or a value changes; the navigator
// bar's named buttons; the lookup combo box with its list.
//
// Announcements are caught by a bridge plugin of this test, which Qt hands
// every accessibility event on any platform.

#include "AccessibleFactory.h"
#include "Bindable.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBNavigator.h"
#include "DataSource.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "Field.h"
#include "GridAccessible.h"
#include "ModuleFixture.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <QtPlugin>

#include <memory>
#include <vector>

using controls::DBGrid;
using controls::DBLookupComboBox;
using controls::DBNavigator;

namespace {

// An announcement as it reached the platform: what, and about which object.
struct Told
{
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    int row; // of a table cell; -1 otherwise
    int column;
};

std::vector<Told>& told()
{
    static std::vector<Told> events;
    return events;
}

class RecordingBridge : public QAccessibleBridge
{
public:
    void setRootObject(QAccessibleInterface*) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* event) override
    {
        QAccessibleInterface* about = event->accessibleInterface();
        if (!about)
            return;
        QAccessibleTableCellInterface* cell = about->tableCellInterface();
        told().push_back(Told{event->type(), about->role(), about->text(QAccessible::Name),
                              cell ? cell->rowIndex() : -1, cell ? cell->columnIndex() : -1});
    }
};

} // namespace

class RecordingBridgePlugin : public QAccessibleBridgePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QAccessibleBridgeFactoryInterface" FILE
                          "tst_accessibility.json")
public:
    QAccessibleBridge* create(const QString&) override { return new RecordingBridge; }
};

Q_IMPORT_PLUGIN(RecordingBridgePlugin)

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gridIsATableOfTheRowsInView_data();
    void gridIsATableOfTheRowsInView();
    void childrenAndPlaces();
    void currentCellIsSelectedAndFocused();
    void columnsKeepTheirCellsWhenMoved();
    void announcements_data();
    void announcements();
    void nothingIsAnnouncedWithoutAssistiveTechnology();
    void navigatorButtonsAreNamed_data();
    void navigatorButtonsAreNamed();
    void lookupComboBoxAndItsList();

private:
    DBGrid* addGrid(const QString& source, const QString& columns, int height);
    void showWindow(QWidget* focus);
    QAccessibleInterface* of(QObject* object) const;
    // The announcements of `type` recorded and not yet taken, as
    // "row,column:name"; the others stay.
    QStringList takeTold(QAccessible::Event type);

    testsupport::ModuleFixture m_dm;
    std::unique_ptr<QWidget> m_window;
    QStringList m_errors;
};

void TestAccessibility::initTestCase()
{
    controls::installAccessibleInterfaces();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    QApplication::setFont(font);
}

void TestAccessibility::init()
{
    m_errors.clear();
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    QVERIFY(m_dm.copyTemplate({QStringLiteral("--demo")}));
    m_dm.open();
    QVERIFY2(m_dm.errors().isEmpty(), qPrintable(m_dm.errors().join(u'\n')));
    m_window = std::make_unique<QWidget>();
    m_window->resize(560, 420);
    told().clear();
}

void TestAccessibility::cleanup()
{
    m_window.reset();
    m_dm.close();
    controls::setErrorSink(nullptr);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
}

DBGrid* TestAccessibility::addGrid(const QString& source, const QString& columns, int height)
{
    auto* grid = new DBGrid(m_window.get());
    grid->setGeometry(0, 0, 524, height);
    grid->setProperty("dataSource", source);
    grid->setColumns(columns);
    controls::bindControls(m_window.get(),
                           [this](const QString& name) { return m_dm->findDataSource(name); });
    return grid;
}

void TestAccessibility::showWindow(QWidget* focus)
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    focus->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focus);
}

QAccessibleInterface* TestAccessibility::of(QObject* object) const
{
    return QAccessible::queryAccessibleInterface(object);
}

QStringList TestAccessibility::takeTold(QAccessible::Event type)
{
    QStringList result;
    std::vector<Told> others;
    for (const Told& t : told()) {
        if (t.type == type)
            result << QStringLiteral("%1,%2:%3").arg(t.row).arg(t.column).arg(t.name);
        else
            others.push_back(t);
    }
    told() = std::move(others);
    return result;
}

const QString kStudentColumns = QStringLiteral("Surnames:Фамилия:76;NameST:Имя:90");
const QString kParentColumns =
    QStringLiteral("SurnameP:Фамилия:87;NameP:Имя:90;Middle_NameP:Отчество:95;"
                   "Phohe:Телефон:131;look_leg:Статус:100");

// ---------------------------------------------------------------- the table

void TestAccessibility::gridIsATableOfTheRowsInView_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("three rows, at the start") << 70 << false;
    QTest::newRow("three rows, at the end") << 70 << true;
    QTest::newRow("more rows than the list has") << 600 << false;
}

void TestAccessibility::gridIsATableOfTheRowsInView()
{
    QFETCH(int, height);
    QFETCH(bool, atEnd);
    DBGrid* grid = addGrid(QStringLiteral("DSADOQ1"), kStudentColumns, height);
    showWindow(grid);
    data::Dataset& students = m_dm->ADOQ1;
    if (atEnd)
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);

    QAccessibleInterface* table = of(grid);
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QAccessibleTableInterface* t = table->tableInterface();
    QVERIFY(t);
    QCOMPARE(t->columnCount(), 2);

    // The rows exposed are exactly the rows the grid shows: the last one has
    // a place on screen, the one after it none.
    const int rows = t->rowCount();
    const int top = grid->topRow();
    QVERIFY2(rows > 0, "no rows exposed");
    QVERIFY(rows <= students.recordCount() - top);
    QVERIFY(!grid->cellRect(top + rows - 1, 0).isEmpty());
    QVERIFY(grid->cellRect(top + rows, 0).isEmpty());
    if (height < 100)
        QVERIFY2(rows < students.recordCount(), "a short grid exposes the whole list");
    QVERIFY(!t->cellAt(rows, 0));
    QVERIFY(!t->cellAt(0, 2));
    QVERIFY(!t->cellAt(-1, 0));

    // Each cell tells its row's text, read from the dataset by its place.
    const data::Field* surname = students.fieldByName(QStringLiteral("Surnames"));
    const data::Field* name = students.fieldByName(QStringLiteral("NameST"));
    for (int row = 0; row < rows; ++row) {
        QAccessibleInterface* first = t->cellAt(row, 0);
        QAccessibleInterface* second = t->cellAt(row, 1);
        QVERIFY(first && second);
        QCOMPARE(first->role(), QAccessible::Cell);
        QCOMPARE(first->text(QAccessible::Name), surname->textAt(top + row));
        QCOMPARE(second->text(QAccessible::Name), name->textAt(top + row));
        QCOMPARE(first->tableCellInterface()->rowIndex(), row);
        QCOMPARE(second->tableCellInterface()->columnIndex(), 1);
        QCOMPARE(first->tableCellInterface()->table(), table);
        // A cell asked for again is the same cell.
        QCOMPARE(t->cellAt(row, 0), first);
    }
    if (atEnd)
        QCOMPARE(t->cellAt(rows - 1, 0)->text(QAccessible::Name),
                 surname->textAt(students.recordCount() - 1));

    // Column header cells with the captions, one per column, the indicator left out.
    QAccessibleInterface* header =
        t->cellAt(0, 1)->tableCellInterface()->columnHeaderCells().value(0);
    QVERIFY(header);
    QCOMPARE(header->role(), QAccessible::ColumnHeader);
    QCOMPARE(header->text(QAccessible::Name), QStringLiteral("Имя"));
    QCOMPARE(table->child(0)->text(QAccessible::Name), QStringLiteral("Фамилия"));
    QCOMPARE(t->columnDescription(0), QStringLiteral("Фамилия"));
}

void TestAccessibility::childrenAndPlaces()
{
    DBGrid* grid = addGrid(QStringLiteral("DSADOQ1"), kStudentColumns, 120);
    showWindow(grid);
    QAccessibleInterface* table = of(grid);
    const int rows = table->tableInterface()->rowCount();
    QCOMPARE(table->childCount(), 2 * (1 + rows));
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface* child = table->child(i);
        QVERIFY2(child, qPrintable(QStringLiteral("no child %1").arg(i)));
        QCOMPARE(table->indexOfChild(child), i);
        QCOMPARE(child->parent(), table);
        QCOMPARE(child->role(), i < 2 ? QAccessible::ColumnHeader : QAccessible::Cell);
    }
    QVERIFY(!table->child(table->childCount()));

    // A cell's geometry is where the grid draws it; a point inside finds it.
    QAccessibleInterface* cell = table->tableInterface()->cellAt(2, 1);
    const QRect drawn = grid->cellRect(grid->topRow() + 2, 1);
    QCOMPARE(cell->rect(), QRect(grid->viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
    QCOMPARE(table->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
    QAccessibleInterface* title = table->child(1);
    const QHeaderView* titles = grid->titleRow();
    QCOMPARE(title->rect().height(), titles->height());
    QCOMPARE(table->childAt(title->rect().center().x(), title->rect().center().y()), title);
    // The indicator column is no cell.
    const QPoint indicator = grid->viewport()->mapToGlobal(QPoint(2, drawn.center().y()));
    QVERIFY(!table->childAt(indicator.x(), indicator.y()));
}

void TestAccessibility::currentCellIsSelectedAndFocused()
{
    DBGrid* grid = addGrid(QStringLiteral("DSADOQ1"), kStudentColumns, 120);
    auto* other = new QWidget(m_window.get());
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(0, 300, 50, 20);
    showWindow(grid);
    QAccessibleTableInterface* t = of(grid)->tableInterface();

    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    QAccessibleInterface* current = t->cellAt(1, 1);
    QVERIFY(current->state().selected);
    QVERIFY(current->state().focused);
    QVERIFY(current->tableCellInterface()->isSelected());
    QVERIFY(!t->cellAt(1, 0)->state().selected);
    QVERIFY(!t->cellAt(0, 1)->state().selected);
    QCOMPARE(t->selectedCellCount(), 1);
    QCOMPARE(t->selectedCells().value(0), current);
    QCOMPARE(of(grid)->focusChild(), current);

    // Without the focus the current cell stays selected but is not focused.
    other->setFocus();
    QTRY_VERIFY(!grid->hasFocus());
    QVERIFY(current->state().selected);
    QVERIFY(!current->state().focused);
    QVERIFY(!of(grid)->focusChild());
}

void TestAccessibility::columnsKeepTheirCellsWhenMoved()
{
    DBGrid* grid = addGrid(QStringLiteral("DSADOQ1"), kStudentColumns, 120);
    showWindow(grid);
    QAccessibleTableInterface* t = of(grid)->tableInterface();
    QAccessibleInterface* surname = t->cellAt(0, 0);
    const QString text = surname->text(QAccessible::Name);

    // The user drags the first title behind the second.
    grid->titleRow()->moveSection(0, 1);
    QCOMPARE(surname->tableCellInterface()->columnIndex(), 1);
    QCOMPARE(surname->text(QAccessible::Name), text);
    QCOMPARE(t->cellAt(0, 1), surname);
    QCOMPARE(t->columnDescription(1), QStringLiteral("Фамилия"));
    QCOMPARE(of(grid)->child(1)->text(QAccessible::Name), QStringLiteral("Фамилия"));
}

// ---------------------------------------------------------------- announcements

void TestAccessibility::announcements_data()
{
    // Steps on the focused parents grid: keys, or "type:TEXT" typed into the
    // current cell and written back with Enter. Expected: the cells told as
    // focused and those told as renamed, "row,column" with the text the cell
    // showed before the steps, or "row,column:text" with another.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("focused");
    QTest::addColumn<QStringList>("renamed");
    QTest::newRow("down") << QStringList{"Down"} << QStringList{"1,0"} << QStringList{};
    QTest::newRow("right") << QStringList{"Right"} << QStringList{"0,1"} << QStringList{};
    QTest::newRow("down and back")
        << QStringList{"Down", "Up"} << QStringList{"1,0", "0,0"} << QStringList{};
    QTest::newRow("tab to the next column")
        << QStringList{"Tab", "Tab"} << QStringList{"0,1", "0,2"} << QStringList{};
    QTest::newRow("a key that moves nothing")
        << QStringList{"Left"} << QStringList{} << QStringList{};
    QTest::newRow("a value written back")
        << QStringList{"Down", "type:Zz"} << QStringList{"1,0", "1,0:Zz"} << QStringList{"1,0:Zz"};
}

void TestAccessibility::announcements()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, focused);
    QFETCH(QStringList, renamed);
    // A student with two parents at least.
    data::Dataset& students = m_dm->ADOQ1;
    while (m_dm->tParents.recordCount() < 2 && students.recNo() < students.recordCount() - 1)
        VERIFY_ENGINE(students.MoveBy(1));
    QVERIFY2(m_dm->tParents.recordCount() >= 2, "no student of the demo group has two parents");
    DBGrid* grid = addGrid(QStringLiteral("DSParents"), kParentColumns, 160);
    showWindow(grid);
    auto* table = dynamic_cast<controls::GridAccessible*>(of(grid));
    QVERIFY(table);
    QCOMPARE(grid->topRow(), 0);
    QCOMPARE(table->rowCount(), m_dm->tParents.recordCount());
    table->announceChanges();
    takeTold(QAccessible::Focus);

    auto expected = [grid](const QStringList& cells) {
        QStringList result;
        for (const QString& cell : cells) {
            const QStringList parts = cell.split(u':');
            const QStringList place = parts[0].split(u',');
            result << (parts.size() > 1
                           ? cell
                           : cell + u':' + grid->cellText(place[0].toInt(), place[1].toInt()));
        }
        return result;
    };
    const QStringList wantFocused = expected(focused);
    const QStringList wantRenamed = expected(renamed);

    QStringList gotFocused;
    QStringList gotRenamed;
    for (const QString& step : steps) {
        told().clear();
        if (step.startsWith(u"type:")) {
            // The first key opens the cell editor, which takes the focus.
            for (const QChar c : step.mid(5))
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            table->announceChanges();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            const QKeySequence key = QKeySequence::fromString(step);
            QTest::keyClick(QApplication::focusWidget(), key[0].key(), key[0].keyboardModifiers());
        }
        // With assistive technology listening the grid has this run after
        // each event; here nothing listens, so the test runs it.
        table->announceChanges();
        for (const Told& t : told()) {
            const QString cell = QStringLiteral("%1,%2:%3").arg(t.row).arg(t.column).arg(t.name);
            if (t.type == QAccessible::Focus && t.role == QAccessible::Cell)
                gotFocused << cell;
            else if (t.type == QAccessible::NameChanged)
                gotRenamed << cell;
        }
    }
    QCOMPARE(gotFocused, wantFocused);
    QCOMPARE(gotRenamed, wantRenamed);
}

void TestAccessibility::nothingIsAnnouncedWithoutAssistiveTechnology()
{
    // The interface is there (Qt makes one for a widget taking the focus),
    // but nothing listens: the grid's changes cost no announcements.
    QVERIFY(!QAccessible::isActive());
    DBGrid* grid = addGrid(QStringLiteral("DSADOQ1"), kStudentColumns, 120);
    showWindow(grid);
    QVERIFY(of(grid));
    told().clear();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Right);
    // Another student: the rows of a detail grid would be replaced.
    VERIFY_ENGINE(m_dm->ADOQ1.Last());
    QTest::qWait(0);
    QCOMPARE(takeTold(QAccessible::Focus), QStringList{});
    QCOMPARE(takeTold(QAccessible::NameChanged), QStringList{});
    QCOMPARE(takeTold(QAccessible::TableModelChanged), QStringList{});
}

// ---------------------------------------------------------------- the navigator

void TestAccessibility::navigatorButtonsAreNamed_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QList<bool>>("enabled"); // Insert, Delete, Post, Cancel
    QTest::newRow("browsing") << false << QList<bool>{true, true, false, false};
    QTest::newRow("editing") << true << QList<bool>{true, true, true, true};
}

void TestAccessibility::navigatorButtonsAreNamed()
{
    QFETCH(bool, editing);
    QFETCH(QList<bool>, enabled);
    auto* bar = new DBNavigator(m_window.get());
    bar->setGeometry(310, 161, 216, 25);
    bar->setProperty("dataSource", QStringLiteral("DSParents"));
    controls::bindControls(m_window.get(),
                           [this](const QString& name) { return m_dm->findDataSource(name); });
    showWindow(m_window.get());
    QVERIFY(m_dm->tParents.recordCount() > 0);
    if (editing)
        VERIFY_ENGINE(m_dm->tParents.Edit());

    const QStringList names{"Insert", "Delete", "Post", "Cancel"};
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* button = of(bar->button(DBNavigator::Button(i)));
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), names[i]);
        QCOMPARE(!button->state().disabled, enabled[i]);
        // The bar shows no hints.
        QCOMPARE(bar->button(DBNavigator::Button(i))->toolTip(), QString());
        QCOMPARE(button->text(QAccessible::Help), QString());
    }
}

// ---------------------------------------------------------------- the lookup combo box

void TestAccessibility::lookupComboBoxAndItsList()
{
    auto* box = new DBLookupComboBox(m_window.get());
    box->setGeometry(96, 162, 137, 21);
    box->setProperty("dataSource", QStringLiteral("DSEvent"));
    box->setProperty("dataField", QStringLiteral("ID_statutes_of_the_event"));
    box->setProperty("listSource", QStringLiteral("DSStEvent"));
    box->setProperty("keyField", QStringLiteral("ID"));
    box->setProperty("listField", QStringLiteral("Statutes"));
    controls::bindControls(m_window.get(),
                           [this](const QString& name) { return m_dm->findDataSource(name); });
    showWindow(box);
    data::Dataset& statuses = m_dm->tStEvent;
    const data::Field* statusText = statuses.fieldByName(QStringLiteral("Statutes"));
    QVERIFY(statuses.recordCount() >= 2);

    QAccessibleInterface* combo = of(box);
    QVERIFY(combo);
    QCOMPARE(combo->role(), QAccessible::ComboBox);
    QVERIFY(!box->text().isEmpty());
    QCOMPARE(combo->text(QAccessible::Name), box->text());
    QCOMPARE(combo->text(QAccessible::Value), box->text());
    QVERIFY(!combo->state().expanded);

    // Its list holds every row of the list dataset, open or not, with the
    // row of the current key selected.
    QCOMPARE(combo->childCount(), 1);
    QAccessibleInterface* list = combo->child(0);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->parent(), combo);
    QCOMPARE(combo->indexOfChild(list), 0);
    QCOMPARE(list->childCount(), statuses.recordCount());
    int selected = -1;
    for (int row = 0; row < list->childCount(); ++row) {
        QAccessibleInterface* item = list->child(row);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), statusText->textAt(row));
        QCOMPARE(list->indexOfChild(item), row);
        if (item->state().selected)
            selected = row;
    }
    QCOMPARE(selected, box->currentListRow());
    QCOMPARE(list->child(selected)->text(QAccessible::Name), box->text());

    // Another choice is announced as a value change with the new text.
    told().clear();
    const int next = (selected + 1) % statuses.recordCount();
    QTest::keyClick(box, next > selected ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(box->text(), statusText->textAt(next));
    QCOMPARE(combo->text(QAccessible::Value), statusText->textAt(next));
    QCOMPARE(takeTold(QAccessible::ValueChanged),
             QStringList{QStringLiteral("-1,-1:%1").arg(statusText->textAt(next))});
    QVERIFY(list->child(next)->state().selected);

    // Its action opens the list, which is the list assistive technology sees.
    QVERIFY(combo->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QVERIFY(box->isDroppedDown());
    QVERIFY(combo->state().expanded);
    QCOMPARE(of(box->dropDownList()), list);
    QVERIFY(!list->state().invisible);
    QVERIFY(!list->child(next)->rect().isEmpty());
    QCOMPARE(list->focusChild(), list->child(next));
    combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QVERIFY(!box->isDroppedDown());
    QVERIFY(list->child(next)->rect().isEmpty());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
