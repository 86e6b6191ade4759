// The data-bound edit box and memo on the events of a demo database, bound to
// the data module's DSEvent (auto-edit on) or to a data source of the test's
// own with auto-edit off.

#include "DBEdit.h"
#include "DBMemo.h"
#include "DBNavigator.h"
#include "DataSource.h"
#include "ErrorBox.h"
#include "FieldLink.h"
#include "FieldText.h"
#include "Guard.h"
#include "ModuleFixture.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using controls::DBEdit;
using controls::DBMemo;
using data::Dataset;

namespace {

// Types `text` character by character as the keyboard would, Cyrillic too.
void typeText(QWidget* target, const QString& text)
{
    // The character travels as the event's text, and the key code is only its upper-cased code
    // point: 'x' arrives as Key_X with text "x", 'Ж' as code 0x416. The event goes straight to the
    // target, whether or not it has the focus. An empty text sends nothing, which the "empty date"
    // case relies on.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

qint64 secondsOf(const QDateTime& utc)
{
    return utc.toSecsSinceEpoch();
}

// The text the edit box shows for a date-time, as the user types it back.
QString dateText(const QDateTime& utc)
{
    // Goes through the same formatter for date-time values instead of spelling out a format, so
    // the expected strings hold whatever the format looks like.
    return data::formatValue(engine::Value::dateTime(secondsOf(utc)), engine::FieldKind::DateTime);
}

} // namespace

// Each test opens a fresh copy of the database, builds its controls in one window and drives them
// with key and mouse events. It then compares three places that may differ: the text in the box,
// the value in the dataset's field and the state of the dataset. Slots ending in _data supply the
// rows, and init() and cleanup() run around each row.
class TestDBEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsCurrentRowAndFollowsMoves_data();
    void showsCurrentRowAndFollowsMoves();
    void showsNothingWhileClosedOrEmpty_data();
    void showsNothingWhileClosedOrEmpty();
    void keystrokeNeedsEdit_data();
    void keystrokeNeedsEdit();
    void charactersTheFieldTakes_data();
    void charactersTheFieldTakes();
    void textLimitedToFieldSize_data();
    void textLimitedToFieldSize();
    void escRestoresThisBoxOnly();
    void ctrlASelectsAll();
    void focusOutWritesBack_data();
    void focusOutWritesBack();
    void invalidDateKeepsFocusAndSelection();
    void refusedLeaveByClickPressesNothing_data();
    void refusedLeaveByClickPressesNothing();
    void focusLeavingWindowDoesNotWriteBack();
    void postFromNavigatorWritesBackFirst();
    void refusedPostKeepsRowPending_data();
    void refusedPostKeepsRowPending();
    void finishAsksEachControlToWriteBackOnce_data();
    void finishAsksEachControlToWriteBackOnce();

    void memoTakesKeystrokesOnlyWithEdit_data();
    void memoTakesKeystrokesOnlyWithEdit();
    void memoWritesBackLinesWithinFieldSize();
    void memoEscRestores();

    void controlsOutliveTheirDataModule();

private:
    void openModule(bool demo = true);
    QWidget* window();
    void showWindow();
    template <typename Control> Control* addControl(const QString& field, data::DataSource* source);
    DBEdit* addEdit(const QString& field, data::DataSource* source = nullptr);
    data::DataSource* manualSource();
    void focus(QWidget* w);

    // Members are destroyed in reverse order, so even without cleanup() the window goes before the
    // manual source, and both go before the module they point into.
    testsupport::ModuleFixture m_dm;
    std::unique_ptr<data::DataSource> m_manual;
    std::unique_ptr<QWidget> m_window;
    // Messages caught by the sink since init(). Tests compare the whole list, so a failure
    // reported twice is caught as well as one not reported.
    QStringList m_errors;
};

// A failing QVERIFY inside openModule() returns only from that helper. The macro checks the result
// and returns from the test itself, which would otherwise go on to use a module that did not open.
#define OPEN_MODULE(demo)                                                                          \
    do {                                                                                           \
        openModule(demo);                                                                          \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

void TestDBEdit::init()
{
    // QTest uses one object for all tests and data rows, so messages left from the previous row
    // must be dropped here.
    m_errors.clear();
    // The sink captures this and keeps only the second string. It has to be removed again in
    // cleanup(), before the test object goes.
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
}

void TestDBEdit::cleanup()
{
    // Controls unlink from their data sources, which go before the datasets.
    m_window.reset();
    // Does nothing in tests that never called manualSource().
    m_manual.reset();
    // Also runs after controlsOutliveTheirDataModule(), which has already closed the module, so
    // closing twice has to stay harmless.
    m_dm.close();
    controls::setErrorSink(nullptr);
}

void TestDBEdit::openModule(bool demo)
{
    // Without --demo the tables of the copy have no events, which showsNothingWhileClosedOrEmpty()
    // needs for its empty case.
    QVERIFY(m_dm.copyTemplate(demo ? QStringList{QStringLiteral("--demo")} : QStringList{}));
    m_dm.open();
    QVERIFY2(m_dm.errors().isEmpty(), qPrintable(m_dm.errors().join(u'\n')));
    QVERIFY(m_dm->tEvent.isActive());
}

QWidget* TestDBEdit::window()
{
    // Built on first use, so a test can add controls in any order without setting up a window. The
    // layout installs itself on the widget given to its constructor and is owned by it.
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        new QVBoxLayout(m_window.get());
    }
    return m_window.get();
}

