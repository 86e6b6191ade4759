// Every way the text of an edit box, a memo or a grid's cell editor can change
// first asks the data source for an edit. With the edit refused (auto-edit
// off, the row browsing) no input changes the text, nothing waits to be
// written and leaving the control reports nothing; with it granted the bound
// control does exactly what a plain Qt box does with the same input, and the
// row is being edited only when the text changed. Also: a stored text longer
// than its field is shown and kept whole, and a shown text starts in view;
// what a paste brings in is only what the box holds (no control character in
// a box of one line), within the field's size counted in characters as the
// user sees them, and the user is told what was left out.
//
// Inputs that depend on the platform (the keys of the X11 keyboard scheme, the
// selection pasted by the middle button) are skipped where a plain Qt box does
// not change on them; under Xvfb (tst_textinput_x11) they all run.

#include "DBEdit.h"
#include "DBGrid.h"
#include "DBMemo.h"
#include "ErrorBox.h"
#include "Field.h"
#include "FieldLink.h"
#include "FieldText.h"
#include "Message.h"
#include "ModuleFixture.h"
#include "TestSupport.h"
#include "TextEntry.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using controls::DBEdit;
using controls::DBGrid;
using controls::DBMemo;
using data::Dataset;

namespace {

const QString kTitle = QStringLiteral("Посвящение в студенты");
const QString kClipboard = QStringLiteral("вставка");
const QString kSelection = QStringLiteral("выделение");
// The size of the events' Title, as the database declares it.
constexpr int titleLength = 50;

// The box a control types into, and where its mouse, drops and menu go.
struct Box
{
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
    QWidget* widget() const { return line ? static_cast<QWidget*>(line) : plain; }
    QWidget* surface() const { return line ? static_cast<QWidget*>(line) : plain->viewport(); }
    // A memo's lines end in line feeds; its no-break spaces stay what they are.
    QString text() const
    {
        if (line)
            return line->text();
        QString raw = plain->document()->toRawText();
        raw.replace(QChar::ParagraphSeparator, u'\n');
        raw.replace(QChar::LineSeparator, u'\n');
        return raw;
    }
    void select(int from, int to) const
    {
        if (line) {
            line->setSelection(from, to - from);
            return;
        }
        QTextCursor c = plain->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        plain->setTextCursor(c);
    }
    void undo() const { line ? line->undo() : plain->undo(); }
};

void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key(key), text, modifiers);
    QTest::sendKeyEvent(QTest::Release, w, Qt::Key(key), text, modifiers);
}

// Chooses an item of the context menu that a right click on `target` opens,
// by its caption, as a user would: the menu closes, then the item acts.
void chooseFromMenu(QWidget* target, const QString& item)
{
    bool done = false;
    int tries = 0;
    std::function<void()> pick = [&] {
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (++tries < 100)
                QTimer::singleShot(10, pick);
            else
                done = true;
            return;
        }
        QAction* action = nullptr;
        for (QAction* a : menu->actions())
            if (QString(a->text()).remove(u'&').section(u'\t', 0, 0) == item)
                action = a;
        if (action && action->isEnabled()) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        }
        if (menu && menu->isVisible())
            menu->close();
        done = true;
    };
    QTimer::singleShot(0, pick);
    const QPoint at(8, target->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QCoreApplication::sendEvent(target, &event);
    // Qt's own menu does not wait for the choice; the program's does.
    if (!QTest::qWaitFor([&] { return done; }))
        qWarning("no context menu opened");
    QCoreApplication::processEvents();
}

