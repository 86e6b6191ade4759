// The lookup combo box as the events dialog uses it: data field
// ID_statutes_of_the_event of DSEvent, list DSStEvent with key ID and list
// field Statutes, on a demo database whose first event is "Завершено".

#include "Bindable.h"
#include "BindingError.h"
#include "DBLookupComboBox.h"
#include "ErrorBox.h"
#include "Guard.h"
#include "ModuleFixture.h"
#include "TestSupport.h"

#include "EngineError.h"

#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <memory>

using controls::DBLookupComboBox;
using data::Dataset;

namespace {

// The demo database's statuses, in their table's order, with their keys.
const QStringList kStatuses{"Запланировано", "Проводится", "Завершено", "Отменено", "Перенесено"};

// Statuses added for the search: Cyrillic letters whose case folding is easy
// to get wrong, a Latin one, and two that differ only after 32 characters.
const QString kLongPrefix = QStringLiteral("L") + QString(31, u'o');
// `addStatuses` appends these after the five demo statuses, so they take rows 5 to 11. The order
// matters to the search rows: "Ёлка отложена" comes before "Ещё идёт" and "Йога" before "Исход
// неясен", so a search that mixed up the letters would stop at the earlier row and fail.
const QStringList kSearchStatuses{"Ёлка отложена",   "Йога",     "Исход неясен",
                                  "Event postponed", "Ещё идёт", kLongPrefix + u'a',
                                  kLongPrefix + u'b'};

// Types `text` character by character as the keyboard would, Cyrillic too.
void typeText(QWidget* target, const QString& text)
{
    // The key code comes from the upper-case letter, because Qt names letter keys by their
    // capitals, while the event's text keeps the character's own case. For "в" the code is that of
    // "В" and the text is "в". The loop goes by UTF-16 units, which is enough for Latin and
    // Cyrillic letters.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// The drop-down list's rows as it shows them.
int rowCount(const QListView* list)
{
    return list->model()->rowCount();
}

QString rowText(const QListView* list, int row)
{
    return list->model()->index(row, 0).data().toString();
}

// The rectangle is in the coordinates of the list's viewport, so a click aimed at it has to go to
// `list->viewport()` and not to the list widget itself.
QRect rowRect(const QListView* list, int row)
{
    return list->visualRect(list->model()->index(row, 0));
}

// In Qt the current row and the selected row are separate things: a list can have a current row
// that is not selected. The tests on a new event depend on telling the two apart.
bool currentIsSelected(const QListView* list)
{
    return list->selectionModel()->isSelected(list->currentIndex());
}

} // namespace

// Qt Test calls `init` and `cleanup` around every data row of every test, so each row starts with
// its own freshly opened module. A test first runs `OPEN_MODULE`, then `addComboBox`, and then
// `showWindow` if it needs focus, keys or the drop-down list. Tests of the closed text alone leave
// the window hidden.
class TestDBLookupComboBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bindsByName();
    void closedTextFollowsKey_data();
    void closedTextFollowsKey();
    void closedTextWithoutMatch_data();
    void closedTextWithoutMatch();
    void showsListTextUncut();
    void dropDownList_data();
    void dropDownList();
    void emptyListIsSevenRowsHigh();
    void openListShowsItsDatasetAsItIs_data();
    void openListShowsItsDatasetAsItIs();
    void listOpensAboveWithoutRoomBelow();
    void opensAndClosesWithoutChange_data();
    void opensAndClosesWithoutChange();
    void enterWithoutMatchTakesHighlightedFirstRow_data();
    void enterWithoutMatchTakesHighlightedFirstRow();
    void takingRow_data();
    void takingRow();
    void arrowInListWithoutMatchSelectsFirstRow_data();
    void arrowInListWithoutMatchSelectsFirstRow();
    void upDownWhileClosed_data();
    void upDownWhileClosed();
    void incrementalSearch_data();
    void incrementalSearch();
    void noChangeWithoutEdit_data();
    void noChangeWithoutEdit();
    void disabledIgnoresInput();

private:
    void openModule();
    void addStatuses(const QStringList& statuses);
    DBLookupComboBox*
    addComboBox(const QString& dataSource = QStringLiteral("DSEvent"),
                const QString& dataField = QStringLiteral("ID_statutes_of_the_event"));
    void showWindow();
    data::Field* eventField(const char* name) const;
    // Key of the current event row as text, read from the field and not from the box, so that a
    // test can check the data apart from the display. It is "3" on the first event.
    QString statusKey() const { return eventField("ID_statutes_of_the_event")->asString(); }

    // Members are destroyed in reverse order, so the window with its box goes first, then the
    // manual data source, and the module they both refer to goes last. `cleanup` keeps the same
    // order.
    testsupport::ModuleFixture m_dm;
    // A second source on the event dataset, built with `false` as its last argument. The auto-edit
    // off rows bind the box to it in place of DSEvent.
    std::unique_ptr<data::DataSource> m_manual;
    std::unique_ptr<QWidget> m_window;
    // Not owned: the box is a child of `m_window` and is deleted with it.
    DBLookupComboBox* m_box = nullptr;
    // Messages that reached the error sink during the current test. Tests that send input compare
    // it with empty, so an error raised inside an event handler is not lost.
    QStringList m_errors;
};