void TestDBEdit::showWindow()
{
    window()->show();
    // Qt gives the keyboard focus only within the active window, so a test has to get past this
    // wait before it calls focus().
    QVERIFY(QTest::qWaitForWindowActive(window()));
}

template <typename Control>
Control* TestDBEdit::addControl(const QString& field, data::DataSource* source)
{
    // The window owns the control; the returned pointer is good until m_window is reset. Qt's
    // default tab order follows creation order, so the tests that press Tab expect to land on the
    // control added next.
    auto* control = new Control(window());
    window()->layout()->addWidget(control);
    control->setDataField(field);
    control->setDataSource(source);
    return control;
}

DBEdit* TestDBEdit::addEdit(const QString& field, data::DataSource* source)
{
    // A null source stands for DSEvent, so this helper cannot make an unbound box. The memo test
    // that needs an unbound control calls addControl() itself.
    return addControl<DBEdit>(field, source ? source : &m_dm->DSEvent);
}

data::DataSource* TestDBEdit::manualSource()
{
    // Takes the address of the module's tEvent, so the module must be open before the first call.
    // Later calls return the same source.
    if (!m_manual)
        m_manual =
            std::make_unique<data::DataSource>(QStringLiteral("DSManual"), &m_dm->tEvent, false);
    return m_manual.get();
}

void TestDBEdit::focus(QWidget* w)
{
    // Moving the focus away from a bound box also makes that box write back. Several tests use
    // this call for exactly that effect, so it is more than a set-up step.
    w->setFocus(Qt::OtherFocusReason);
    // Polls instead of checking once, as the focus may settle only after pending events have run.
    QTRY_COMPARE(QApplication::focusWidget(), w);
}

// ---------------------------------------------------------------- showing

void TestDBEdit::showsCurrentRowAndFollowsMoves_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");

    // Rows are counted from zero, so row 5 is the sixth event.
    QTest::newRow("title of the first event") << "Title" << 0 << "Посвящение в студенты";
    QTest::newRow("title of the sixth event") << "Title" << 5 << "Конкурс чтецов";
    QTest::newRow("status code") << "ID_statutes_of_the_event" << 5 << "5";
    QTest::newRow("looked-up status") << "look_status" << 7 << "Отменено";
    QTest::newRow("date with its time")
        << "Date" << 1 << dateText(QDateTime(QDate(2025, 10, 4), QTime(10, 0), Qt::UTC));
}

void TestDBEdit::showsCurrentRowAndFollowsMoves()
{
    QFETCH(QString, field);
    QFETCH(int, row);
    QFETCH(QString, expected);
    OPEN_MODULE(true);

    DBEdit* edit = addEdit(field);
    // The box is bound before the move, so the expected text can only appear if the box follows
    // the dataset.
    m_dm->tEvent.MoveTo(row);
    QCOMPARE(edit->text(), expected);
    // A text wider than the box shows from its beginning.
    QCOMPARE(edit->cursorPosition(), 0);

    // Back on the first event, whatever row the case looked at.
    m_dm->tEvent.First();
    QCOMPARE(edit->text(), m_dm->tEvent.fieldByName(field)->asString());
    // Catches a box stuck on the earlier row: after looking at row 5, "Конкурс чтецов" must be
    // gone. The case for row 0 has nothing to tell apart, so it is let through.
    QVERIFY(row == 0 || edit->text() != expected);
}

void TestDBEdit::showsNothingWhileClosedOrEmpty_data()
{
    QTest::addColumn<bool>("demo");
    QTest::newRow("closed dataset") << true;
    QTest::newRow("empty table") << false;
}

