// Every window made larger: its lists, grids and memo take the room, its
// buttons stay by their edges; its size and column widths come back at the
// next start.

#include "DBGrid.h"
#include "ErrorBox.h"
#include "GridFind.h"
#include "ModuleFixture.h"
#include "Program.h"
#include "TestSupport.h"
#include "uActivity.h"
#include "uAddStud.h"
#include "uDataModule.h"
#include "uEvent.h"
#include "uGroup.h"
#include "uMain.h"
#include "uMembers.h"
#include "uSections.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using controls::DBGrid;

namespace {

// Answers the login for createWindows: the strings stay untouched and true lets the windows be
// made without a dialog.
bool acceptLogin(const QString&, QString&, QString&)
{
    return true;
}

// How much larger the windows are made.
constexpr QSize kGrowth(120, 80);

// Drags the right edge of the grid's first column (by its title) `by`
// pixels, as the user does.
void dragFirstColumn(DBGrid* grid, int by)
{
    // A header view receives its mouse events through its viewport, so they are sent there and the
    // positions are in its coordinates.
    QWidget* port = grid->titleRow()->viewport();
    // The last pixel of the column, half way down the title, where a header takes a press as the
    // start of resizing. With the column at 0 and 151 wide this is x = 150.
    const QPoint from(grid->titleRow()->sectionViewportPosition(grid->titleRow()->logicalIndex(0)) +
                          grid->columnWidth(0) - 1,
                      grid->titleHeight() / 2);
    const QPoint to = from + QPoint(by, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, port->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &press);
    // The way is covered in four moves, as a real drag comes in several: for 40 pixels they lie at
    // 10, 20, 30 and 40 from the start.
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        // A move is caused by no button, but the left one must be given as held, or the header
        // would take it for hovering and not for a drag.
        QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(port, &move);
    }
    // The buttons given are those still down after the event, so none here.
    QMouseEvent release(QEvent::MouseButtonRelease, to, port->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port, &release);
}

} // namespace

// The tests start the program on a new copy of the demo group, resize windows by known amounts and
// compare exact geometry. Positions are those of a control in its parent, so the expected numbers
// depend on the sizes the windows first open with.
class TestGrowingWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void largerWindowGivesListsTheRoom_data();
    void largerWindowGivesListsTheRoom();
    void studentListShowsMoreRows();
    void findFieldStaysBelowTheGrownList();
    void sizeAndDraggedColumnComeBackNextStart();

private:
    // False if the copy could not be made or the main window did not become active; fMain must not
    // be used then.
    bool start();
    // The window by its variable's name, shown.
    QWidget* shown(const QString& name);

    testsupport::ModuleFixture m_copy; // of the demo group
    // Messages of the error box, collected by the sink set in start(); cleanup() fails the test if
    // there are any.
    QStringList m_errors;
};

void TestGrowingWindows::initTestCase()
{
    program::prepareApplication(*qApp);
    // Asks for the demo template once before the tests. If there is none, the failure here makes
    // Qt Test skip them, so the cause is reported in one place.
    QVERIFY(!testsupport::ModuleFixture::templateFile({QStringLiteral("--demo")}).isEmpty());
}