// A failing QVERIFY returns only from the function it stands in, so a failure inside `openModule`
// would let the test run on without a module. The macro checks for that and returns from the test
// itself. It fits only functions returning void, and the do-while makes it act as a single
// statement.
#define OPEN_MODULE()                                                                              \
    do {                                                                                           \
        openModule();                                                                              \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// The sink captures `this` and replaces the error box, so a message is recorded and no dialog
// waits for a click. `cleanup` has to remove it again.
void TestDBLookupComboBox::init()
{
    m_errors.clear();
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
}

// Runs after failed tests too, when some of these members may still be null. The window goes first
// because its box is bound to the data sources, then the manual source, which refers to the
// module's dataset, and then the module. The sink is removed last, so that messages raised while
// closing still land in `m_errors`.
void TestDBLookupComboBox::cleanup()
{
    m_box = nullptr;
    m_window.reset();
    m_manual.reset();
    m_dm.close();
    controls::setErrorSink(nullptr);
}

void TestDBLookupComboBox::openModule()
{
    // Works on a copy of the demo database, so a test may post rows without changing what the next
    // one sees.
    QVERIFY(m_dm.copyTemplate({QStringLiteral("--demo")}));
    m_dm.open();
    QVERIFY2(m_dm.errors().isEmpty(), qPrintable(m_dm.errors().join(u'\n')));
    // Can only be made once the module is open, since it takes the address of the module's
    // `tEvent`.
    m_manual = std::make_unique<data::DataSource>(QStringLiteral("DSManual"), &m_dm->tEvent, false);
    m_window = std::make_unique<QWidget>();
    // Large enough for the box that `addComboBox` places at 96, 162 with a size of 137 by 21: it
    // ends at x 233 and y 183.
    m_window->resize(447, 232);
}

// Appends the statuses through the list dataset itself, one posted row each, so a box or an open
// list bound to it sees them arrive. The keys are not set here. After the five demo statuses the
// first one added has key 6, which `showsListTextUncut` relies on.
void TestDBLookupComboBox::addStatuses(const QStringList& statuses)
{
    Dataset& list = m_dm->tStEvent;
    for (const QString& status : statuses) {
        VERIFY_ENGINE(list.Append());
        VERIFY_ENGINE(list.fieldByName(QStringLiteral("Statutes"))->setAsString(status));
        VERIFY_ENGINE(list.Post());
    }
    // Leaves the list on its first row and not on the last one added, so callers start from a
    // known position.
    list.First();
}

DBLookupComboBox* TestDBLookupComboBox::addComboBox(const QString& dataSource,
                                                    const QString& dataField)
{
    // Configured by property names and bound by name, as a window's layout is.
    auto* box = new DBLookupComboBox(m_window.get());
    // The object name is what a binding error quotes, so `bindsByName` depends on this exact text.
    box->setObjectName(QStringLiteral("DBLookupComboBox1"));
    box->setGeometry(96, 162, 137, 21);
    box->setProperty("dataSource", dataSource);
    box->setProperty("dataField", dataField);
    box->setProperty("listSource", QStringLiteral("DSStEvent"));
    box->setProperty("keyField", QStringLiteral("ID"));
    box->setProperty("listField", QStringLiteral("Statutes"));
    // Binding comes after the properties, because it is what turns the names into data sources.
    // DSManual belongs to this test and is unknown to the module, so it is answered here; other
    // names go to the module.
    controls::bindControls(m_window.get(), [this](const QString& name) -> data::DataSource* {
        if (name == m_manual->name())
            return m_manual.get();
        return m_dm->findDataSource(name);
    });
    m_box = box;
    return box;
}

// Needs `addComboBox` to have run, as it focuses `m_box`. The window system activates a window in
// its own time, so both the activation and the focus are waited for. Later checks that the focus
// goes to the list and comes back to the box depend on this starting point.
void TestDBLookupComboBox::showWindow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_box->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_box);
}

data::Field* TestDBLookupComboBox::eventField(const char* name) const
{
    return m_dm->tEvent.fieldByName(QString::fromLatin1(name));
}

// ---------------------------------------------------------------- binding

void TestDBLookupComboBox::bindsByName()
{
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    // The data source comes first and the list source second.
    QCOMPARE(box->dataSourceNames(), (QStringList{"DSEvent", "DSStEvent"}));
    // The text is there as soon as the box is bound, although the window has not been shown.
    QCOMPARE(box->text(), QStringLiteral("Завершено"));

    // A list source that does not exist is an error naming it and the box.
    box->setProperty("listSource", QStringLiteral("DSNowhere"));
    // Binds again with the module's sources only. It is kept in a lambda because it runs twice:
    // once with the exception caught here, once through `guarded`.
    const auto bind = [this] {
        controls::bindControls(m_window.get(),
                               [this](const QString& name) { return m_dm->findDataSource(name); });
    };
    // Stays empty if nothing is thrown, so the comparison below fails in that case too.
    QString raised;
    try {
        bind();
    } catch (const controls::BindingError& e) {
        raised = e.message();
    }
    QCOMPARE(raised,
             QStringLiteral("Data source 'DSNowhere' of control 'DBLookupComboBox1' not found"));
    // Raised in a handler, it is shown in the error box as it reads.
    QVERIFY(!controls::guarded(bind));
    // The text shown differs from the exception's own message by the full stop at the end.
    QCOMPARE(m_errors, QStringList{QStringLiteral(
                           "Data source 'DSNowhere' of control 'DBLookupComboBox1' not found.")});
    m_errors.clear();
}