void TestDBEdit::showsNothingWhileClosedOrEmpty()
{
    QFETCH(bool, demo);
    OPEN_MODULE(demo);

    DBEdit* edit = addEdit(QStringLiteral("Title"));
    if (demo) {
        QCOMPARE(edit->text(), QStringLiteral("Посвящение в студенты"));
        m_dm->tEvent.Close();
    }
    // With demo data this looks at a closed dataset, without it at one that is open but has no
    // rows. Both must give an empty text.
    QCOMPARE(edit->text(), QString());

    // In the empty case the dataset was never closed, so Open() is called on an active dataset and
    // the box must stay empty.
    m_dm->tEvent.Open();
    QCOMPARE(edit->text(), demo ? QStringLiteral("Посвящение в студенты") : QString());
}

// ---------------------------------------------------------------- typing

void TestDBEdit::keystrokeNeedsEdit_data()
{
    QTest::addColumn<bool>("autoEdit");
    QTest::addColumn<bool>("editingBefore");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("changes");

    // Each of these five actions gets three rows: auto-edit on, auto-edit off while browsing, and
    // auto-edit off with the edit already begun. Only the middle one leaves the text as it was.
    const QStringList changing{"character", "Backspace", "Delete", "Ctrl+X", "Ctrl+V"};
    for (const QString& action : changing) {
        QTest::addRow("auto-edit on, %s", qPrintable(action)) << true << false << action << true;
        QTest::addRow("auto-edit off, browse, %s", qPrintable(action))
            << false << false << action << false;
        QTest::addRow("auto-edit off, already editing, %s", qPrintable(action))
            << false << true << action << true;
    }
    // Keys that change no text ask for no edit.
    QTest::newRow("auto-edit on, Ctrl+C") << true << false << "Ctrl+C" << false;
    QTest::newRow("auto-edit on, Left") << true << false << "Left" << false;
}

void TestDBEdit::keystrokeNeedsEdit()
{
    QFETCH(bool, autoEdit);
    QFETCH(bool, editingBefore);
    QFETCH(QString, action);
    QFETCH(bool, changes);
    OPEN_MODULE(true);

    DBEdit* edit = addEdit(QStringLiteral("Title"), autoEdit ? &m_dm->DSEvent : manualSource());
    showWindow();
    focus(edit);
    // With auto-edit off the box cannot start the edit itself, so the test starts it on the
    // dataset to show that typing is then accepted.
    if (editingBefore)
        m_dm->tEvent.Edit();
    // Taken after the optional Edit(), so a key that changes nothing is held to the state it
    // found: Ctrl+C from Browse must end in Browse.
    const Dataset::State before = m_dm->tEvent.state();
    const QString original = edit->text();
    // Gives Ctrl+V something to insert. With an empty clipboard the paste would change nothing and
    // the case would fail for the wrong reason.
    QGuiApplication::clipboard()->setText(QStringLiteral("вставка"));

    // Each branch first puts the cursor or selection where the key has something to act on. A
    // freshly shown text has its cursor at 0, where Backspace would delete nothing even if the box
    // allowed it.
    if (action == u"character") {
        edit->end(false);
        typeText(edit, QStringLiteral("ы"));
    } else if (action == u"Backspace") {
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else if (action == u"Delete") {
        edit->home(false);
        QTest::keyClick(edit, Qt::Key_Delete);
    } else if (action == u"Ctrl+X") {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    } else if (action == u"Ctrl+V") {
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else if (action == u"Ctrl+C") {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    } else if (action == u"Left") {
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Left);
    }

    QCOMPARE(edit->text() != original, changes);
    QCOMPARE(edit->hasUnwrittenText(), changes);
    // A change must leave the dataset in Edit whichever way the edit began; a refused or harmless
    // key must leave the state alone.
    const Dataset::State expected = changes ? Dataset::State::Edit : before;
    QCOMPARE(m_dm->tEvent.state(), expected);
    // Typed text waits in the box until it is written back.
    QCOMPARE(m_dm->tEvent.fieldByName(QStringLiteral("Title"))->asString(), original);
    // The dataset counts as modified only once a value reaches a field, so it may be in Edit and
    // still unmodified.
    QCOMPARE(m_dm->tEvent.isModified(), false);
}

void TestDBEdit::charactersTheFieldTakes_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("taken");

    const QString integer = QStringLiteral("ID_statutes_of_the_event");
    QTest::newRow("integer, digit") << integer << "7" << true;
    // The sign is typed after the digits already shown and is still taken, so the box judges
    // single characters while typing and leaves the number as a whole to the write-back.
    QTest::newRow("integer, minus") << integer << "-" << true;
    QTest::newRow("integer, plus") << integer << "+" << true;
    QTest::newRow("integer, Latin letter") << integer << "a" << false;
    QTest::newRow("integer, Cyrillic letter") << integer << "Ж" << false;
    QTest::newRow("integer, blank") << integer << " " << false;
    QTest::newRow("integer, exponent") << integer << "e" << false;
    // Read from the default locale, so the row tests the real separator on machines that use a
    // comma as well as those that use a point.
    QTest::newRow("integer, separator") << integer << QString(QLocale().decimalPoint()) << false;
    QTest::newRow("text, letter") << "Title"
                                  << "Ж" << true;
    QTest::newRow("text, digit") << "Title"
                                 << "7" << true;
    // Letters are taken in a date box; whether the text is a date is decided only when it is
    // written back.
    QTest::newRow("date, letter") << "Date"
                                  << "x" << true;
    QTest::newRow("date, colon") << "Date"
                                 << ":" << true;
}