void TestGrowingWindows::cleanup()
{
    // A start() that failed at the copy has made no windows.
    if (fMain || fDataModule)
        program::destroyWindows();
    // Taken away after the windows are destroyed, so what they say while closing is still
    // collected, and because the sink refers to this object.
    controls::setErrorSink(nullptr);
    const QStringList errors = m_errors;
    // Cleared before the check, which returns on failure and would leave the messages to the next
    // test.
    m_errors.clear();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

bool TestGrowingWindows::start()
{
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    if (!m_copy.copyTemplate({QStringLiteral("--demo")}))
        return false;
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    return QTest::qWaitForWindowActive(fMain);
}

// Five names stand for windows that createWindows leaves in global variables; "group" and
// "members" are made here on demand. An unknown name, or a window that is not exposed in time,
// gives null.
QWidget* TestGrowingWindows::shown(const QString& name)
{
    QWidget* window = nullptr;
    // The variables are read at the call and not kept in a table, since destroyWindows and
    // createWindows replace the windows behind them.
    if (name == QLatin1String("fMain"))
        window = fMain;
    else if (name == QLatin1String("fAddStud"))
        window = fAddStud;
    else if (name == QLatin1String("fEvents"))
        window = fEvents;
    else if (name == QLatin1String("fActivity"))
        window = fActivity;
    else if (name == QLatin1String("fSections"))
        window = fSections;
    else if (name == QLatin1String("group"))
        window = new TfGroup(fDataModule->adoc.engine(), fMain);
    else if (name == QLatin1String("members")) {
        // The members window is opened by a button of the sections window, so that one has to be
        // shown and clicked first; the new window is then found among its children.
        program::showWindow(fSections);
        QTest::mouseClick(fSections->findChild<QPushButton*>(QStringLiteral("BBMembers")),
                          Qt::LeftButton);
        window = fSections->findChild<TfMembers*>();
    }
    if (window) {
        program::showWindow(window);
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
    }
    return window;
}

// One row for a control: its rectangle as first laid out, and how it follows the window. Control
// names such as "DBGrid1" occur in several windows, so the window's name is part of the key.
void TestGrowingWindows::largerWindowGivesListsTheRoom_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("laidOut");
    // What the control does when the window is wider and taller: "w" and "h"
    // it grows in width and height, "x" and "y" it moves right and down,
    // "" it stays.
    QTest::addColumn<QString>("follows");

    // Plain literals, so that the table below stays readable; they become QStrings when the rows
    // are added.
    struct Row
    {
        const char* window;
        const char* control;
        QRect laidOut;
        const char* follows;
    };
    // Rectangles are x, y, width, height. With kGrowth of 120 by 80, "h" takes TBGStud from 289 to
    // 369 high and keeps its width of 200, while "wy" moves DBMNotes from y 255 to 335 and widens
    // it from 308 to 428.
    const Row rows[] = {
        {"fMain", "BBAdd", {8, 1, 86, 25}, ""},
        {"fMain", "BBreports", {637, 1, 107, 25}, ""},
        {"fMain", "TBGStud", {0, 126, 200, 289}, "h"},
        {"fMain", "PageControl1", {206, 32, 538, 217}, "wh"},
        {"fMain", "DBMNotes", {206, 255, 308, 159}, "wy"},
        {"fMain", "MonthCalendar1", {520, 255, 231, 160}, "xy"},
        {"fMain", "DBESurname", {85, 3, 121, 21}, ""},
        {"fMain", "DBNavigator3", {496, 58, 31, 66}, ""},
        {"fMain", "DBGrid3", {3, 3, 524, 86}, "wh"},
        {"fMain", "DBEdit11", {72, 95, 455, 21}, "wy"},
        {"fMain", "DBNavigator4", {310, 161, 216, 25}, "xy"},
        {"fMain", "DBGrid2", {3, 0, 524, 78}, "wh"},
        {"fMain", "DBNavigator2", {311, 161, 216, 25}, "xy"},
        {"fMain", "DBGrid1", {3, 0, 524, 110}, "wh"},
        {"fMain", "DBNavigator1", {319, 161, 208, 25}, "xy"},
        {"fAddStud", "SG1", {295, 184, 482, 181}, "wh"},
        {"fAddStud", "BitBtn1", {602, 377, 75, 25}, "xy"},
        {"fAddStud", "BitBtn2", {702, 377, 75, 25}, "xy"},
        {"fAddStud", "ESurnameS", {146, 26, 121, 21}, ""},
        {"fAddStud", "BBAddP", {690, 142, 75, 25}, ""},
        {"fEvents", "DBEdit1", {96, 8, 137, 21}, ""},
        {"fEvents", "BBAdd", {8, 199, 89, 25}, "y"},
        {"fEvents", "BBCancel", {144, 199, 89, 25}, "y"},
        {"fEvents", "ListBox1", {272, 8, 153, 150}, "wh"},
        {"fEvents", "ComboBox1", {272, 164, 153, 21}, "wy"},
        {"fEvents", "BBAddStud", {272, 199, 153, 25}, "xy"},
        {"fActivity", "DBGrid1", {8, 9, 625, 153}, "wh"},
        {"fActivity", "DBNavigator1", {411, 168, 220, 25}, "xy"},
        {"fSections", "DBGrid1", {8, 8, 431, 161}, "wh"},
        {"fSections", "DBNavigator1", {231, 175, 208, 25}, "xy"},
        {"fSections", "BBMembers", {8, 175, 105, 25}, "y"},
        {"group", "ETutor", {150, 45, 302, 25}, "w"},
        {"group", "BBSave", {256, 154, 110, 25}, "xy"},
        {"group", "BBCancel", {372, 154, 80, 25}, "xy"},
        {"members", "DBGrid1", {8, 8, 260, 150}, "wh"},
        {"members", "ComboBox1", {8, 164, 260, 21}, "wy"},
        {"members", "BBAddStud", {8, 199, 260, 25}, "wy"},
    };
    // The row's tag is made of both names, as in "fMain.TBGStud", so a failure tells which control
    // is off.
    for (const Row& r : rows)
        QTest::addRow("%s.%s", r.window, r.control)
            << QString::fromLatin1(r.window) << QString::fromLatin1(r.control) << r.laidOut
            << QString::fromLatin1(r.follows);
}