// ---------------------------------------------------------------- closed

void TestDBLookupComboBox::closedTextFollowsKey_data()
{
    // Event and list rows count from 0 while status keys count from 1: the first event holds key
    // 3, so its status is expected on list row 2.
    QTest::addColumn<int>("eventRow");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("listRow");

    QTest::newRow("first event") << 0 << "Завершено" << 2;
    QTest::newRow("postponed event") << 5 << "Перенесено" << 4;
    QTest::newRow("event under way") << 8 << "Проводится" << 1;
    QTest::newRow("planned event") << 9 << "Запланировано" << 0;
}

void TestDBLookupComboBox::closedTextFollowsKey()
{
    QFETCH(int, eventRow);
    QFETCH(QString, text);
    QFETCH(int, listRow);
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    // Row 3 is the one status that no data row expects. If the list is found on 2, 4, 1 or 0
    // afterwards, the box must have moved it there.
    m_dm->tStEvent.MoveTo(3);

    // Only the event dataset is moved; the box has to follow by itself.
    m_dm->tEvent.MoveTo(eventRow);

    QCOMPARE(box->text(), text);
    // Finding the row moves the list dataset onto it.
    QCOMPARE(m_dm->tStEvent.recNo(), listRow);
}

void TestDBLookupComboBox::closedTextWithoutMatch_data()
{
    // Each situation leaves the box without a matching list row for a different reason: a key that
    // is not in the list, no key at all, or one of the two datasets closed.
    QTest::addColumn<QString>("situation");

    QTest::newRow("key with no status") << "unknown key";
    QTest::newRow("new row without a key") << "new row";
    QTest::newRow("list dataset closed") << "list closed";
    QTest::newRow("event dataset closed") << "data closed";
}

void TestDBLookupComboBox::closedTextWithoutMatch()
{
    QFETCH(QString, situation);
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    QCOMPARE(box->text(), QStringLiteral("Завершено"));
    // The edit starts before the list is put on row 3, so that after that point only the key
    // change itself could move the list.
    if (situation == u"unknown key")
        m_dm->tEvent.Edit();
    // Row 3 is not the row of the current key, which is 2. It serves as a marker: a lookup that
    // finds nothing must leave the list where it stands.
    m_dm->tStEvent.MoveTo(3);

    if (situation == u"unknown key") {
        // The demo list has keys 1 to 5 only, so 99 matches no status.
        eventField("ID_statutes_of_the_event")->setAsString(QStringLiteral("99"));
    } else if (situation == u"new row") {
        m_dm->tEvent.Append();
    } else if (situation == u"list closed") {
        m_dm->tStEvent.Close();
    } else {
        m_dm->tEvent.Close();
    }

    QCOMPARE(box->text(), QString());
    // A closed dataset has no position to compare, so this is checked only while the list is open.
    if (m_dm->tStEvent.isActive())
        QCOMPARE(m_dm->tStEvent.recNo(), 3);

    // Matching again shows the text again.
    m_dm->tStEvent.Open();
    m_dm->tEvent.Open();
    // Cancel discards the unposted key 99 or the appended row, and First goes back to the first
    // event, whose key 3 finds "Завершено" again. The same steps serve all four situations.
    m_dm->tEvent.Cancel();
    m_dm->tEvent.First();
    QCOMPARE(box->text(), QStringLiteral("Завершено"));
}

// A status longer than the lookup field's declared size shows whole in the
// box, in the list and in the lookup field alike.
void TestDBLookupComboBox::showsListTextUncut()
{
    OPEN_MODULE();
    const QString longStatus = QStringLiteral("Перенесено на следующий учебный год");
    // Checks the premise: with a status no longer than the declared size nothing could be cut, and
    // the test would prove nothing.
    QVERIFY(longStatus.size() > data::kLookupSize);
    addStatuses({longStatus});
    DBLookupComboBox* box = addComboBox();

    m_dm->tEvent.Edit();
    // Key 6 belongs to the status just added, which is list row 5.
    eventField("ID_statutes_of_the_event")->setAsString(QStringLiteral("6"));

    QCOMPARE(box->text(), longStatus);
    QCOMPARE(eventField("look_status")->asString(), longStatus);
    box->dropDown();
    QCOMPARE(rowText(box->dropDownList(), 5), longStatus);
}

// ---------------------------------------------------------------- the list

void TestDBLookupComboBox::dropDownList_data()
{
    // The list is as high as its rows up to a limit of seven: five statuses show five rows,
    // twenty-four students show seven and a scroll bar.
    QTest::addColumn<QString>("listSource");
    QTest::addColumn<QString>("listField");
    QTest::addColumn<int>("visibleRows");
    QTest::addColumn<int>("selectedRow");

    QTest::newRow("five statuses") << "DSStEvent"
                                   << "Statutes" << 5 << 2;
    // Key 3 of the event's status matches the third student's ID.
    QTest::newRow("twenty-four students") << "DSADOQ1"
                                          << "Surnames" << 7 << 2;
}