void TestDBEdit::charactersTheFieldTakes()
{
    QFETCH(QString, field);
    QFETCH(QString, character);
    QFETCH(bool, taken);
    OPEN_MODULE(true);

    DBEdit* edit = addEdit(field);
    showWindow();
    focus(edit);
    const QString original = edit->text();
    edit->end(false);
    typeText(edit, character);

    QCOMPARE(edit->text(), taken ? original + character : original);
    // A refused character is refused before any edit is asked for.
    QCOMPARE(m_dm->tEvent.state(), taken ? Dataset::State::Edit : Dataset::State::Browse);
}

void TestDBEdit::textLimitedToFieldSize_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QChar>("character");
    QTest::addColumn<int>("expectedLength");

    // Sixty characters are typed in every case. A field of size 50 keeps the first 50 and drops
    // the last ten, while the number and date boxes keep all 60.
    QTest::newRow("title, 50 characters") << "Title" << QChar(u'я') << 50;
    QTest::newRow("information, 50 characters") << "Data" << QChar(u'w') << 50;
    QTest::newRow("integer, no limit") << "ID_statutes_of_the_event" << QChar(u'1') << 60;
    QTest::newRow("date, no limit") << "Date" << QChar(u'1') << 60;
}

void TestDBEdit::textLimitedToFieldSize()
{
    QFETCH(QString, field);
    QFETCH(QChar, character);
    QFETCH(int, expectedLength);
    OPEN_MODULE(true);

    DBEdit* edit = addEdit(field);
    showWindow();
    focus(edit);
    // The first typed character replaces the selection, so the final length counts typed
    // characters only.
    edit->selectAll();
    typeText(edit, QString(60, character));

    QCOMPARE(edit->text(), QString(expectedLength, character));
}

void TestDBEdit::escRestoresThisBoxOnly()
{
    OPEN_MODULE(true);
    DBEdit* title = addEdit(QStringLiteral("Title"));
    DBEdit* result = addEdit(QStringLiteral("Result"));
    showWindow();
    const QString originalTitle = title->text();
    const QString originalResult = result->text();

    // The result is typed and written back; the title is typed only.
    focus(result);
    result->end(false);
    typeText(result, QStringLiteral(" и кубок"));
    // Leaving the result box writes its text to the field. From here on the row holds a real
    // change that Esc in the other box must not undo.
    focus(title);
    QCOMPARE(m_dm->tEvent.fieldByName(QStringLiteral("Result"))->asString(),
             originalResult + QStringLiteral(" и кубок"));
    title->end(false);
    typeText(title, QStringLiteral(" 2025"));

    QTest::keyClick(title, Qt::Key_Escape);

    QCOMPARE(title->text(), originalTitle);
    QCOMPARE(title->selectedText(), originalTitle);
    QVERIFY(!title->hasUnwrittenText());
    QCOMPARE(result->text(), originalResult + QStringLiteral(" и кубок"));
    // Esc resets the text of the box but does not cancel the edit of the row: the state stays
    // Edit, and the result written earlier keeps the row modified.
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Edit);
    QVERIFY(m_dm->tEvent.isModified());
}

void TestDBEdit::controlsOutliveTheirDataModule()
{
    // Windows made before the data module are destroyed after it: their
    // controls forget the data sources as those go, and take no typing.
    OPEN_MODULE(true);
    DBEdit* title = addEdit(QStringLiteral("Title"));
    auto* memo = addControl<DBMemo>(QStringLiteral("Data"), &m_dm->DSEvent);
    showWindow();
    focus(title);
    // Leaves unwritten text in the box, so the module closes in the middle of an edit.
    typeText(title, QStringLiteral("x"));
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Edit);

    m_dm.close();
    QCOMPARE(title->link().dataSource(), nullptr);
    QCOMPARE(memo->link().dataSource(), nullptr);
    // Read after the close, since closing may itself change what the controls show. The test is
    // only about typing that comes later.
    const QString shown = title->text();
    const QString memoShown = memo->toPlainText();
    typeText(title, QStringLiteral("yz"));
    // The title box loses the focus here with no data source left to write to. The empty error
    // list below shows that this passes silently.
    focus(memo);
    typeText(memo, QStringLiteral("abc"));
    QCOMPARE(title->text(), shown);
    QCOMPARE(memo->toPlainText(), memoShown);
    QCOMPARE(m_errors, QStringList());
    m_window.reset(); // the controls go last, as the main window does
}