void dropText(QWidget* target, const QString& text)
{
    QMimeData mime;
    mime.setText(text);
    const QPoint at(6, 6);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

void inputMethod(QWidget* target, const QString& commit, const QString& preedit)
{
    QInputMethodEvent event(preedit, {});
    if (!commit.isEmpty())
        event.setCommitString(commit);
    QCoreApplication::sendEvent(target, &event);
}

// Gives `box` the input named in the tables.
void perform(const Box& box, const QString& input)
{
    QWidget* w = box.widget();
    struct Key
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    };
    static const Key keys[] = {
        {"character", 0x0416, Qt::NoModifier, "ж"},
        {"Alt+character", Qt::Key_X, Qt::AltModifier, "x"},
        {"AltGr character", Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@"},
        {"emoji", Qt::Key_unknown, Qt::NoModifier, "😀"},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, ""},
        {"Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier, ""},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, ""},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, ""},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier, ""},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, ""},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, ""},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, ""},
        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, ""},
        {"Ctrl+Shift+Insert", Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier, ""},
        {"Ctrl+K", Qt::Key_K, Qt::ControlModifier, ""},
        {"Ctrl+U", Qt::Key_U, Qt::ControlModifier, ""},
        {"Ctrl+D", Qt::Key_D, Qt::ControlModifier, ""},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, ""},
        {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier, ""},
        {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, ""},
        {"Enter", Qt::Key_Return, Qt::NoModifier, "\r"},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, "\r"},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, ""},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, ""},
        {"Left", Qt::Key_Left, Qt::NoModifier, ""},
        {"Home", Qt::Key_Home, Qt::NoModifier, ""},
    };
    for (const Key& k : keys) {
        if (input == QLatin1String(k.name)) {
            press(w, k.key, k.modifiers, QString::fromUtf8(k.text));
            return;
        }
    }
    if (input == u"input method commit")
        inputMethod(w, QStringLiteral("ж"), {});
    else if (input == u"input method composing at the caret") {
        box.select(4, 4);
        inputMethod(w, {}, QStringLiteral("ж"));
    } else if (input == u"input method composing over a selection")
        inputMethod(w, {}, QStringLiteral("ж"));
    else if (input == u"middle click")
        QTest::mouseClick(box.surface(), Qt::MiddleButton, {}, QPoint(6, 6));
    else if (input == u"drop")
        dropText(box.surface(), QStringLiteral("перенос"));
    else if (input.startsWith(u"menu "))
        chooseFromMenu(box.surface(), input.mid(5));
    else
        QFAIL(qPrintable(QStringLiteral("no such input: ") + input));
}

void fillClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(kClipboard);
    if (clipboard->supportsSelection())
        clipboard->setText(kSelection, QClipboard::Selection);
}

} // namespace

class TestTextInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void inputChangesTextOnlyWithEdit_data();
    void inputChangesTextOnlyWithEdit();
    void storedTextLongerThanTheFieldIsKeptWhole_data();
    void storedTextLongerThanTheFieldIsKeptWhole();
    void shownTextStartsInView_data();
    void shownTextStartsInView();
    void memoSelectionDraggedOutWithoutEditIsCopied();
    void typingOverASelectionInAFullField_data();
    void typingOverASelectionInAFullField();
    void pasteLeavesOutWhatTheBoxDoesNotHold_data();
    void pasteLeavesOutWhatTheBoxDoesNotHold();
    void overLongPasteIsCutAndTold_data();
    void overLongPasteIsCutAndTold();
    void leftOutMessageCountsInWords_data();
    void leftOutMessageCountsInWords();

private:
    // Opens the data module on a copy of the demo database, changed first by
    // `sql` when given.
    bool openModule(const QString& sql = {});
    // The control named in the tables, bound to DSEvent's Title (auto-edit on)
    // or to a data source with auto-edit off; the box it types into.
    Box addControl(const QString& control, bool autoEdit, int width = 300);
    void prepare(const Box& box, const QString& history, Dataset* ds);
    void leave(QWidget* box);
    // The size of the Title field the controls are bound to.
    int titleSize() const;
    // The plain message boxes shown since the last call, once the input that
    // caused them is done.
    QStringList takeMessages();

    testsupport::ModuleFixture m_dm;
    std::unique_ptr<data::DataSource> m_manual;
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_other = nullptr;
    QStringList m_errors;
    QStringList m_messages;
};