void TestGrowingWindows::largerWindowGivesListsTheRoom()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QRect, laidOut);
    QFETCH(QString, follows);

    QVERIFY(start());
    QWidget* form = shown(window);
    QVERIFY(form);
    QWidget* w = form->findChild<QWidget*>(control);
    QVERIFY2(w, "no such control");
    // The starting place is checked first; otherwise a control laid out wrongly would look like
    // one that follows the window wrongly.
    QCOMPARE(w->geometry(), laidOut);

    form->resize(form->size() + kGrowth);
    // Lets the events that the resize has queued be handled before the geometry is read.
    QCoreApplication::processEvents();
    // The expected rectangle is worked out from the table and not from the control. translate()
    // keeps the size and setWidth() and setHeight() keep the top left corner, so the four letters
    // combine freely.
    QRect larger = laidOut;
    if (follows.contains(u'x'))
        larger.translate(kGrowth.width(), 0);
    if (follows.contains(u'y'))
        larger.translate(0, kGrowth.height());
    if (follows.contains(u'w'))
        larger.setWidth(larger.width() + kGrowth.width());
    if (follows.contains(u'h'))
        larger.setHeight(larger.height() + kGrowth.height());
    QCOMPARE(w->geometry(), larger);
    // A tab page grows with the page control, so what grew inside it is
    // still wholly on it.
    if (auto* page = w->parentWidget(); page->objectName().startsWith(u"TSheet")) {
        auto* pages = fMain->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        // A stacked page that is not current gets its new size when it is brought forward, so this
        // must come before its rectangle is read.
        pages->setCurrentWidget(page);
        QCoreApplication::processEvents();
        QVERIFY(page->rect().contains(w->geometry()));
    }
}

void TestGrowingWindows::studentListShowsMoreRows()
{
    QVERIFY(start());
    auto* list = fMain->findChild<DBGrid*>(QStringLiteral("TBGStud"));
    const int rows = list->visibleRowCount();
    // There must be records for the four added rows and more; a short list could not show that the
    // room is used.
    QVERIFY(list->dataset()->recordCount() > rows + 4);
    // Exactly four row heights are added. The list takes the whole of the window's added height,
    // so four more rows must fit, no more and no fewer.
    fMain->resize(fMain->size() + QSize(0, 4 * list->rowHeight()));
    QCoreApplication::processEvents();
    QCOMPARE(list->visibleRowCount(), rows + 4);
}

void TestGrowingWindows::findFieldStaysBelowTheGrownList()
{
    QVERIFY(start());
    fMain->findChild<QAction*>(QStringLiteral("NFind"))->trigger();
    controls::GridFind& find = fMain->studentFind();
    QVERIFY(find.isVisible());
    const QRect opened = find.geometry();
    fMain->resize(fMain->size() + kGrowth);
    QCoreApplication::processEvents();
    // Still just below the list, which has grown.
    const QRect list = fMain->findChild<QWidget*>(QStringLiteral("TBGStud"))->geometry();
    // The field moves down by the 80 pixels the list has grown and keeps its size and left edge:
    // the list gets no wider, so the added 120 pixels must not widen the field.
    QCOMPARE(find.geometry(), opened.translated(0, kGrowth.height()));
    QCOMPARE(find.geometry().top(), list.bottom() + 1);
}

// Changes three things, the main window's size, the activity window's size and one column's width,
// then ends the program's windows and makes them again to see that the three come back.
void TestGrowingWindows::sizeAndDraggedColumnComeBackNextStart()
{
    QVERIFY(start());
    QWidget* activity = shown(QStringLiteral("fActivity"));
    QVERIFY(activity);
    auto* grid = activity->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
    QCOMPARE(grid->columnWidth(0), 151);
    dragFirstColumn(grid, 40);
    QCOMPARE(grid->columnWidth(0), 191);
    // Other amounts than kGrowth, so that a size kept for one window and given to the other would
    // show.
    const QSize mainSize = fMain->size() + QSize(90, 60);
    fMain->resize(mainSize);
    activity->resize(activity->size() + kGrowth);
    // Read back after the resize, so the later comparison is with the size the window really took.
    const QSize activitySize = activity->size();
    // The activity window closed, the main window open as the program ends.
    activity->close();

    // Plays the end of the program and its next start on the same directory. start() cannot be
    // used for it, as it would copy the template again.
    program::destroyWindows();
    program::createWindows({acceptLogin, m_copy.directory()});
    program::showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(fMain));
    QCOMPARE(fMain->size(), mainSize);
    // Not just the window's size but its layout has to follow: the list is 289 high as laid out
    // and gets the 60 pixels added to the window.
    QCOMPARE(fMain->findChild<QWidget*>(QStringLiteral("TBGStud"))->height(), 289 + 60);
    // The old window went with destroyWindows, so the window and its grid are looked up again.
    activity = shown(QStringLiteral("fActivity"));
    QVERIFY(activity);
    QCOMPARE(activity->size(), activitySize);
    grid = activity->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
    QCOMPARE(grid->columnWidth(0), 191);
    // The second column was not dragged and must keep its own width, not take the first one's.
    QCOMPARE(grid->columnWidth(1), 80);
    // The grid grows with its window: 625 as laid out and 120 more make 745.
    QCOMPARE(grid->width(), 625 + kGrowth.width());
}

QTEST_MAIN(TestGrowingWindows)
#include "tst_growingwindows.moc"