void TestDBLookupComboBox::dropDownList()
{
    QFETCH(QString, listSource);
    QFETCH(QString, listField);
    QFETCH(int, visibleRows);
    QFETCH(int, selectedRow);
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    box->setListField(listField);
    // The key field stays "ID" from `addComboBox`, so the event's key 3 is now looked up among the
    // students.
    box->setListSource(m_dm->findDataSource(listSource));
    showWindow();
    Dataset* list = m_dm->findDataSource(listSource)->dataset();

    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);

    QVERIFY(box->isDroppedDown());
    QListView* popup = box->dropDownList();
    // The expected texts are read straight from the dataset, so the comparison covers the number
    // and order of the rows as well as their text.
    QStringList expected;
    for (int row = 0; row < list->recordCount(); ++row)
        expected << list->fieldByName(listField)->textAt(row);
    QStringList shown;
    for (int row = 0; row < rowCount(popup); ++row)
        shown << rowText(popup, row);
    QCOMPARE(shown, expected);

    QCOMPARE(popup->currentIndex().row(), selectedRow);
    QVERIFY(currentIsSelected(popup));
    QCOMPARE(popup->currentIndex().data().toString(), box->text());

    const QRect at = popup->geometry();
    QCOMPARE(at.width(), box->width());
    // The frame adds its width at the top and at the bottom, so both are taken off before the
    // height is compared with whole rows.
    QCOMPARE(at.height() - 2 * popup->frameWidth(), visibleRows * popup->sizeHintForRow(0));
    // Five statuses in five visible rows need no scroll bar; twenty-four students in seven do.
    QCOMPARE(popup->verticalScrollBar()->isVisible(), rowCount(popup) > visibleRows);
    // The list is placed in screen coordinates, so the box's lower left corner is mapped to the
    // screen before comparing.
    QCOMPARE(at.topLeft(), box->mapToGlobal(QPoint(0, box->height())));
    QVERIFY(popup->visualRect(popup->currentIndex()).intersects(popup->viewport()->rect()));
}

// Measures the height of seven rows on the list of twenty-four students and then expects the same
// height from a list without rows. Taking the height from a real list keeps the test independent
// of font and style.
void TestDBLookupComboBox::emptyListIsSevenRowsHigh()
{
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    box->setListField(QStringLiteral("Surnames"));
    box->setListSource(&m_dm->DSADOQ1);
    showWindow();
    box->dropDown();
    const int sevenRows = box->dropDownList()->height();
    // The list is closed before its source and field are exchanged, so the next `dropDown` opens
    // it anew on the empty dataset.
    box->closeUp();

    // ADOQ6 opens on a statement that finds no student.
    QCOMPARE(m_dm->ADOQ6.recordCount(), 0);
    box->setListField(QStringLiteral("ID"));
    box->setListSource(&m_dm->DSADOQ6);
    box->dropDown();

    QVERIFY(box->isDroppedDown());
    QCOMPARE(rowCount(box->dropDownList()), 0);
    QCOMPARE(box->dropDownList()->height(), sevenRows);
    QCOMPARE(box->text(), QString());
}

void TestDBLookupComboBox::openListShowsItsDatasetAsItIs_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a status added") << "append";
    QTest::newRow("a status renamed") << "rename";
    QTest::newRow("the list dataset closed") << "close";
}

// The open list is a view of the list dataset, not a copy taken when it
// opened; closed, it lists nothing.
void TestDBLookupComboBox::openListShowsItsDatasetAsItIs()
{
    QFETCH(QString, change);
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    showWindow();
    Dataset& list = m_dm->tStEvent;
    data::Field* text = list.fieldByName(QStringLiteral("Statutes"));
    box->dropDown();
    QListView* popup = box->dropDownList();
    QCOMPARE(rowCount(popup), kStatuses.size());

    if (change == u"append") {
        // `addStatuses` also moves the list dataset back to its first row, so the open list sees a
        // change of position along with the new row.
        addStatuses({QStringLiteral("Отложено")});
    } else if (change == u"rename") {
        VERIFY_ENGINE(list.MoveTo(4));
        VERIFY_ENGINE(list.Edit());
        VERIFY_ENGINE(text->setAsString(QStringLiteral("Перенесено на осень")));
        VERIFY_ENGINE(list.Post());
    } else {
        VERIFY_ENGINE(list.Close());
    }

    QVERIFY(box->isDroppedDown());
    QStringList expected;
    // `isActive` is asked first, so the rows of a closed dataset are not counted. The expected
    // list then stays empty.
    for (int row = 0; list.isActive() && row < list.recordCount(); ++row)
        expected << list.fieldByName(QStringLiteral("Statutes"))->textAt(row);
    QStringList shown;
    for (int row = 0; row < rowCount(popup); ++row)
        shown << rowText(popup, row);
    QCOMPARE(shown, expected);
    // Rules out a false match of two empty lists: only the closed dataset may show no rows.
    QCOMPARE(shown.isEmpty(), change == u"close");

    box->closeUp();
    // Once closed up, the list has no rows even while its dataset is still open. Texts needed
    // later must be read from the list before it closes.
    QCOMPARE(rowCount(popup), 0);
}