void TestTextInput::initTestCase()
{
    const QString demo = testsupport::ModuleFixture::templateFile({QStringLiteral("--demo")});
    QVERIFY(!demo.isEmpty());
    QCOMPARE(testsupport::querySql(demo, QStringLiteral("SELECT Title FROM Event WHERE ID = 1")),
             kTitle);
}

void TestTextInput::init()
{
    m_errors.clear();
    m_messages.clear();
    controls::setErrorSink([this](const QString&, const QString& message) { m_errors << message; });
    controls::setMessageSink([this](const QString&, const QString& text) { m_messages << text; });
    m_window = std::make_unique<QWidget>();
    new QVBoxLayout(m_window.get());
    m_other = new QLineEdit(m_window.get());
    m_window->layout()->addWidget(m_other);
}

void TestTextInput::cleanup()
{
    m_window.reset();
    m_manual.reset();
    m_dm.close();
    controls::setErrorSink(nullptr);
    controls::setMessageSink(nullptr);
}

bool TestTextInput::openModule(const QString& sql)
{
    if (!m_dm.copyTemplate({QStringLiteral("--demo")}) ||
        (!sql.isEmpty() && !testsupport::execSql(m_dm.file(), sql)))
        return false;
    m_dm.open();
    m_manual = std::make_unique<data::DataSource>(QStringLiteral("DSManual"), &m_dm->tEvent, false);
    if (!m_dm.errors().isEmpty())
        qWarning("%s", qPrintable(m_dm.errors().join(u'\n')));
    return m_dm.errors().isEmpty() && m_dm->tEvent.isActive();
}

Box TestTextInput::addControl(const QString& control, bool autoEdit, int width)
{
    data::DataSource* source = autoEdit ? &m_dm->DSEvent : m_manual.get();
    Box box;
    if (control == u"edit") {
        auto* edit = new DBEdit(m_window.get());
        edit->setDataField(QStringLiteral("Title"));
        edit->setDataSource(source);
        edit->setFixedWidth(width);
        m_window->layout()->addWidget(edit);
        box.line = edit;
    } else if (control == u"memo") {
        auto* memo = new DBMemo(m_window.get());
        memo->setDataField(QStringLiteral("Title"));
        memo->setDataSource(source);
        memo->setFixedWidth(width);
        m_window->layout()->addWidget(memo);
        box.plain = memo;
    } else {
        auto* grid = new DBGrid(m_window.get());
        grid->setColumns(QStringLiteral("Title:Название:%1").arg(width));
        grid->setDataSource(source);
        grid->setFixedWidth(width + 40);
        m_window->layout()->addWidget(grid);
        box.line = grid->editor();
    }
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("the window was not shown");
    if (control == u"cell") {
        auto* grid = static_cast<DBGrid*>(box.line->parentWidget()->parentWidget());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F2);
    } else {
        box.widget()->setFocus();
    }
    return box;
}

// The same start for the bound control and a plain box: the title typed over
// once (so that there is something to undo, or to redo when `history` is
// "undone"), then a part of it selected. For the bound control the row is
// edited, typed and posted, so that it browses again.
void TestTextInput::prepare(const Box& box, const QString& history, Dataset* ds)
{
    if (ds)
        ds->Edit();
    else if (box.line)
        box.line->setText(kTitle);
    else
        box.plain->setPlainText(kTitle);
    box.select(4, 8);
    press(box.widget(), 0x0416, Qt::NoModifier, QStringLiteral("ж"));
    if (history == u"undone")
        box.undo();
    if (ds)
        ds->Post();
    box.select(4, 8);
    fillClipboard();
}

void TestTextInput::leave(QWidget* box)
{
    // Where nothing manages windows a closed menu leaves no window active:
    // the focus comes back to the box, as on a desktop, and then moves on.
    QApplication::setActiveWindow(m_window.get());
    box->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), box);
    m_other->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), m_other);
    QCoreApplication::processEvents();
}