void TestDBEdit::ctrlASelectsAll()
{
    OPEN_MODULE(true);
    DBEdit* title = addEdit(QStringLiteral("Title"));
    showWindow();
    focus(title);
    title->end(false);
    typeText(title, QStringLiteral("!"));
    // Typing has left no selection, so the one found after Ctrl+A must come from the shortcut. It
    // has to include the "!" that is not written back yet.
    QVERIFY(!title->hasSelectedText());

    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);

    QCOMPARE(title->selectedText(), QStringLiteral("Посвящение в студенты!"));
}

// ---------------------------------------------------------------- write-back

void TestDBEdit::focusOutWritesBack_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    QTest::newRow("text") << "Title"
                          << "Весенний кросс"
                          << "Весенний кросс";
    QTest::newRow("integer") << "ID_statutes_of_the_event"
                             << "4"
                             << "4";
    // An empty text must store null in the date field, as the isNull() check in the test demands.
    QTest::newRow("empty date clears it") << "Date"
                                          << ""
                                          << "";
    // Both date rows type the formatted text back and expect the field to print the same text
    // again, once with a time of 00:00 and once with seconds, on the leap day 29 February 2024.
    const QString midnight = dateText(QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC));
    QTest::newRow("date at midnight") << "Date" << midnight << midnight;
    const QString afternoon = dateText(QDateTime(QDate(2024, 2, 29), QTime(16, 30, 15), Qt::UTC));
    QTest::newRow("date with a time") << "Date" << afternoon << afternoon;
}

void TestDBEdit::focusOutWritesBack()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    OPEN_MODULE(true);

    DBEdit* edit = addEdit(field);
    DBEdit* other = addEdit(QStringLiteral("Result"));
    showWindow();
    focus(edit);
    data::Field* f = m_dm->tEvent.fieldByName(field);
    const QString original = f->asString();
    edit->selectAll();
    // Deletes explicitly instead of typing over the selection, because the empty case types
    // nothing and would otherwise leave the old date in place.
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, typed);
    QCOMPARE(f->asString(), original);

    // Tab goes to the control created next, the result box, and the write-back happens on the way
    // there.
    QTest::keyClick(edit, Qt::Key_Tab);

    QCOMPARE(QApplication::focusWidget(), other);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(f->asString(), stored);
    QCOMPARE(f->isNull(), stored.isEmpty());
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Edit);
    QVERIFY(m_dm->tEvent.isModified());
    QVERIFY(!edit->hasUnwrittenText());
    // The looked-up text has to follow the code written by the box: code 4 must show as "Отменено"
    // before the row is posted.
    if (field == u"ID_statutes_of_the_event")
        QCOMPARE(m_dm->tEvent.fieldByName(QStringLiteral("look_status"))->asString(),
                 QStringLiteral("Отменено"));
}

void TestDBEdit::invalidDateKeepsFocusAndSelection()
{
    OPEN_MODULE(true);
    DBEdit* date = addEdit(QStringLiteral("Date"));
    DBEdit* other = addEdit(QStringLiteral("Result"));
    showWindow();
    focus(date);
    data::Field* f = m_dm->tEvent.fieldByName(QStringLiteral("Date"));
    const engine::Value original = f->value();
    date->selectAll();
    typeText(date, QStringLiteral("31 мартобря"));

    // Qt delivers the focus-out event inside setFocus(), so the error can be compared at once. The
    // return of the focus is polled for, as it may come later.
    other->setFocus(Qt::TabFocusReason);

    QCOMPARE(m_errors, QStringList{QStringLiteral("'31 мартобря' is not a valid date and time.")});
    QTRY_COMPARE(QApplication::focusWidget(), date);
    QCOMPARE(date->text(), QStringLiteral("31 мартобря"));
    QCOMPARE(date->selectedText(), QStringLiteral("31 мартобря"));
    // The refused text stays in the box alone; the field keeps its old value, so nothing
    // half-converted can be posted.
    QVERIFY(f->value() == original);
    QVERIFY(date->hasUnwrittenText());
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Edit);
}

void TestDBEdit::refusedLeaveByClickPressesNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("unreadable date") << "31 мартобря" << true;
    QTest::newRow("readable date")
        << dateText(QDateTime(QDate(2026, 6, 12), QTime(0, 0), Qt::UTC)) << false;
}