void TestDBLookupComboBox::listOpensAboveWithoutRoomBelow()
{
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    showWindow();
    const QRect screen = box->screen()->availableGeometry();
    // The box's bottom edge 20 pixels above the bottom of the screen.
    const int below = box->mapToGlobal(QPoint(0, box->height())).y();
    // QRect's `bottom()` is the last pixel inside, so the screen ends at `bottom() + 1`. With a
    // screen bottom of 1079 the target is 1080 - 20 = 1060, and a box whose lower edge is at 600
    // moves down by 460. The window is shifted by that difference, so its frame need not be known.
    m_window->move(m_window->pos() + QPoint(0, screen.bottom() + 1 - 20 - below));
    // The window system may carry out the move later, and the list must not open before the box
    // has arrived.
    QTRY_COMPARE(box->mapToGlobal(QPoint(0, box->height())).y(), screen.bottom() + 1 - 20);

    // Five rows do not fit into the 20 pixels left below the box.
    box->dropDown();

    const QRect at = box->dropDownList()->geometry();
    // The list's last pixel lies directly above the box's top edge, with no gap and no overlap.
    QCOMPARE(at.bottom() + 1, box->mapToGlobal(QPoint(0, 0)).y());
    QCOMPARE(at.left(), box->mapToGlobal(QPoint(0, 0)).x());
}

void TestDBLookupComboBox::opensAndClosesWithoutChange_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");

    // Three ways to open times two ways to close give six rows. `addRow` builds the row name from
    // a printf format.
    for (const char* open : {"button", "Alt+Down", "Alt+Up"}) {
        QTest::addRow("%s, Esc", open) << open << "Esc";
        QTest::addRow("%s, button", open) << open << "button";
    }
}

void TestDBLookupComboBox::opensAndClosesWithoutChange()
{
    QFETCH(QString, open);
    QFETCH(QString, close);
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    showWindow();
    // Six pixels in from the right edge and halfway down, which is on the drop-down button: 131,
    // 10 for a box of 137 by 21.
    const QPoint button(box->width() - 6, box->height() / 2);

    if (open == u"button")
        QTest::mouseClick(box, Qt::LeftButton, {}, button);
    else
        QTest::keyClick(box, open == u"Alt+Up" ? Qt::Key_Up : Qt::Key_Down, Qt::AltModifier);

    QVERIFY(box->isDroppedDown());
    QListView* popup = box->dropDownList();
    QTRY_COMPARE(QApplication::focusWidget(), popup);
    // Moves the highlight from row 2 to row 3 so that there is a choice to throw away. Without it,
    // closing the list could not be told from taking the row already stored.
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(popup->currentIndex().row(), 3);

    if (close == u"Esc")
        QTest::keyClick(popup, Qt::Key_Escape);
    else
        QTest::mouseClick(box, Qt::LeftButton, {}, button);

    QVERIFY(!box->isDroppedDown());
    QCOMPARE(statusKey(), QStringLiteral("3"));
    QCOMPARE(box->text(), QStringLiteral("Завершено"));
    // Still in Browse: neither opening the list nor moving in it may start an edit.
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Browse);
    QTRY_COMPARE(QApplication::focusWidget(), box);
}

void TestDBLookupComboBox::arrowInListWithoutMatchSelectsFirstRow_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Down") << int(Qt::Key_Down);
    QTest::newRow("Up") << int(Qt::Key_Up);
}

// A new event has no status: its list opens with no row selected, and the
// first arrow key selects the first row, which Enter takes.
void TestDBLookupComboBox::arrowInListWithoutMatchSelectsFirstRow()
{
    QFETCH(int, key);
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    showWindow();
    VERIFY_ENGINE(m_dm->tEvent.Append());
    QCOMPARE(box->text(), QString());
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QListView* popup = box->dropDownList();
    QTRY_COMPARE(QApplication::focusWidget(), popup);
    // The list has a current row here, but it is not selected.
    QVERIFY(!popup->selectionModel()->hasSelection());

    // The first arrow key selects the row that is already current, whichever way it points; Down
    // does not skip to row 1. Only the next key press moves on.
    QTest::keyClick(popup, Qt::Key(key));
    QCOMPARE(popup->currentIndex().row(), 0);
    QVERIFY(currentIsSelected(popup));
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(popup->currentIndex().row(), 1);
    // Read before Enter, because the list loses its rows when it closes.
    const QString second = rowText(popup, 1);
    QTest::keyClick(popup, Qt::Key_Return);

    QVERIFY(!box->isDroppedDown());
    QCOMPARE(statusKey(), m_dm->tStEvent.fieldByName(QStringLiteral("ID"))->textAt(1));
    QCOMPARE(box->text(), second);
}

void TestDBLookupComboBox::enterWithoutMatchTakesHighlightedFirstRow_data()
{
    // Covers the keys that take a row together with the different ways to open the list. Repeating
    // the opening key takes the row, unlike Esc or a second click on the button, which discard it.
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("take");
    QTest::newRow("Alt+Down, Enter") << "Alt+Down"
                                     << "Enter";
    QTest::newRow("Alt+Down, keypad Enter") << "Alt+Down"
                                            << "keypad Enter";
    QTest::newRow("the button, Enter") << "button"
                                       << "Enter";
    QTest::newRow("Alt+Up, Alt+Up again") << "Alt+Up"
                                          << "Alt+Up";
}