int TestTextInput::titleSize() const
{
    return controls::fieldMaxLength(*m_dm->tEvent.fieldByName(QStringLiteral("Title")));
}

QStringList TestTextInput::takeMessages()
{
    QCoreApplication::processEvents();
    return std::exchange(m_messages, {});
}

void TestTextInput::inputChangesTextOnlyWithEdit_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("changes");  // what the input does to a plain Qt box
    QTest::addColumn<bool>("platform"); // only some platforms give it that effect
    QTest::addColumn<QString>("history");

    struct Case
    {
        const char* input;
        bool lineChanges;
        bool memoChanges;
        bool platform;
        const char* history;
    };
    static const Case cases[] = {
        {"character", true, true, false, "typed"},
        {"Alt+character", true, true, false, "typed"},
        {"AltGr character", true, true, false, "typed"},
        {"emoji", true, true, false, "typed"},
        {"Backspace", true, true, false, "typed"},
        {"Alt+Backspace", true, true, true, "typed"},
        {"Ctrl+Backspace", true, true, true, "typed"},
        {"Delete", true, true, false, "typed"},
        {"Ctrl+Delete", true, true, false, "typed"},
        {"Shift+Delete", true, true, false, "typed"},
        {"Ctrl+X", true, true, false, "typed"},
        {"Ctrl+V", true, true, false, "typed"},
        {"Shift+Insert", true, true, false, "typed"},
        {"Ctrl+Shift+Insert", true, true, true, "typed"},
        {"Ctrl+K", true, true, true, "typed"},
        {"Ctrl+U", true, false, true, "typed"},
        {"Ctrl+D", true, true, true, "typed"},
        {"Ctrl+Z", true, true, false, "typed"},
        {"Ctrl+Y", true, true, true, "undone"},
        {"Ctrl+Shift+Z", true, true, true, "undone"},
        {"Enter", false, true, false, "typed"},
        {"Shift+Enter", false, true, false, "typed"},
        {"Ctrl+C", false, false, false, "typed"},
        {"Ctrl+A", false, false, false, "typed"},
        {"Left", false, false, false, "typed"},
        {"Home", false, false, false, "typed"},
        {"input method commit", true, true, false, "typed"},
        {"input method composing over a selection", true, true, false, "typed"},
        {"input method composing at the caret", false, false, false, "typed"},
        {"middle click", true, true, true, "typed"},
        {"drop", true, true, false, "typed"},
        {"menu Cut", true, true, false, "typed"},
        {"menu Paste", true, true, false, "typed"},
        {"menu Delete", true, true, false, "typed"},
        {"menu Undo", true, true, false, "typed"},
        {"menu Redo", true, true, false, "undone"},
        {"menu Copy", false, false, false, "typed"},
        {"menu Select All", false, false, false, "typed"},
    };
    // The grid takes these keys itself.
    const QStringList gridKeys{"Ctrl+Delete", "Enter", "Shift+Enter", "Home"};
    for (const char* control : {"edit", "memo", "cell"}) {
        for (const Case& c : cases) {
            if (control == QLatin1String("cell") && gridKeys.contains(QLatin1String(c.input)))
                continue;
            const bool changes = control == QLatin1String("memo") ? c.memoChanges : c.lineChanges;
            QTest::addRow("%s, %s", control, c.input)
                << QString::fromLatin1(control) << QString::fromUtf8(c.input) << changes
                << c.platform << QString::fromLatin1(c.history);
        }
    }
}