// A click on a button moves the focus out of the box before the button
// takes the press. When that write-back is refused, the press goes no
// further: the button does not act (nor report the same failure again), and
// the box keeps the focus. The next click, once the text is right, acts.
void TestDBEdit::refusedLeaveByClickPressesNothing()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);

    OPEN_MODULE(true);
    DBEdit* date = addEdit(QStringLiteral("Date"));
    auto* post = new QPushButton(QStringLiteral("Post"), window());
    window()->layout()->addWidget(post);
    int clicks = 0;
    connect(post, &QPushButton::clicked, this, [&] {
        // Counted before Post() runs, so a press that reached the button shows up even if the post
        // then fails.
        ++clicks;
        controls::guarded([&] { m_dm->tEvent.Post(); });
    });
    showWindow();
    focus(date);
    date->selectAll();
    typeText(date, typed);

    QTest::mouseClick(post, Qt::LeftButton);
    if (refused) {
        QCOMPARE(m_errors,
                 QStringList{QStringLiteral("'%1' is not a valid date and time.").arg(typed)});
        m_errors.clear();
        QCOMPARE(clicks, 0);
        // The button must not stay drawn as pressed after a click it never received in full.
        QVERIFY(!post->isDown());
        QTRY_COMPARE(QApplication::focusWidget(), date);
        QCOMPARE(date->selectedText(), typed);
        QCOMPARE(m_dm->tEvent.state(), Dataset::State::Edit);

        // The refused text is still selected, so typing replaces all of it and no clearing step is
        // needed.
        typeText(date, dateText(QDateTime(QDate(2026, 6, 12), QTime(0, 0), Qt::UTC)));
        QTest::mouseClick(post, Qt::LeftButton);
    }
    // One in both cases: the readable date acts on the first click, the unreadable one counts 0
    // and then 1 after the correction.
    QCOMPARE(clicks, 1);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Browse);
    QCOMPARE(m_dm->tEvent.fieldByName(QStringLiteral("Date"))->asString(),
             dateText(QDateTime(QDate(2026, 6, 12), QTime(0, 0), Qt::UTC)));
}

void TestDBEdit::focusLeavingWindowDoesNotWriteBack()
{
    OPEN_MODULE(true);
    DBEdit* date = addEdit(QStringLiteral("Date"));
    DBEdit* other = addEdit(QStringLiteral("Result"));
    showWindow();
    focus(date);
    date->selectAll();
    typeText(date, QStringLiteral("abc"));

    // Another window becoming active, as the error box itself does, is not
    // the focus leaving the box: no write-back, no second error.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(m_errors.isEmpty());
    QVERIFY(date->hasUnwrittenText());

    window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QTRY_COMPARE(QApplication::focusWidget(), date);
    // The counterpart to the silence above: the same text is refused as soon as the focus moves
    // inside the window. The list holds one message, so switching windows did not add another.
    other->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_errors, QStringList{QStringLiteral("'abc' is not a valid date and time.")});
}

void TestDBEdit::postFromNavigatorWritesBackFirst()
{
    OPEN_MODULE(true);
    DBEdit* title = addEdit(QStringLiteral("Title"));
    auto* navigator = new controls::DBNavigator(window());
    window()->layout()->addWidget(navigator);
    navigator->setFixedSize(216, 25);
    navigator->setDataSource(&m_dm->DSEvent);
    showWindow();
    focus(title);
    title->selectAll();
    typeText(title, QStringLiteral("Экскурсия в музей"));

    // The focus is still in the title box after the click, as checked below, so the write-back
    // cannot be left to the focus-out event. Posting has to ask the bound controls for their text
    // first.
    QTest::mouseClick(navigator->button(controls::DBNavigator::Post), Qt::LeftButton);

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Browse);
    QCOMPARE(title->text(), QStringLiteral("Экскурсия в музей"));
    QVERIFY(!title->hasUnwrittenText());
    QCOMPARE(QApplication::focusWidget(), title);
    // Stored in the database, not only in the snapshot.
    m_dm->tEvent.Close();
    // Reopening reads the rows again, and the first event is current once more, so the box shows
    // what the database holds.
    m_dm->tEvent.Open();
    QCOMPARE(title->text(), QStringLiteral("Экскурсия в музей"));
}

void TestDBEdit::refusedPostKeepsRowPending_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("written");

    // The two rows fail at different stages. "завтра" fails in the write-back and never reaches
    // the field; 99 is a valid integer, so it is written to the field and only the database turns
    // it down when the row is posted.
    QTest::newRow("date that does not convert")
        << "Date"
        << "завтра"
        << "'завтра' is not a valid date and time." << false;
    QTest::newRow("status the database refuses")
        << "ID_statutes_of_the_event"
        << "99"
        << "There is no event status with this code." << true;
}