// A new event has no status: its list opens with the first row highlighted,
// and Enter (or Alt+Up, Alt+Down again) takes it rather than nothing.
void TestDBLookupComboBox::enterWithoutMatchTakesHighlightedFirstRow()
{
    QFETCH(QString, open);
    QFETCH(QString, take);
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    showWindow();
    VERIFY_ENGINE(m_dm->tEvent.Append());
    QCOMPARE(box->text(), QString());

    if (open == u"button")
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
    else
        QTest::keyClick(box, open == u"Alt+Up" ? Qt::Key_Up : Qt::Key_Down, Qt::AltModifier);
    QListView* popup = box->dropDownList();
    QTRY_COMPARE(QApplication::focusWidget(), popup);
    // Row 0 is current but not selected. This is the state in which a box that looked only at the
    // selection would take nothing.
    QCOMPARE(popup->currentIndex().row(), 0);
    QVERIFY(!popup->selectionModel()->hasSelection());

    if (take == u"Enter")
        QTest::keyClick(popup, Qt::Key_Return);
    else if (take == u"keypad Enter")
        QTest::keyClick(popup, Qt::Key_Enter, Qt::KeypadModifier);
    else
        QTest::keyClick(popup, Qt::Key_Up, Qt::AltModifier);

    QVERIFY(!box->isDroppedDown());
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(statusKey(), m_dm->tStEvent.fieldByName(QStringLiteral("ID"))->textAt(0));
    QCOMPARE(box->text(), kStatuses[0]);
    // An appended row is already in the Insert state, so taking a status must not turn it to Edit.
    // `isModified` shows that the key did arrive.
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Insert);
    QVERIFY(m_dm->tEvent.isModified());
}

void TestDBLookupComboBox::takingRow_data()
{
    // The click goes straight to row 0. The keyboard ways start on the current row 2 and reach row
    // 4 with two Downs.
    QTest::addColumn<QString>("take");
    QTest::addColumn<int>("row");

    QTest::newRow("click") << "click" << 0;
    QTest::newRow("Enter") << "Enter" << 4;
    QTest::newRow("keypad Enter") << "keypad Enter" << 4;
    QTest::newRow("Alt+Down again") << "Alt+Down" << 4;
    QTest::newRow("Alt+Up again") << "Alt+Up" << 4;
}

void TestDBLookupComboBox::takingRow()
{
    QFETCH(QString, take);
    QFETCH(int, row);
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    showWindow();
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Browse);
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QListView* popup = box->dropDownList();
    QTRY_COMPARE(QApplication::focusWidget(), popup);

    if (take == u"click") {
        // `rowRect` gives viewport coordinates, hence the click on the viewport.
        const QPoint at = rowRect(popup, row).center();
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, at);
    } else {
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QCOMPARE(popup->currentIndex().row(), row);
        if (take == u"Enter")
            QTest::keyClick(popup, Qt::Key_Return);
        else if (take == u"keypad Enter")
            QTest::keyClick(popup, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(popup, take == u"Alt+Up" ? Qt::Key_Up : Qt::Key_Down, Qt::AltModifier);
    }

    QVERIFY(!box->isDroppedDown());
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    // The event was in Browse before the list opened, so taking the row is what put it into Edit.
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Edit);
    // The demo keys run from 1 in row order: row 4 stores "5".
    QCOMPARE(statusKey(), QString::number(row + 1));
    // The looked-up text follows before the row is posted.
    QCOMPARE(eventField("look_status")->asString(), kStatuses[row]);
    QCOMPARE(box->text(), kStatuses[row]);
    QCOMPARE(m_dm->tStEvent.recNo(), row);
    QTRY_COMPARE(QApplication::focusWidget(), box);

    // Until here the choice is only in the edited row. After posting and reopening, the text comes
    // from the stored key.
    m_dm->tEvent.Post();
    m_dm->tEvent.Close();
    m_dm->tEvent.Open();
    QCOMPARE(box->text(), kStatuses[row]);
}

// ---------------------------------------------------------------- Up, Down

void TestDBLookupComboBox::upDownWhileClosed_data()
{
    QTest::addColumn<int>("eventRow"); // -1: a new row appended
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("changes");

    // Down from key 3 gives "Отменено", key 4, and Up gives "Проводится", key 2. On a new row both
    // keys take the first status. At either end of the list the key does nothing: there is no
    // wrapping round and no edit begins.
    QTest::newRow("Down to the next status") << 0 << int(Qt::Key_Down) << "Отменено" << true;
    QTest::newRow("Up to the previous status") << 0 << int(Qt::Key_Up) << "Проводится" << true;
    QTest::newRow("Down on a new row takes the first")
        << -1 << int(Qt::Key_Down) << "Запланировано" << true;
    QTest::newRow("Up on a new row takes the first")
        << -1 << int(Qt::Key_Up) << "Запланировано" << true;
    QTest::newRow("Up on the first status") << 9 << int(Qt::Key_Up) << "Запланировано" << false;
    QTest::newRow("Down on the last status") << 5 << int(Qt::Key_Down) << "Перенесено" << false;
}