void TestTextInput::inputChangesTextOnlyWithEdit()
{
    QFETCH(QString, control);
    QFETCH(QString, input);
    QFETCH(bool, changes);
    QFETCH(bool, platform);
    QFETCH(QString, history);

    // What a plain Qt box does with the input on this platform.
    QString expected;
    {
        QWidget plainWindow;
        auto* layout = new QVBoxLayout(&plainWindow);
        Box plain;
        if (control == u"memo") {
            plain.plain = new QPlainTextEdit(&plainWindow);
            plain.plain->setTabChangesFocus(true);
        } else {
            plain.line = new QLineEdit(&plainWindow);
        }
        layout->addWidget(plain.widget());
        plainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plainWindow));
        plain.widget()->setFocus();
        prepare(plain, history, nullptr);
        const QString before = plain.text();
        perform(plain, input);
        expected = plain.text();
        if (changes && expected == before) {
            if (platform)
                QSKIP("A plain box does not change on this input on this platform");
            QFAIL("A plain box does not change on this input: the case is wrong");
        }
        QVERIFY2(changes || expected == before, qPrintable(expected));
    }

    // Refused: the row browses and its data source does not edit by itself.
    QVERIFY(openModule());
    Dataset& ds = m_dm->tEvent;
    {
        const Box box = addControl(control, false);
        prepare(box, history, &ds);
        const QString before = box.text();
        QCOMPARE(ds.state(), Dataset::State::Browse);

        perform(box, input);

        QCOMPARE(box.text(), before);
        QCOMPARE(ds.state(), Dataset::State::Browse);
        leave(box.widget());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        QCOMPARE(ds.fieldByName(QStringLiteral("Title"))->asString(), before);
    }
    cleanup();
    init();

    // Granted: the row enters edit state with the change, and only then.
    QVERIFY(openModule());
    {
        Dataset& granted = m_dm->tEvent;
        const Box box = addControl(control, true);
        prepare(box, history, &granted);
        QCOMPARE(granted.state(), Dataset::State::Browse);

        perform(box, input);

        QCOMPARE(box.text(), expected);
        QCOMPARE(granted.state(), changes ? Dataset::State::Edit : Dataset::State::Browse);
        leave(box.widget());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        QCOMPARE(granted.fieldByName(QStringLiteral("Title"))->asString(), expected);
    }
}

// A title written by another program, longer than the field's 50 characters.
void TestTextInput::storedTextLongerThanTheFieldIsKeptWhole_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("edit box") << "edit";
    QTest::newRow("memo") << "memo";
    QTest::newRow("cell editor") << "cell";
}

void TestTextInput::storedTextLongerThanTheFieldIsKeptWhole()
{
    QFETCH(QString, control);
    const QString stored = QString(70, u'щ') + QStringLiteral(" конец");
    QVERIFY(openModule(QStringLiteral("UPDATE Event SET Title = '%1' WHERE ID = 1").arg(stored)));
    Dataset& ds = m_dm->tEvent;
    const Box box = addControl(control, true);

    // Shown whole.
    QCOMPARE(box.text(), stored);
    if (control == u"cell")
        QCOMPARE(static_cast<DBGrid*>(box.line->parentWidget()->parentWidget())->cellText(0, 0),
                 stored);

    // Typing adds nothing to a text past the field's size; erasing works.
    box.select(int(stored.size()), int(stored.size()));
    press(box.widget(), 0x0416, Qt::NoModifier, QStringLiteral("ж"));
    QCOMPARE(box.text(), stored);
    press(box.widget(), Qt::Key_Backspace, Qt::NoModifier);
    const QString erased = stored.chopped(1);
    QCOMPARE(box.text(), erased);
    QCOMPARE(ds.state(), Dataset::State::Edit);

    // The rest is written and posted whole.
    leave(box.widget());
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    VERIFY_ENGINE(ds.Post());
    QCOMPARE(
        testsupport::querySql(m_dm.file(), QStringLiteral("SELECT Title FROM Event WHERE ID = 1")),
        erased);
}

void TestTextInput::shownTextStartsInView_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("how");
    QTest::newRow("edit box, shown") << "edit"
                                     << "shown";
    QTest::newRow("edit box, after another row") << "edit"
                                                 << "moved";
    QTest::newRow("edit box, Esc") << "edit"
                                   << "Esc";
    QTest::newRow("cell editor, opened") << "cell"
                                         << "shown";
}