void TestDBEdit::refusedPostKeepsRowPending()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(bool, written);
    OPEN_MODULE(true);

    DBEdit* edit = addEdit(field);
    DBEdit* title = addEdit(QStringLiteral("Title"));
    auto* navigator = new controls::DBNavigator(window());
    window()->layout()->addWidget(navigator);
    navigator->setFixedSize(216, 25);
    navigator->setDataSource(&m_dm->DSEvent);
    showWindow();
    focus(title);
    title->selectAll();
    typeText(title, QStringLiteral("Новое мероприятие"));
    // Moving on writes the new title to its field, so the row already holds a good change when the
    // post fails. That change must survive the refusal.
    focus(edit);
    edit->selectAll();
    typeText(edit, typed);

    QTest::mouseClick(navigator->button(controls::DBNavigator::Post), Qt::LeftButton);

    QCOMPARE(m_errors, QStringList{message});
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Edit);
    QVERIFY(m_dm->tEvent.isModified());
    QCOMPARE(edit->text(), typed);
    QCOMPARE(title->text(), QStringLiteral("Новое мероприятие"));
    QCOMPARE(m_dm->tEvent.fieldByName(QStringLiteral("Title"))->asString(),
             QStringLiteral("Новое мероприятие"));
    QCOMPARE(m_dm->tEvent.fieldByName(field)->asString() == typed, written);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    // The box whose write-back failed shows what it refused.
    if (!written)
        QCOMPARE(edit->selectedText(), typed);
    // The row is still pending, so the user must be able to try again.
    QVERIFY(navigator->button(controls::DBNavigator::Post)->isEnabled());

    // Corrected, the row posts.
    m_errors.clear();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // A date is corrected by leaving it empty, a status by typing code 2. The Delete key before
    // this is what clears the date, since an empty text sends no keys.
    typeText(edit, field == u"Date" ? QString() : QStringLiteral("2"));
    QTest::mouseClick(navigator->button(controls::DBNavigator::Post), Qt::LeftButton);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Browse);
    QCOMPARE(m_dm->tEvent.fieldByName(QStringLiteral("Title"))->asString(),
             QStringLiteral("Новое мероприятие"));
}

void TestDBEdit::finishAsksEachControlToWriteBackOnce_data()
{
    QTest::addColumn<bool>("student"); // the student list, else the events
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QString>("stored"); // where the typed text lands in the file

    const QString event = QStringLiteral("SELECT Title FROM Event");
    QTest::newRow("post") << false << "Post" << event;
    QTest::newRow("move to the next row") << false << "Next" << event;
    QTest::newRow("finish the pending row") << false << "CheckBrowseMode" << event;
    QTest::newRow("insert another row") << false << "Insert" << event;
    // The finishing call goes to another dataset: Insert() on tParents has to post the student
    // still pending in ADOQ1.
    QTest::newRow("new student posted for his parent's new row")
        << true << "tParents.Insert" << QStringLiteral("SELECT Surnames FROM Student");
}

void TestDBEdit::finishAsksEachControlToWriteBackOnce()
{
    QFETCH(bool, student);
    QFETCH(QString, finish);
    QFETCH(QString, stored);
    OPEN_MODULE(true);
    Dataset& ds = student ? m_dm->ADOQ1 : m_dm->tEvent;
    data::DataSource& source = student ? m_dm->DSADOQ1 : m_dm->DSEvent;
    DBEdit* edit = addEdit(student ? QStringLiteral("Surnames") : QStringLiteral("Title"), &source);
    // Another control on the same data source, counting how often it is asked.
    controls::FieldLink other;
    // The link names no field and shows nothing; it only counts requests. It is local, so it goes
    // before cleanup() closes the module.
    other.setDataSource(&source);
    int asked = 0;
    other.onUpdateData = [&asked] { ++asked; };
    showWindow();
    if (student)
        QVERIFY(controls::guarded([&] { ds.Insert(); }));
    focus(edit);
    edit->selectAll();
    const QString typed = QStringLiteral("Осенний бал");
    typeText(edit, typed);
    QVERIFY(edit->hasUnwrittenText());

    // The focus stays in the box throughout, so the typed text can reach the file only because the
    // dataset asks its controls as it finishes the row.
    QVERIFY(controls::guarded([&] {
        if (finish == u"Post")
            ds.Post();
        else if (finish == u"Next")
            ds.Next();
        else if (finish == u"CheckBrowseMode")
            ds.CheckBrowseMode();
        else if (finish == u"Insert")
            ds.Insert();
        else if (finish == u"tParents.Insert")
            m_dm->tParents.Insert();
        else
            QFAIL("unknown finish");
    }));

    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QVERIFY(!edit->hasUnwrittenText());
    QVERIFY(testsupport::queryColumn(m_dm.file(), stored).contains(typed));
    // Next, Insert and CheckBrowseMode end a pending row on their way to something else. However
    // many steps that takes, each control may be asked once, or a failing write-back would be
    // reported repeatedly.
    QCOMPARE(asked, 1);
}