void TestDBLookupComboBox::upDownWhileClosed()
{
    QFETCH(int, eventRow);
    QFETCH(int, key);
    QFETCH(QString, status);
    QFETCH(bool, changes);
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    showWindow();
    if (eventRow < 0)
        m_dm->tEvent.Append();
    else
        m_dm->tEvent.MoveTo(eventRow);
    // Browse for an existing event, Insert for a new row. The expected state below depends on it.
    const Dataset::State before = m_dm->tEvent.state();

    QTest::keyClick(box, Qt::Key(key));

    QVERIFY(!box->isDroppedDown());
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(box->text(), status);
    QCOMPARE(eventField("look_status")->asString(), status);
    // The key is the status's place in `kStatuses` plus one: "Отменено" is at index 3 and has key
    // 4.
    QCOMPARE(statusKey(), QString::number(kStatuses.indexOf(status) + 1));
    // Only a real change on a browsed row leads to Edit. A new row stays in Insert, and a key
    // press at the end of the list leaves Browse as it was.
    const Dataset::State expected =
        changes && before == Dataset::State::Browse ? Dataset::State::Edit : before;
    QCOMPARE(m_dm->tEvent.state(), expected);
    QCOMPARE(m_dm->tEvent.isModified(), changes);
}

// ---------------------------------------------------------------- search

void TestDBLookupComboBox::incrementalSearch_data()
{
    // After the hexadecimal escape \x1b the next character must not be a hexadecimal digit, or it
    // would be read as part of the escape. The Cyrillic "п" used below is not one.
    QTest::addColumn<QString>("keys");      // \b for Backspace, \x1b for Esc
    QTest::addColumn<QList<int>>("pauses"); // before each key, in ms; 100 when missing
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("searchText");

    // An empty list, so the usual 100 ms apply before each key.
    const QList<int> even;
    QTest::newRow("Latin, lower case") << "ev" << even << "Event postponed"
                                       << "ev";
    QTest::newRow("Latin, upper case") << "EVENT P" << even << "Event postponed"
                                       << "EVENT P";
    QTest::newRow("Cyrillic, upper case") << "ЗАВ" << even << "Завершено"
                                          << "ЗАВ";
    QTest::newRow("Cyrillic, mixed case") << "пРоВ" << even << "Проводится"
                                          << "пРоВ";
    QTest::newRow("ё finds Ё") << "ёл" << even << "Ёлка отложена"
                               << "ёл";
    QTest::newRow("Ё finds ё") << "ЕЩЁ" << even << "Ещё идёт"
                               << "ЕЩЁ";
    // "Ёлка отложена" stands earlier in the list, so reaching "Ещё идёт" shows that the two
    // letters were kept apart.
    QTest::newRow("е does not find Ё") << "е" << even << "Ещё идёт"
                                       << "е";
    QTest::newRow("й finds Й") << "й" << even << "Йога"
                               << "й";
    QTest::newRow("И does not find Й") << "И" << even << "Исход неясен"
                                       << "И";
    // No status begins with "завх", so the "х" is dropped and the following "е" continues "зав" to
    // "заве".
    QTest::newRow("a character that leaves no row is ignored") << "завхе" << even << "Завершено"
                                                               << "заве";
    QTest::newRow("nothing found, nothing changed") << "ж" << even << "Завершено"
                                                    << "";
    // The prefix already fills the 32 characters, so the final "b" is not added and the search
    // stays on the first of the two long statuses, the one ending in "a".
    QTest::newRow("32 characters at most")
        << kLongPrefix + u'b' << even << kLongPrefix + u'a' << kLongPrefix;
    // After "зап" the pause of 2001 ms drops the text, and "о" alone finds "Отменено". The next
    // row shows the limit: exactly 2000 ms still continues the search.
    QTest::newRow("a pause of over 2 s starts anew")
        << "запо" << QList<int>{100, 100, 100, 2001} << "Отменено"
        << "о";
    QTest::newRow("a pause of 2 s goes on")
        << "заве" << QList<int>{100, 100, 100, 2000} << "Завершено"
        << "заве";
    // The pause of 2001 ms falls before the "х", which matches nothing but must still end the old
    // search. Otherwise the "е", typed only 100 ms later, would continue "зав" to "заве" and stay
    // on "Завершено".
    QTest::newRow("a pause before an ignored character counts")
        << "завхе" << QList<int>{100, 100, 100, 2001, 100} << "Ещё идёт"
        << "е";
    // Backspace drops the whole text and not just its last letter. Removing one letter would leave
    // "за", and "зап" would find "Запланировано" instead of "Проводится".
    QTest::newRow("Backspace empties") << "зав\bп" << even << "Проводится"
                                       << "п";
    QTest::newRow("Esc empties") << "зав\x1bп" << even << "Проводится"
                                 << "п";
}