// A text wider than its box shows its beginning, the cursor at the start.
void TestTextInput::shownTextStartsInView()
{
    QFETCH(QString, control);
    QFETCH(QString, how);
    QVERIFY(openModule());
    Dataset& ds = m_dm->tEvent;
    const Box box = addControl(control, true, 60);
    QLineEdit* line = box.line;
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) > line->width());

    if (how == u"moved") {
        ds.Next();
        ds.First();
    } else if (how == u"Esc") {
        line->end(false);
        press(line, 0x0416, Qt::NoModifier, QStringLiteral("ж"));
        press(line, Qt::Key_Escape, Qt::NoModifier);
        QCOMPARE(line->selectedText(), line->text());
    }

    QCOMPARE(line->text(), ds.fieldByName(QStringLiteral("Title"))->asString());
    QCOMPARE(line->cursorPosition(), 0);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
}

// Selected text dragged out of a memo and dropped elsewhere as a move leaves
// the memo only with an edit; without one the drop takes a copy. (One drag a
// process: where nothing manages windows the next one is dropped nowhere.)
void TestTextInput::memoSelectionDraggedOutWithoutEditIsCopied()
{
    if (QGuiApplication::platformName() == u"offscreen")
        QSKIP("The offscreen platform drops nothing that is dragged");
    QVERIFY(openModule());
    Dataset& ds = m_dm->tEvent;
    const Box box = addControl(QStringLiteral("memo"), false);
    m_other->clear();
    box.select(0, 10);
    QWidget* viewport = box.surface();
    QWindow* window = m_window->windowHandle();
    QVERIFY(window);
    const QPoint from = box.plain->cursorRect(box.plain->textCursor()).center() - QPoint(20, 0);
    const QPoint to = m_other->mapTo(m_window.get(), m_other->rect().center());

    // The drag runs its own loop: once it runs, the pointer moves over the
    // other box and lets go there.
    QTimer drop;
    drop.setInterval(50);
    connect(&drop, &QTimer::timeout, this, [&] {
        if (!viewport->findChild<QDrag*>())
            return;
        drop.stop();
        QTest::mouseMove(window, to);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    });
    drop.start();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    const QPoint away = from + QPoint(40, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(away), viewport->mapToGlobal(QPointF(away)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTRY_COMPARE(m_other->text(), kTitle.left(10));

    QCOMPARE(box.text(), kTitle);
    QCOMPARE(ds.state(), Dataset::State::Browse);
    leave(box.widget());
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(ds.fieldByName(QStringLiteral("Title"))->asString(), kTitle);
}

// A field filled to its size takes a character typed over a selection: the
// selection goes, the character comes, whatever the characters' code units.
void TestTextInput::typingOverASelectionInAFullField_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("fill"); // one character as the user sees it
    for (const char* control : {"edit", "memo", "cell"}) {
        QTest::addRow("%s, letters", control) << control << QStringLiteral("я");
        QTest::addRow("%s, emoji", control) << control << QStringLiteral("😀");
        QTest::addRow("%s, letters with an accent", control)
            << control << QStringLiteral("е\u0301");
    }
}

void TestTextInput::typingOverASelectionInAFullField()
{
    QFETCH(QString, control);
    QFETCH(QString, fill);
    const int size = titleLength;
    QVERIFY(openModule(
        QStringLiteral("UPDATE Event SET Title = '%1' WHERE ID = 1").arg(fill.repeated(size))));
    QCOMPARE(titleSize(), size);
    Dataset& ds = m_dm->tEvent;
    const Box box = addControl(control, true);
    QCOMPARE(box.text(), fill.repeated(size));

    const int units = int(fill.size());
    box.select(10 * units, 15 * units);
    press(box.widget(), 0x0416, Qt::NoModifier, QStringLiteral("ж"));

    const QString expected = fill.repeated(10) + QStringLiteral("ж") + fill.repeated(size - 15);
    QCOMPARE(box.text(), expected);
    QCOMPARE(data::visibleLength(box.text()), size - 4);
    QCOMPARE(ds.state(), Dataset::State::Edit);
    leave(box.widget());
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(ds.fieldByName(QStringLiteral("Title"))->asString(), expected);
    QCOMPARE(takeMessages(), QStringList());
}

// Every control character and the separators of lines, pasted between
// letters: a box of one line holds none of them, the memo its line breaks
// and Tab. What the box does not hold is left out, the rest goes in, and the
// user is told; the field gets the text as the box shows it.
void TestTextInput::pasteLeavesOutWhatTheBoxDoesNotHold_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("refused");

    QList<char16_t> refused;
    for (char16_t c = 0; c < 0x20; ++c)
        refused << c;
    refused << 0x7f << 0x80 << 0x85 << 0x9f << 0x2028 << 0x2029 << 0xd800 << 0xdc00;
    // Blanks, joiners, marks and private use are text.
    const QList<char16_t> held = {0x20, 0xa0, 0xad, 0x200b, 0x200d, 0x200e, 0xfeff, 0xe000};
    const QString a = QStringLiteral("аб");
    const QString b = QStringLiteral("вг");
    for (const char* control : {"edit", "memo", "cell"}) {
        const bool memo = control == QLatin1String("memo");
        for (const char16_t c : refused) {
            const QString pasted = a + QChar(c) + b;
            QString kept = a + b;
            int left = 1;
            if (memo && c == u'\t') {
                kept = pasted;
                left = 0;
            } else if (memo && (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029)) {
                // The memo's lines end in a line feed, however they came.
                kept = a + u'\n' + b;
                left = 0;
            }
            QTest::addRow("%s, U+%04X", control, unsigned(c)) << control << pasted << kept << left;
        }
        for (const char16_t c : held) {
            const QString pasted = a + QChar(c) + b;
            QTest::addRow("%s, U+%04X held", control, unsigned(c))
                << control << pasted << pasted << 0;
        }
        QTest::addRow("%s, NUL at the end of the field's size", control)
            << control << QString(titleLength, u'я') + QChar(0) << QString(titleLength, u'я') << 1;
    }
}