// ---------------------------------------------------------------- memo

void TestDBEdit::memoTakesKeystrokesOnlyWithEdit_data()
{
    QTest::addColumn<QString>("binding");
    QTest::addColumn<bool>("taken");

    QTest::newRow("auto-edit on") << "auto-edit" << true;
    QTest::newRow("auto-edit off, browse") << "manual" << false;
    QTest::newRow("unbound") << "unbound" << false;
    QTest::newRow("read-only") << "read-only" << false;
}

void TestDBEdit::memoTakesKeystrokesOnlyWithEdit()
{
    QFETCH(QString, binding);
    QFETCH(bool, taken);
    OPEN_MODULE(true);

    data::DataSource* source = nullptr;
    if (binding == u"auto-edit" || binding == u"read-only")
        source = &m_dm->DSEvent;
    else if (binding == u"manual")
        source = manualSource();
    // Calls addControl() directly, so the unbound case really passes a null source.
    auto* memo = addControl<DBMemo>(QStringLiteral("Result"), source);
    memo->setReadOnly(binding == u"read-only");
    showWindow();
    focus(memo);
    const QString original = memo->toPlainText();
    QCOMPARE(original, source ? QStringLiteral("Проведено, участвовала вся группа") : QString());

    memo->moveCursor(QTextCursor::End);
    // Typing "!?", then Backspace and Return, should leave "!" and a line break. This covers
    // characters, deletion and new lines in one comparison.
    typeText(memo, QStringLiteral("!?"));
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Return);

    QCOMPARE(memo->toPlainText(), taken ? original + QStringLiteral("!\n") : original);
    // The dataset is open in the unbound and read-only cases too, so Browse shows that the refused
    // keys did not start an edit.
    QCOMPARE(m_dm->tEvent.state(), taken ? Dataset::State::Edit : Dataset::State::Browse);
}

void TestDBEdit::memoWritesBackLinesWithinFieldSize()
{
    OPEN_MODULE(true);
    auto* memo = addControl<DBMemo>(QStringLiteral("Result"), &m_dm->DSEvent);
    DBEdit* other = addEdit(QStringLiteral("Title"));
    showWindow();
    focus(memo);
    memo->selectAll();
    typeText(memo, QStringLiteral("Первая строка"));
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, QString(60, u'ж'));
    QGuiApplication::clipboard()->setText(QStringLiteral("вставка"));
    // The memo is already full, so the paste must add nothing.
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);

    // The line break counts towards the size: 13 characters, 1 break and 36 of the 60 typed
    // letters make 50.
    const QString expected = QStringLiteral("Первая строка\n") + QString(36, u'ж');
    QCOMPARE(memo->toPlainText(), expected);
    data::Field* f = m_dm->tEvent.fieldByName(QStringLiteral("Result"));
    QVERIFY(f->asString() != expected);

    // Qt's text edits insert a tab character by default; the memo has to pass the focus on
    // instead, which also triggers its write-back.
    QTest::keyClick(memo, Qt::Key_Tab);

    QCOMPARE(QApplication::focusWidget(), other);
    QCOMPARE(f->asString(), expected);
    QVERIFY(!memo->hasUnwrittenText());
}

void TestDBEdit::memoEscRestores()
{
    OPEN_MODULE(true);
    auto* memo = addControl<DBMemo>(QStringLiteral("Result"), &m_dm->DSEvent);
    showWindow();
    focus(memo);
    const QString original = memo->toPlainText();
    memo->moveCursor(QTextCursor::End);
    typeText(memo, QStringLiteral(" ещё"));
    QCOMPARE(memo->toPlainText(), original + QStringLiteral(" ещё"));

    QTest::keyClick(memo, Qt::Key_Escape);

    QCOMPARE(memo->toPlainText(), original);
    // QTextCursor returns line breaks as U+2029, so this comparison works because the original
    // text is a single line.
    QCOMPARE(memo->textCursor().selectedText(), original);
    // As with the edit box, Esc restores the text and leaves the row in Edit.
    QCOMPARE(m_dm->tEvent.state(), Dataset::State::Edit);
}

// Supplies main() with the application object the widgets need. The generated .moc must be
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestDBEdit)
#include "tst_dbedit.moc"