void TestDBLookupComboBox::incrementalSearch()
{
    QFETCH(QString, keys);
    QFETCH(QList<int>, pauses);
    QFETCH(QString, status);
    QFETCH(QString, searchText);
    OPEN_MODULE();
    addStatuses(kSearchStatuses);
    DBLookupComboBox* box = addComboBox();
    // The clock is advanced by hand, so pauses are exact to the millisecond and cost no waiting.
    // Its starting value is arbitrary; only the differences count.
    qint64 now = 1000000;
    box->setClock([&now] { return now; });
    showWindow();
    QCOMPARE(box->text(), QStringLiteral("Завершено"));

    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The pause passes before the key is sent. Keys beyond the end of `pauses` get 100 ms.
        now += i < pauses.size() ? pauses[i] : 100;
        const QChar c = keys.at(i);
        if (c == u'\b')
            QTest::keyClick(box, Qt::Key_Backspace);
        else if (c == u'\x1b')
            QTest::keyClick(box, Qt::Key_Escape);
        else
            typeText(box, QString(c));
    }

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(box->searchText(), searchText);
    QCOMPARE(box->text(), status);
    QCOMPARE(eventField("look_status")->asString(), status);
    // The key stored is the key of the row found.
    QCOMPARE(m_dm->tStEvent.fieldByName(QStringLiteral("Statutes"))->asString(), status);
    QCOMPARE(statusKey(), m_dm->tStEvent.fieldByName(QStringLiteral("ID"))->asString());
    // An empty search text here means that no key found a row, and then the event must not have
    // entered Edit. A search that found something leaves it in Edit, even when it ends on the
    // status it began with, as "ЗАВ" does.
    QCOMPARE(m_dm->tEvent.state(),
             searchText.isEmpty() ? Dataset::State::Browse : Dataset::State::Edit);
    QVERIFY(!box->isDroppedDown());
}

// ---------------------------------------------------------------- no change

void TestDBLookupComboBox::noChangeWithoutEdit_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("changes");

    // Each way of changing the value is tried in three situations. Only an event that is already
    // being edited may change, since there the box has no edit to start.
    for (const char* action : {"Down", "typing", "list"}) {
        QTest::addRow("auto-edit off, %s", action) << "auto-edit off" << action << false;
        QTest::addRow("read-only data field, %s", action) << "read-only field" << action << false;
        QTest::addRow("auto-edit off but editing, %s", action)
            << "already editing" << action << true;
    }
    QTest::newRow("search on a list field that is not text") << "integer list field"
                                                             << "typing" << false;
}

void TestDBLookupComboBox::noChangeWithoutEdit()
{
    QFETCH(QString, situation);
    QFETCH(QString, action);
    QFETCH(bool, changes);
    OPEN_MODULE();
    // Both auto-edit off situations use DSManual; they differ only in whether the test itself
    // starts the edit beforehand.
    const bool manual = situation == u"auto-edit off" || situation == u"already editing";
    const bool readOnly = situation == u"read-only field";
    // The read-only case binds the box to the event's own ID in place of the status key, so
    // `target` below has to be the same field.
    DBLookupComboBox* box =
        addComboBox(manual ? QStringLiteral("DSManual") : QStringLiteral("DSEvent"),
                    readOnly ? QStringLiteral("ID") : QStringLiteral("ID_statutes_of_the_event"));
    if (situation == u"integer list field")
        box->setListField(QStringLiteral("ID"));
    if (situation == u"already editing")
        m_dm->tEvent.Edit();
    showWindow();
    data::Field* target = eventField(readOnly ? "ID" : "ID_statutes_of_the_event");
    const QString key = target->asString();
    const QString text = box->text();
    // With an empty text the comparison of the text before and after would say little, so the
    // current key must match a list row in every situation.
    QVERIFY(!text.isEmpty());

    if (action == u"Down") {
        QTest::keyClick(box, Qt::Key_Down);
    } else if (action == u"typing") {
        // "П" and "2" both begin another status's list text.
        typeText(box,
                 situation == u"integer list field" ? QStringLiteral("2") : QStringLiteral("П"));
    } else {
        // The list may be opened and moved in even where nothing can be changed. Enter then closes
        // it without storing the row and without an error.
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(box->dropDownList(), Qt::Key_Down);
        QTest::keyClick(box->dropDownList(), Qt::Key_Return);
        QVERIFY(!box->isDroppedDown());
    }

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    // Compares two truth values: the key must differ exactly when a change is expected. The text
    // and the modified flag are held to the same answer.
    QCOMPARE(target->asString() != key, changes);
    QCOMPARE(box->text() != text, changes);
    QCOMPARE(m_dm->tEvent.isModified(), changes);
    // With auto-edit off the box must neither start an edit nor end the one the test began.
    if (manual)
        QCOMPARE(m_dm->tEvent.isEditing(), situation == u"already editing");
}

void TestDBLookupComboBox::disabledIgnoresInput()
{
    OPEN_MODULE();
    DBLookupComboBox* box = addComboBox();
    showWindow();
    // Taken while the box is enabled and focused, to be compared with its picture once disabled.
    const QImage enabled = box->grab().toImage();
    box->setEnabled(false);
    QVERIFY(!box->hasFocus());
    // Greyed: drawn otherwise than enabled.
    QVERIFY(box->grab().toImage() != enabled);

    // Tries in turn the button, Alt+Down, Down and a search letter. "п" would find "Проводится",
    // so any input let through would show in the text, the key or the dataset's state.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(box, Qt::Key_Down);
    typeText(box, QStringLiteral("п"));

    QVERIFY(!box->isDroppedDown());
    QVERIFY(!box->hasFocus());
    QCOMPARE(box->text(), QStringLiteral("Завершено"));
    QCOMPARE(statusKey(), QStringLiteral("3"));
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Browse);
}

// Supplies `main` with a QApplication, which widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestDBLookupComboBox)
#include "tst_dblookupcombobox.moc"