void TestTextInput::pasteLeavesOutWhatTheBoxDoesNotHold()
{
    QFETCH(QString, control);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    QFETCH(int, refused);
    QVERIFY(openModule());
    QCOMPARE(titleSize(), titleLength);
    Dataset& ds = m_dm->tEvent;
    const Box box = addControl(control, true);
    box.select(0, int(box.text().size()));
    QGuiApplication::clipboard()->setText(pasted);
    QCOMPARE(QGuiApplication::clipboard()->text(), pasted);

    press(box.widget(), Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(box.text(), kept);
    QCOMPARE(takeMessages(),
             refused ? QStringList{controls::leftOutMessage({.refused = refused}, titleLength)}
                     : QStringList());
    leave(box.widget());
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(ds.fieldByName(QStringLiteral("Title"))->asString(), kept);
}

// A paste longer than the field's room: the box keeps what fits, counted as
// the user sees characters, and the user is told how many were left out. By
// every way a text is pasted.
void TestTextInput::overLongPasteIsCutAndTold_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("stored"); // the field's text before, the caret at its end
    QTest::addColumn<QString>("unit");   // the pasted text is this, `count` times
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cut");

    const int size = titleLength;
    const QString family = QStringLiteral("👨\u200d👩\u200d👧");
    for (const char* control : {"edit", "memo", "cell"}) {
        auto row = [&](const char* name, const char* way, const QString& stored,
                       const QString& unit, int count, int cut) {
            QTest::addRow("%s, %s, %s", control, way, name)
                << control << way << stored << unit << count << cut;
        };
        row("letters", "Ctrl+V", "", "я", size + 10, 10);
        row("exactly the size", "Ctrl+V", "", "я", size, 0);
        row("emoji", "Ctrl+V", "", "😀", size, 0);
        row("emoji past the size", "Ctrl+V", "", "😀", size + 3, 3);
        row("letters with an accent", "Ctrl+V", "", "е\u0301", size + 5, 5);
        row("flags", "Ctrl+V", "", "🇷🇺", size + 1, 1);
        row("families joined by ZWJ", "Ctrl+V", "", family, size, 0);
        row("after a text", "Ctrl+V", "Отчёт", "я", size, 5);
        row("after a text of emoji", "Ctrl+V", QStringLiteral("😀").repeated(size - 2), "я", 3, 1);
        for (const char* way : {"menu Paste", "drop", "input method commit", "middle click"})
            row("letters", way, "", "я", size + 10, 10);
    }
}

void TestTextInput::overLongPasteIsCutAndTold()
{
    QFETCH(QString, control);
    QFETCH(QString, way);
    QFETCH(QString, stored);
    QFETCH(QString, unit);
    QFETCH(int, count);
    QFETCH(int, cut);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (way == u"middle click" && !clipboard->supportsSelection())
        QSKIP("The platform has no selection to paste");
    QVERIFY(openModule(QStringLiteral("UPDATE Event SET Title = '%1' WHERE ID = 1").arg(stored)));
    QCOMPARE(titleSize(), titleLength);
    Dataset& ds = m_dm->tEvent;
    const Box box = addControl(control, true);
    QCOMPARE(box.text(), stored);
    box.select(int(stored.size()), int(stored.size()));
    const QString pasted = unit.repeated(count);
    clipboard->setText(pasted);
    if (clipboard->supportsSelection())
        clipboard->setText(pasted, QClipboard::Selection);

    if (way == u"Ctrl+V")
        press(box.widget(), Qt::Key_V, Qt::ControlModifier);
    else if (way == u"drop")
        dropText(box.surface(), pasted);
    else if (way == u"input method commit")
        inputMethod(box.widget(), pasted, {});
    else if (way == u"middle click")
        QTest::mouseClick(box.surface(), Qt::MiddleButton, {}, QPoint(6, 6));
    else
        chooseFromMenu(box.surface(), way.mid(5));

    const QString expected = stored + unit.repeated(count - cut);
    QCOMPARE(box.text(), expected);
    QCOMPARE(data::visibleLength(box.text()), data::visibleLength(stored) + count - cut);
    QCOMPARE(takeMessages(), cut ? QStringList{controls::leftOutMessage({.cut = cut}, titleLength)}
                                 : QStringList());
    leave(box.widget());
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(ds.fieldByName(QStringLiteral("Title"))->asString(), expected);
}

void TestTextInput::leftOutMessageCountsInWords_data()
{
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << 0 << 0 << 50 << "";
    QTest::newRow("one refused")
        << 1 << 0 << 50 << "Управляющие символы в поле не хранятся: не вставлено 1 символ.";
    QTest::newRow("three cut") << 0 << 3 << 50
                               << "Поле вмещает 50 символов: не вставлено 3 символа.";
    QTest::newRow("both") << 12 << 21 << 255
                          << "Управляющие символы в поле не хранятся: не вставлено 12 символов. "
                             "Поле вмещает 255 символов: не вставлено 21 символ.";
    QTest::newRow("size of one, eleven cut")
        << 0 << 11 << 1 << "Поле вмещает 1 символ: не вставлено 11 символов.";
    QTest::newRow("size of 22, 104 cut")
        << 0 << 104 << 22 << "Поле вмещает 22 символа: не вставлено 104 символа.";
}

void TestTextInput::leftOutMessageCountsInWords()
{
    QFETCH(int, refused);
    QFETCH(int, cut);
    QFETCH(int, size);
    QFETCH(QString, message);
    QCOMPARE(controls::leftOutMessage({.refused = refused, .cut = cut}, size), message);
}

QTEST_MAIN(TestTextInput)
#include "tst_textinput.moc"
